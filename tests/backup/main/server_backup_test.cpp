#include "backup/main/backup_kind.h"
#include "backup/main/server_schema.h"
#include "backup_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_writer.h"
#include "tests/support/pg_server.h"

#include <QTest>
#include <atomic>
#include <optional>

namespace {

const QString RolePassword = QStringLiteral("vpg:secret\\1");

// Runs sql on the test server as its superuser.
void superExec(const db::ServerAddress& address, const QString& sql) {
    PgTestServer& server = PgTestServer::instance();
    db::PgDb(address.conninfo(server.superuser(), server.superPassword())).execScript(sql);
}

// Roles belong to the whole server: tests running side by side may make the same one.
void makeRole(const db::ServerAddress& address, const QString& role) {
    superExec(address, QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN PASSWORD '%2'; "
                                      "EXCEPTION WHEN duplicate_object OR unique_violation THEN "
                                      "NULL; END$$")
                           .arg(db::pgQuoteIdentifier(role), RolePassword));
}

} // namespace

// A practice (or the root's shared data) whose tables are on the test server, owned by the
// practice's own role; the role's password in the user's libpq password file.
class ServerBackupTest : public BackupTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        savedPassFile = qgetenv("PGPASSFILE");
        const QString passFile = path("home/pgpass");
        QString escaped = RolePassword;
        escaped.replace("\\", "\\\\").replace(":", "\\:");
        write(passFile, ("*:*:*:*:" + escaped + "\n").toUtf8());
        QFile::setPermissions(passFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", passFile.toLocal8Bit());

        static std::atomic<int> counter{0};
        rootFolder = path("root");
        address = PgTestServer::instance().freshDatabase();
        QDir().mkpath(rootFolder);
        db::writeServerFile(rootFolder, address);
        if (rootMode()) {
            folder = rootFolder;
            schema = db::sharedSchema();
        } else {
            const QString name = QStringLiteral("North%1x%2").arg(::getpid()).arg(++counter);
            folder = rootFolder + u'/' + name;
            schema = db::practiceSchema(name);
        }
        write(folder + "/readme.txt", "kept");
        if (!rootMode())
            write(folder + "/SkwData/Letter/a.skd", "{\\rtf1 letter}");
        const QString owner = schema + "_adssys";
        const QString reader = schema + "_jones";
        makeRole(address, owner);
        makeRole(address, reader);
        const QString s = db::pgQuoteIdentifier(schema);
        superExec(address, QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2; CREATE SCHEMA %3 "
                                          "AUTHORIZATION %2")
                               .arg(db::pgQuoteIdentifier(address.database),
                                    db::pgQuoteIdentifier(owner), s));
        db::PgDb(address.conninfo(owner, RolePassword))
            .execScript(
                QStringLiteral(
                    "CREATE TABLE %1.zvpat (rowid bigserial PRIMARY KEY, \"Last Name\" "
                    "varchar(30), balance numeric(19,4)); CREATE INDEX ON %1.zvpat (\"Last "
                    "Name\"); INSERT INTO %1.zvpat (\"Last Name\", balance) VALUES ('O''Hara', "
                    "12.5000), ('Zoë', -3.2500); GRANT USAGE ON SCHEMA %1 TO %2; GRANT SELECT ON "
                    "%1.zvpat TO %2")
                    .arg(s, db::pgQuoteIdentifier(reader)));
    }
    void TearDown() override {
        qputenv("PGPASSFILE", savedPassFile);
        BackupTest::TearDown();
    }

    bool rootMode() const { return GetParam(); }
    QString backupMode() const { return rootMode() ? "rbackup" : "backup"; }
    QString restoreMode() const { return rootMode() ? "rrestore" : "restore"; }

    db::PgDb asOwner() const {
        return db::PgDb(address.conninfo(schema + "_adssys", RolePassword));
    }

    // The schema's tables, their rows in order, and whether the reader may still read them.
    std::string serverState() const {
        const db::PgDb pg = asOwner();
        const db::PgResult tables =
            pg.exec("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM "
                    "information_schema.tables WHERE table_schema = $1",
                    {schema});
        const QString s = db::pgQuoteIdentifier(schema);
        const db::PgResult rows = pg.exec(
            "SELECT string_agg(rowid || ':' || \"Last Name\" || ':' || balance, ';' ORDER BY "
            "rowid), has_table_privilege($1, '" +
                s + ".zvpat', 'SELECT') FROM " + s + ".zvpat",
            {schema + "_jones"});
        return (tables.value(0, 0).toString() + " | " + rows.value(0, 0).toString() + " | " +
                rows.value(0, 1).toString())
            .toStdString();
    }
    void changeServer() const {
        const QString s = db::pgQuoteIdentifier(schema);
        asOwner().execScript(
            QStringLiteral(
                "UPDATE %1.zvpat SET balance = 0; INSERT INTO %1.zvpat (\"Last "
                "Name\", balance) VALUES ('Later', 7); CREATE TABLE %1.zvnew (k int); REVOKE "
                "SELECT ON %1.zvpat FROM %2")
                .arg(s, db::pgQuoteIdentifier(schema + "_jones")));
    }

    // Restores archive through the window; the messages shown.
    QStringList restore(const QString& archive, const QString& password = QString()) {
        messages.clear();
        auto form = open({folder, restoreMode()});
        EXPECT_TRUE(form->StartupError().isEmpty());
        form->edPath->setText(archive);
        form->edPassword->setText(password);
        form->btnStartBR->click();
        return messages;
    }

    QString rootFolder, folder, schema;
    db::ServerAddress address;
    QByteArray savedPassFile;
};

