/*
 * Tests the PostgreSQL client layer: values crossing in both directions, server errors mapped to
 * the engine's codes, nested transactions, session-bound advisory locks, the server connection
 * file, schema names, encrypted connections for the internet type and how paths find their server.
 * Every test reaches the shared PgTestServer; those that create tables take a fresh database from
 * it so they do not see each other's data.
 */
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/pg_db.h"
#include "platform/db/sqlite_db.h"
#include "tests/support/pg_server.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Values cross the client in their in-memory forms, both ways.
TEST(PgDb, ValuesRoundTrip) {
    db::PgDb pg(PgTestServer::instance().superConninfo());
    const QDateTime stamp(QDate(2026, 12, 13), QTime(17, 40, 1, 123), Qt::UTC);
    const QVariantList in = {QVariant(qlonglong(-42)),
                             QVariant(2.5),
                             QVariant(true),
                             QVariant(QDate(1999, 2, 28)),
                             QVariant(QTime(23, 59, 58, 7)),
                             QVariant(stamp),
                             QVariant(QByteArray("\0\x01'\\x", 5)),
                             QVariant(QStringLiteral("Zoë's \"x\"")),
                             QVariant()};
    // $1 to $9 are bound from in, one each, with a null for the last.
    const db::PgResult r = pg.exec(
        QStringLiteral("SELECT $1::bigint, $2::float8, $3::boolean, $4::date, $5::time, "
                       "$6::timestamp, $7::bytea, $8::text, $9::text, 12.3400::numeric(19,4)"),
        in);
    ASSERT_EQ(r.rows(), 1);
    for (int i = 0; i < in.size(); ++i)
        EXPECT_EQ(r.value(0, i), in[i]) << i;
    // numeric(19,4) comes back as text with all four decimals, not as a double.
    EXPECT_EQ(r.value(0, 9), QVariant(QStringLiteral("12.3400")));
}

// The server's refusals become the engine's own codes.
TEST(PgDb, ErrorsCarryOurCodes) {
    PgTestServer& server = PgTestServer::instance();
    const db::ServerAddress address = server.freshDatabase();
    db::PgDb pg(address.conninfo(server.superuser(), server.superPassword()));
    pg.execScript(QStringLiteral("CREATE TABLE t (k int PRIMARY KEY); INSERT INTO t VALUES (1)"));
    // Like codeOf but without checking the message.
    const auto code = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const db::Error& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { pg.exec(QStringLiteral("INSERT INTO t VALUES ($1)"), {1}); }),
              db::KeyViolation);
    EXPECT_EQ(code([&] { pg.exec(QStringLiteral("SELECT * FROM nothing")); }), db::TableNotFound);
    EXPECT_EQ(
        code([&] { db::PgDb(address.conninfo(server.superuser(), QStringLiteral("wrong"))); }),
        db::LoginFailed);
    // A host directory that does not exist is reported like a missing path.
    db::ServerAddress nowhere = address;
    nowhere.host = QStringLiteral("/nonexistent");
    EXPECT_EQ(code([&] { db::PgDb(nowhere.conninfo(server.superuser(), server.superPassword())); }),
              db::PathNotFound);
    // Not encrypted: refused for the internet type.
    EXPECT_EQ(
        code([&] { db::PgDb(address.conninfo(server.superuser(), server.superPassword()), true); }),
        db::PathNotFound);

    // A table another session holds is busy after the wait, not for ever.
    db::PgDb other(address.conninfo(server.superuser(), server.superPassword()));
    // The transaction keeps the lock until hold is destroyed at the end of the test.
    db::PgTransaction hold(other);
    other.execScript(QStringLiteral("LOCK TABLE t IN ACCESS EXCLUSIVE MODE"));
    // The limit applies while it is in scope, so the select gives up with TableInUse instead of
    // waiting on the lock.
    const db::BusyWaitLimit limit(50);
    EXPECT_EQ(code([&] { pg.exec(QStringLiteral("SELECT * FROM t")); }), db::TableInUse);
}

TEST(PgDb, TransactionsNestAndRollBack) {
    PgTestServer& server = PgTestServer::instance();
    db::PgDb pg(server.freshDatabase().conninfo(server.superuser(), server.superPassword()));
    pg.execScript(QStringLiteral("CREATE TABLE t (k int PRIMARY KEY)"));
    {
        db::PgTransaction outer(pg);
        pg.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        try {
            db::PgTransaction inner(pg);
            pg.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
            // Throws before inner.commit, so the inner transaction rolls back its own insert of 2
            // and the outer one keeps 1.
            pg.exec(QStringLiteral("INSERT INTO t VALUES (1)")); // key violation
            inner.commit();
        } catch (const db::Error&) {
        }
        outer.commit();
    }
    EXPECT_EQ(pg.exec(QStringLiteral("SELECT string_agg(k::text, ',') FROM t")).value(0, 0),
              QVariant(QStringLiteral("1")));
}

