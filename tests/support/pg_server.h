/*
 * A throwaway PostgreSQL server is made, started and stopped here, and its address handed to
 * tests. The static helpers startIn, restartIn and stopIn work on any folder and are shared by the
 * ctest fixture program and private servers. instance() builds one process-wide object that either
 * adopts a running server's folder or starts its own. It reads the port and superuser password
 * from that folder's server.ini. Every external tool goes through run(), which under root switches
 * to the postgres user.
 */
#pragma once

#include "platform/db/pg_db.h"
#include "platform/system/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

// A throwaway PostgreSQL server for the tests: initdb into a folder of its own, pg_ctl on a
// Unix socket in that folder (and 127.0.0.1 on a free port), SCRAM passwords for every role.
// initdb refuses root, so under root the server runs as the postgres system user.
//
// ctest starts one server for the whole run (the skw_pg fixture, tests/support/
// pg_test_server.cpp) in SCRIVORA_PG_DIR; a test binary run by hand without it starts one of
// its own for the process and stops it at exit. Child processes of a test find the same server
// through SKW_TEST_PGDIR.
class PgTestServer {
public:
    // Built on first call and destroyed at process exit. If the constructor throws, the language
    // retries construction on the next call.
    static PgTestServer& instance() {
        static PgTestServer server;
        return server;
    }

    db::ServerAddress address() const {
        db::ServerAddress a;
        // A host that is a path makes libpq use the Unix socket in that folder, where pg_ctl's -k
        // option puts it.
        a.host = dir_;
        a.port = port_;
        a.database = QStringLiteral("postgres");
        a.sslMode = QStringLiteral("disable");
        return a;
    }
    // The server over TCP with TLS, verified against the test authority (the internet type).
    db::ServerAddress tlsAddress() const {
        db::ServerAddress a = address();
        a.host = QStringLiteral("localhost");
        a.sslMode = QStringLiteral("verify-full");
        a.sslRootCert = dir_ + QStringLiteral("/ca.crt");
        return a;
    }
    // An authority that did not sign the server's certificate.
    QString strangerAuthority() const { return dir_ + QStringLiteral("/stranger.crt"); }
    QString superuser() const { return QStringLiteral("skwtest"); }
    QString superPassword() const { return password_; }
    QString superConninfo(const QString& database = QStringLiteral("postgres")) const {
        db::ServerAddress a = address();
        a.database = database;
        return a.conninfo(superuser(), password_);
    }
    // A new empty database of its own for one test.
    db::ServerAddress freshDatabase() {
        // Atomic so tests running on several threads never draw the same number. A name looks like
        // t4242_1_873: process id, count, then a random number below 100000.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("t%1_%2_%3")
                                 .arg(::getpid())
                                 .arg(++counter)
                                 .arg(QRandomGenerator::global()->generate() % 100000);
        // The name is quoted as an identifier, and the database is made through the superuser's
        // connection to "postgres".
        db::PgDb(superConninfo())
            .exec(QStringLiteral("CREATE DATABASE ") + db::pgQuoteIdentifier(name));
        db::ServerAddress a = address();
        a.database = name;
        return a;
    }
    void restart() {
        // Acts on dir_ through ctl, so it restarts whichever server this process uses, shared or
        // its own.
        ctl({QStringLiteral("restart"), QStringLiteral("-m"), QStringLiteral("fast")});
    }