INSTANTIATE_TEST_SUITE_P(Folders, ServerBackupTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Root" : "Practice"; });

// What one folder kind shows for both.
class ServerPracticeTest : public ServerBackupTest {};
INSTANTIATE_TEST_SUITE_P(Folders, ServerPracticeTest, ::testing::Values(false),
                         [](const auto&) { return "Practice"; });

// Backed up beside the folder's files (encrypted like them), changed on the server, restored:
// the rows, the tables and the rights are as they were, and the dump never lands in the folder.
TEST_P(ServerBackupTest, RestoreBringsTheServerTablesBack) {
    const std::string before = serverState();
    EXPECT_EQ(before, "zvpat | 1:O'Hara:12.5000;2:Zoë:-3.2500 | true");
    QDir().mkpath(path("bk"));
    backUp(folder, path("bk/s.qzv"), backupMode(), "pw7");
    const QString entry = rootMode() ? "SkwShared.sql" : "SkwPractice.sql";
    ASSERT_EQ(run("unzip", {"-Z1", path("bk/s.qzv")}), 0) << output.toStdString();
    EXPECT_TRUE(output.split('\n').contains(entry)) << output.toStdString();
    EXPECT_TRUE(output.split('\n').contains("readme.txt")) << output.toStdString();
    EXPECT_EQ(python("import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "sys.exit(0 if z.getinfo(sys.argv[2]).flag_bits & 1 else 1)",
                     {path("bk/s.qzv"), entry}),
              0);
    ASSERT_EQ(run("7z", {"t", "-ppw7", path("bk/s.qzv")}), 0) << output.toStdString();
    ASSERT_EQ(run("unzip", {"-P", "pw7", "-p", path("bk/s.qzv"), entry}), 0);
    EXPECT_TRUE(output.contains("CREATE SCHEMA " + schema)) << output.left(2000).toStdString();
    EXPECT_TRUE(output.contains("O'Hara")) << output.left(2000).toStdString();
    EXPECT_EQ(TestBackupKind(path("bk/s.qzv"), "pw7"),
              KindEncrypted + (rootMode() ? KindRoot : KindPractice));

    changeServer();
    write(folder + "/readme.txt", "changed");
    ASSERT_NE(serverState(), before);
    const QStringList shown = restore(path("bk/s.qzv"), "pw7");
    EXPECT_TRUE(shown.contains("Restore complete.")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.first().contains(schema)) << shown.join(" | ").toStdString();
    EXPECT_EQ(serverState(), before);
    EXPECT_EQ(read(folder + "/readme.txt"), "kept");
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + entry));
    // The sequence behind the row ids came back too: the next row follows the restored ones.
    asOwner().exec("INSERT INTO " + db::pgQuoteIdentifier(schema) +
                   ".zvpat (\"Last Name\", balance) VALUES ('Next', 1)");
    EXPECT_NE(serverState().find(";3:Next:"), std::string::npos) << serverState();
}