TEST(PgDb, AdvisoryLocksBelongToTheSession) {
    PgTestServer& server = PgTestServer::instance();
    const QString info = server.freshDatabase().conninfo(server.superuser(), server.superPassword());
    db::PgDb a(info);
    // Held by pointer so its session can end in the middle of the test.
    auto b = std::make_unique<db::PgDb>(info);
    EXPECT_TRUE(b->tryAdvisoryLock(77));
    EXPECT_FALSE(a.tryAdvisoryLock(77));
    // The session ends: its locks go with it, once the server has seen it go.
    b.reset();
    QElapsedTimer waited;
    waited.start();
    bool taken = false;
    // Polls every 20 ms for up to 10 s until the server has released the ended session's lock.
    while (!(taken = a.tryAdvisoryLock(77)) && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(taken);
}

TEST(ServerFile, ReadsWhatIsWrittenAndNamesWhatIsWrong) {
    QTemporaryDir dir;
    // No file is an empty result, not an error.
    EXPECT_FALSE(db::readServerFile(dir.path()).has_value());
    db::ServerAddress a;
    a.host = QStringLiteral("db.practice.example");
    a.port = 6543;
    a.database = QStringLiteral("clinic");
    a.sslMode = QStringLiteral("verify-full");
    a.sslRootCert = QStringLiteral("/etc/ssl/practice-ca.pem");
    db::writeServerFile(dir.path(), a);
    const auto back = db::readServerFile(dir.path());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->host, a.host);
    EXPECT_EQ(back->port, 6543);
    EXPECT_EQ(back->database, a.database);
    EXPECT_EQ(back->sslMode, a.sslMode);
    EXPECT_EQ(back->sslRootCert, a.sslRootCert);
    // A value cannot smuggle a keyword of its own into the connection string.
    a.database = QStringLiteral("x' password='y");
    // The quote inside the value is escaped with a backslash, so the value stays within dbname.
    EXPECT_TRUE(a.conninfo(QStringLiteral("u"), {})
                    .contains(QStringLiteral("dbname='x\\' password=\\'y'")));

    struct Case {
        const char* text;
        const char* key;
    } const cases[] = {{"[Server]\nPort=5432\nDatabase=d\n", "Host"},
                       {"[Server]\nHost=h\nPort=70000\nDatabase=d\n", "Port"},
                       {"[Server]\nHost=h\nPort=x\nDatabase=d\n", "Port"},
                       {"[Server]\nHost=h\n", "Database"},
                       {"[Server]\nHost=h\nDatabase=d\nSslMode=maybe\n", "SslMode"}};
    for (const Case& c : cases) {
        // Rewrites the file in place for each case.
        QFile f(db::serverFilePath(dir.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        try {
            db::readServerFile(dir.path());
            ADD_FAILURE() << c.text;
        } catch (const db::FileError& e) {
            EXPECT_EQ(e.code(), db::PathNotFound);
            EXPECT_TRUE(e.text().contains(QLatin1String(c.key))) << e.text().toStdString();
        }
    }
}

TEST(PgNames, SchemasAreDistinctAndSafe) {
    // Lower-cased with a p_ prefix.
    EXPECT_EQ(db::practiceSchema(QStringLiteral("Practice1")), QStringLiteral("p_practice1"));
    // A space and an underscore must not map to the same schema.
    EXPECT_NE(db::practiceSchema(QStringLiteral("a b")), db::practiceSchema(QStringLiteral("a_b")));
    const QString longA = db::practiceSchema(QString(80, QLatin1Char('x')) + QLatin1Char('a'));
    const QString longB = db::practiceSchema(QString(80, QLatin1Char('x')) + QLatin1Char('b'));
    EXPECT_NE(longA, longB);
    // Long names are kept to 40 characters and still differ by their last character.
    EXPECT_LE(longA.size(), 40);
    // An embedded double quote is doubled inside the quotes.
    EXPECT_EQ(db::pgQuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

} // namespace

namespace {

// The internet type: encrypted and verified, or not at all.
TEST(PgDb, InternetConnectionsAreEncryptedAndVerified) {
    PgTestServer& server = PgTestServer::instance();
    db::ServerAddress tls = server.tlsAddress();
    // The third argument asks conninfo for the internet form; the second marks the connection as
    // the internet type.
    db::PgDb pg(tls.conninfo(server.superuser(), server.superPassword(), true), true);
    // pg_stat_ssl confirms this session's own backend is encrypted.
    EXPECT_TRUE(pg.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"))
                    .value(0, 0)
                    .toBool());

    // Whatever the file says, the internet type verifies the server against its authority.
    tls.sslMode = QStringLiteral("disable");
    tls.sslRootCert = server.strangerAuthority();
    try {
        db::PgDb(tls.conninfo(server.superuser(), server.superPassword(), true), true);
        ADD_FAILURE() << "a server signed by another authority was trusted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::PathNotFound);
        EXPECT_TRUE(e.text().contains(QLatin1String("certificate"))) << e.text().toStdString();
    }
}

} // namespace

namespace {

// The root folder's connection file places the root's own tables and each practice folder's.
TEST(ServerFile, PlacesTheRootAndItsPractices) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("Northgate/SkwData"));
    // Before any file is written, no path finds a server.
    EXPECT_FALSE(db::findServer(root.path() + QStringLiteral("/Northgate")).has_value());
    db::ServerAddress a;
    a.host = QStringLiteral("server");
    a.database = QStringLiteral("practices");
    db::writeServerFile(root.path(), a);
    struct Case {
        QString path;
        QString schema;
    } const cases[] = {
        {root.path(), db::sharedSchema()},
        {root.path() + QStringLiteral("/"), db::sharedSchema()},
        {root.path() + QStringLiteral("/SharedData.add"), db::sharedSchema()},
        {root.path() + QStringLiteral("/Northgate"),
         db::practiceSchema(QStringLiteral("Northgate"))},
        {root.path() + QStringLiteral("\\Northgate\\zvddf.add"),
         db::practiceSchema(QStringLiteral("Northgate"))},
        {root.path() + QStringLiteral("/Northgate/SkwData"), QString()}, // not a practice folder
    };
    for (const Case& c : cases) {
        const auto place = db::findServer(c.path);
        EXPECT_EQ(place.has_value(), !c.schema.isEmpty()) << c.path.toStdString();
        if (place) {
            EXPECT_EQ(place->schema, c.schema) << c.path.toStdString();
            EXPECT_EQ(place->address.database, QStringLiteral("practices"));
        }
    }
}

// A connection of a client/server type without a server of its own takes the one of its root
// folder's connection file, following its path, and so does a local one; an explicit server
// wins over the file.
TEST(ServerFile, ConnectionsOfTheClientServerTypesFollowIt) {
    QTemporaryDir top;
    const QString root = top.filePath(QStringLiteral("root"));
    const QString other = top.filePath(QStringLiteral("other"));
    QDir().mkpath(root + QStringLiteral("/Northgate"));
    QDir().mkpath(other);
    db::ServerAddress a;
    a.host = QStringLiteral("server");
    a.database = QStringLiteral("practices");
    db::writeServerFile(root, a);
    using Type = db::Connection::ServerType;
    const QString practice = root + QStringLiteral("/Northgate");
    const QString northgate = db::practiceSchema(QStringLiteral("Northgate"));
    struct Case {
        Type type;
        QString path;
        QString schema; // empty: the folder's files
    } const cases[] = {
        {Type::Remote, practice, northgate},
        {Type::Internet, practice + QStringLiteral("/zvddf.add"), northgate},
        {Type::Remote, root, db::sharedSchema()},
        // Set to local, it still goes where the tables are: the files left behind are stale.
        {Type::Local, practice, northgate},
        {Type::Remote, other, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        db::Connection connection;
        connection.setServerType(c.type);
        connection.setPath(c.path);
        // Remote, internet and local types alike follow the file, and a folder outside the root
        // stays on files.
        EXPECT_EQ(connection.remote(), !c.schema.isEmpty());
        EXPECT_EQ(connection.schema(), c.schema);
        // Another folder without the file: back to the files.
        connection.setPath(other);
        EXPECT_FALSE(connection.remote());
    }
    db::Connection chosen;
    db::ServerAddress elsewhere = a;
    elsewhere.database = QStringLiteral("elsewhere");
    chosen.setServer(elsewhere, QStringLiteral("p_mine"));
    // A server set explicitly is kept even after setPath points into a root with a file.
    chosen.setPath(practice);
    EXPECT_EQ(chosen.schema(), "p_mine");
    EXPECT_EQ(chosen.serverAddress()->database, "elsewhere");
}

} // namespace