    // ---- used by the fixture program and the private server
    static QString binDir() {
        QProcess p;
        // pg_config is asked first; its folder is accepted only if initdb is in it.
        p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
        if (p.waitForFinished(10000) && p.exitCode() == 0) {
            const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
            if (QFileInfo::exists(dir + QStringLiteral("/initdb")))
                return dir;
        }
        // The fallback is the per-version folders under /usr/lib/postgresql, tried from the last
        // in name order.
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
            const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
            if (QFileInfo::exists(dir + QStringLiteral("/initdb")))
                return dir;
        }
        // An empty result makes run() throw before any tool is started.
        return {};
    }
    // Makes and starts a server in dir (removing whatever an earlier run left there).
    static void startIn(const QString& dir) {
        // A server left running in dir is stopped before its files are removed under it.
        stopIn(dir);
        QDir(dir).removeRecursively();
        if (!QDir().mkpath(dir))
            throw sys::Error(QStringLiteral("Cannot make %1").arg(dir));
        // Owner gets full rights; group and others may read and enter, so clients running as other
        // users can reach the socket inside.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther);
        // The password is a random 64-bit number in hex, at most 16 digits.
        const QString password = QString::number(QRandomGenerator::global()->generate64(), 16);
        // Written privately for initdb's --pwfile, and removed again once initdb has read it.
        writePrivate(dir + QStringLiteral("/pw"), password.toUtf8());
        int port = 0;
        {
            // Listening on port 0 lets the system pick a free port. The probe closes at the end of
            // this block, so the server can bind that port.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        // Under root, the folder is handed to postgres before initdb, which runs as that user and
        // must create data in it.
        chownToServer(dir);
        const QString data = dir + QStringLiteral("/data");
        // -U makes skwtest the superuser. -N skips syncing to disk, and every role must log in
        // with a SCRAM password.
        run(dir, QStringLiteral("initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("skwtest"),
             QStringLiteral("--pwfile=") + dir + QStringLiteral("/pw"),
             QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--locale=C"), QStringLiteral("-N")});
        QFile::remove(dir + QStringLiteral("/pw"));
        makeCertificates(dir);
        // The file holds two lines, the port and then the password, for example 54321 and then the
        // hex password. The constructor and other readers split it on newlines.
        writePrivate(dir + QStringLiteral("/server.ini"),
                     QStringLiteral("%1\n%2\n").arg(port).arg(password).toUtf8());
        // -w waits up to 60 seconds for the server to accept connections. The ssl files are the
        // ones makeCertificates just wrote into dir.
        run(dir, QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), dir + QStringLiteral("/log"),
             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
             QStringLiteral("-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                            "-c max_connections=300 -c log_statement=none -c ssl=on "
                            "-c ssl_cert_file=%1/server.crt -c ssl_key_file=%1/server.key")
                 .arg(dir)
                 .arg(port),
             QStringLiteral("start")});
    }
    // Stops and starts again the server in dir: a test's own server (a restart of the shared
    // one would cut the sessions of every test running beside it).
    static void restartIn(const QString& dir) {
        run(dir, QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-w"),
             QStringLiteral("-l"), dir + QStringLiteral("/log"), QStringLiteral("restart"),
             QStringLiteral("-m"), QStringLiteral("fast")});
    }
    static void stopIn(const QString& dir) {
        const QString data = dir + QStringLiteral("/data");
        // Without postmaster.pid no server is taken to be running, so nothing is done. An
        // immediate stop that fails does not throw, because check is false.
        if (QFileInfo::exists(data + QStringLiteral("/postmaster.pid")))
            run(dir, QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                 QStringLiteral("-w"), QStringLiteral("stop")},
                /*check=*/false);
    }