// A restore whose load cannot go through, or that a connected workstation would lose its work
// to, leaves the server and the folder as they were and says why.
TEST_P(ServerBackupTest, FailedLoadChangesNothing) {
    QDir().mkpath(path("bk"));
    backUp(folder, path("bk/s.qzv"), backupMode());
    const QString entry = rootMode() ? "SkwShared.sql" : "SkwPractice.sql";
    ASSERT_EQ(run("unzip", {"-p", path("bk/s.qzv"), entry}), 0);
    const QByteArray dump = output.toUtf8();
    const qsizetype copy = dump.indexOf("\nCOPY ");
    ASSERT_GT(copy, 0);

    struct Case {
        const char* what;
        QByteArray dump;
        QString reason;
        bool serverDown = false;
        bool inUse = false; // a workstation is connected as a user of the practice
    };
    const Case cases[] = {
        // Statements before the damage (the schema dropped and made anew) must not stay.
        {"damaged", dump.left(copy) + "\nTHIS IS NOT SQL;\n" + dump.mid(copy), "syntax error"},
        {"cut short", dump.left(dump.size() / 2), "is incomplete"},
        {"server down", dump, "connection to server", true},
        {"another practice's",
         QByteArray(dump)
             .replace(schema.toUtf8() + '.', "p_other.")
             .replace("SCHEMA " + schema.toUtf8(), "SCHEMA p_other"),
         "holds the tables of p_other, not those of " + schema},
        {"in use", dump, "in use on the database server by " + schema + "_jones", false, true},
    };
    changeServer();
    write(folder + "/readme.txt", "changed");
    const std::string changed = serverState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path(QString("bk/%1.qzv").arg(c.what));
        {
            zip::ArchiveWriter writer(archive);
            writer.addData("readme.txt", "kept");
            writer.addData(entry, c.dump);
            writer.close();
        }
        db::ServerAddress down = address;
        down.host = path("nowhere");
        QDir().mkpath(down.host);
        db::writeServerFile(rootFolder, c.serverDown ? down : address);
        std::optional<db::PgDb> workstation;
        if (c.inUse)
            workstation.emplace(address.conninfo(schema + "_jones", RolePassword));
        const QStringList shown = restore(archive);
        workstation.reset();
        db::writeServerFile(rootFolder, address);
        EXPECT_FALSE(shown.contains("Restore complete.")) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.join(" | ").contains(c.reason)) << shown.join(" | ").toStdString();
        EXPECT_EQ(serverState(), changed);
        EXPECT_EQ(read(folder + "/readme.txt"), "changed");
    }
}

// A server that cannot be reached fails the backup, in the window and unattended, and no
// archive is written that lacks the tables.
TEST_P(ServerBackupTest, ServerDownFailsTheBackup) {
    db::ServerAddress down = address;
    down.host = path("nowhere");
    QDir().mkpath(down.host);
    db::writeServerFile(rootFolder, down);
    QDir().mkpath(path("bk"));

    auto form = open({folder, backupMode()});
    form->edPath->setText(path("bk/w.qzv"));
    form->btnStartBR->click();
    EXPECT_FALSE(QFileInfo::exists(path("bk/w.qzv")));
    EXPECT_FALSE(messages.contains("Backup complete.")) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.join(" | ").contains("could not be backed up"))
        << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.join(" | ").contains("connection to server"))
        << messages.join(" | ").toStdString();

    if (!rootMode()) {
        auto unattended = open({folder, "autoignore", path("bk/")});
        EXPECT_EQ(unattended->RunUnattended(), 1);
        EXPECT_TRUE(QDir(path("bk")).entryList(QDir::Files).isEmpty());
    }
}