private:
    PgTestServer() {
        // A folder given by the environment comes first, then the fixture's folder if a server
        // runs there. Only if neither applies is a private server started.
        QString dir = qEnvironmentVariable("SKW_TEST_PGDIR");
#ifdef SCRIVORA_PG_DIR
        if (dir.isEmpty() &&
            QFileInfo::exists(QStringLiteral(SCRIVORA_PG_DIR "/data/postmaster.pid")))
            dir = QStringLiteral(SCRIVORA_PG_DIR);
#endif
        try {
            if (dir.isEmpty()) {
                own_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                       QStringLiteral("/skwpg-XXXXXX"));
                dir = own_->path();
                startIn(dir);
            }
            // Set before server.ini is read, so the destructor can stop a private server even if
            // reading it fails.
            dir_ = dir;
            QFile state(dir + QStringLiteral("/server.ini"));
            if (!state.open(QIODevice::ReadOnly))
                throw sys::Error(QStringLiteral("No server state in %1").arg(dir));
            const QList<QByteArray> lines = state.readAll().split('\n');
            port_ = lines.value(0).toInt();
            password_ = QString::fromUtf8(lines.value(1));
            // Child processes started by a test inherit this and adopt the same server instead of
            // starting their own.
            qputenv("SKW_TEST_PGDIR", dir.toLocal8Bit());
        } catch (const sys::Error& e) {
            // The failure is recorded against the running test, and the rethrow leaves instance()
            // unbuilt.
            ADD_FAILURE() << "The test database server did not start: " << e.what();
            throw;
        }
    }
    ~PgTestServer() {
        // Only a server this process started is stopped. The temporary folder is then removed as
        // own_ is destroyed after this body.
        if (own_)
            stopIn(dir_);
    }

    void ctl(const QStringList& args) const {
        // The data folder, -w and the log are put before the caller's arguments.
        run(dir_, QStringLiteral("pg_ctl"),
            QStringList{QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-w"),
                        QStringLiteral("-l"), dir_ + QStringLiteral("/log")} +
                args);
    }
    static bool asServerUser() {
        return ::geteuid() == 0;
    }
    // A test authority, a server certificate for localhost signed by it, and a stranger
    // authority; the server's key readable by the server alone.
    static void makeCertificates(const QString& dir) {
        // Runs in dir, so the relative file names below land there. Any failure throws with
        // openssl's combined output.
        const auto openssl = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("openssl"), args);
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                throw sys::Error(
                    QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(p.readAll())));
        };
        const auto selfSigned = [&](const QString& name) {
            // A certificate valid two days, with subject "Test <name>", key in name.key and
            // certificate in name.crt.
            openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=Test ") + name, QStringLiteral("-keyout"),
                     name + QStringLiteral(".key"), QStringLiteral("-out"),
                     name + QStringLiteral(".crt")});
        };
        selfSigned(QStringLiteral("ca"));
        selfSigned(QStringLiteral("stranger"));
        // A key and signing request for localhost, to be signed by the test authority below.
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                 QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                 QStringLiteral("server.csr")});
        QFile ext(dir + QStringLiteral("/server.ext"));
        // verify-full checks the host name against subjectAltName, so the signed certificate must
        // carry it.
        if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=DNS:localhost\n") < 0)
            throw sys::Error(QStringLiteral("Cannot write the certificate extensions"));
        ext.close();
        // -CAcreateserial lets openssl write the authority's serial file beside ca.crt.
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                 QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                 QStringLiteral("server.crt")});
        // The server refuses a key file that others can read, and under root it must own the key
        // too.
        QFile::setPermissions(dir + QStringLiteral("/server.key"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        chownToServer(dir + QStringLiteral("/server.key"));
        chownToServer(dir + QStringLiteral("/server.crt"));
    }
    static void chownToServer(const QString& path) {
        // Without root, files already belong to the user who runs the server, so nothing is
        // changed.
        if (!asServerUser())
            return;
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(path.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw sys::Error(QStringLiteral("Cannot hand %1 to the postgres user").arg(path));
    }
    static void writePrivate(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // A short write counts as a failure, the same as a failed open.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw sys::Error(QStringLiteral("Cannot write %1").arg(path));
        f.close();
        // Restricted to the owner after writing; under root the owner is then switched to
        // postgres.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        chownToServer(path);
    }
    static void run(const QString& dir, const QString& tool, const QStringList& args,
                    bool check = true) {
        // Looked up anew on every call, so each tool comes from the same folder initdb was found
        // in.
        const QString bin = binDir();
        if (bin.isEmpty())
            throw sys::Error(QStringLiteral("No PostgreSQL server programs (initdb) installed"));
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = bin + QLatin1Char('/') + tool;
        // Under root the tool runs as postgres with that user's groups, since initdb refuses root.
        if (asServerUser())
            p.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=postgres"),
                                QStringLiteral("--regid=postgres"), QStringLiteral("--init-groups"),
                                program} +
                        args);
        else
            p.start(program, args);
        // A timeout after 120 seconds or a crash always throws. A non-zero exit code throws only
        // when check is set.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
            (check && p.exitCode() != 0))
            throw sys::Error(
                QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(p.readAll())));
    }

    // Present only for a server this process started itself, and the destructor goes by that.
    std::unique_ptr<QTemporaryDir> own_;
    QString dir_;
    int port_ = 0;
    QString password_;
};