// Tables restored only where they belong: a server's dump into a folder whose tables are in
// files, or table files into one whose tables are on the server, are refused before anything
// changes.
TEST_P(ServerPracticeTest, ArchiveAndFolderMustAgreeWhereTheTablesAre) {
    QDir().mkpath(path("bk"));
    backUp(folder, path("bk/s.qzv"));
    {
        zip::ArchiveWriter writer(path("bk/local.qzv"));
        writer.addData("zvpat.adt", "table file");
        writer.close();
    }
    changeServer();
    const std::string changed = serverState();
    write(folder + "/readme.txt", "changed");

    QStringList shown = restore(path("bk/local.qzv"));
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].contains("holds none of them")) << shown[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/zvpat.adt"));

    QFile::remove(db::serverFilePath(rootFolder));
    shown = restore(path("bk/s.qzv"));
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].contains("not on a server")) << shown[0].toStdString();
    EXPECT_EQ(read(folder + "/readme.txt"), "changed");
    EXPECT_EQ(serverState(), changed);
}

// Without a password in the user's own file the window asks for the role's; what is typed
// reaches the server through a private file that is gone afterwards. Unattended runs never ask.
TEST_P(ServerPracticeTest, RolePasswordIsAskedWhenTheUserHasNone) {
    qputenv("PGPASSFILE", path("home/none").toLocal8Bit());
    const QString tmp = path("tmp");
    QDir().mkpath(tmp);
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toLocal8Bit());
    QDir().mkpath(path("bk"));

    struct Case {
        const char* what;
        QString typed; // empty: the dialog is cancelled
        QString shown;
    };
    const Case cases[] = {
        {"right", RolePassword, "Backup complete."},
        {"wrong", "nope", "password authentication failed"},
        {"cancelled", "", "no password supplied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        modals.clear();
        onModal = [&](QDialog& dialog) {
            auto* box = dialog.findChild<QLineEdit*>("edServerPassword");
            if (!box || c.typed.isEmpty())
                return int(QDialog::Rejected);
            QTest::keyClicks(box, c.typed);
            return int(QDialog::Accepted);
        };
        const QString archive = path(QString("bk/%1.qzv").arg(c.what));
        auto form = open({folder, "backup"});
        form->edPath->setText(archive);
        form->btnStartBR->click();
        EXPECT_EQ(modals, QStringList{"formServerPassword"});
        EXPECT_TRUE(messages.join(" | ").contains(c.shown)) << messages.join(" | ").toStdString();
        EXPECT_EQ(QFileInfo::exists(archive), c.typed == RolePassword);
    }
    // The restore asks as well, and loads with what is typed.
    changeServer();
    messages.clear();
    modals.clear();
    onModal = [&](QDialog& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>("edServerPassword"), RolePassword);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(restore(path("bk/right.qzv")).contains("Restore complete."))
        << messages.join(" | ").toStdString();
    EXPECT_EQ(modals, QStringList{"formServerPassword"});
    EXPECT_EQ(serverState(), "zvpat | 1:O'Hara:12.5000;2:Zoë:-3.2500 | true");

    onModal = {};
    modals.clear();
    auto unattended = open({folder, "autoignore", path("bk/u/")});
    EXPECT_EQ(unattended->RunUnattended(), 1);
    EXPECT_TRUE(modals.isEmpty());
    qputenv("TMPDIR", savedTmp);
    EXPECT_TRUE(
        QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
