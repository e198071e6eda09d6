// The demo practice built on a database server, and the editor's start on it in client/server
// mode: from the remembered practice through the login window to a merged template.
#include "data_start_up_fixture.h"
#include "editor/documents/form_child.h"
#include "editor/main/main_status_bar.h"
#include "editor/merge/form_open_template.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/tab_list_box.h"
#include "platform/richtext/editor.h"
#include "platform/system/ini_file.h"
#include "tests/support/own_pg_server.h"

#include <QDirIterator>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// A fixture that gives each test its own PostgreSQL server on top of DataStartUp. It writes a
// libpq password file for the superuser and the workstation role, and builds the superuser
// conninfo that SkDemo receives.
class ServerDemo : public DataStartUp {
protected:
    void SetUp() override {
        // The base setup runs first because root, where the password file is written, comes from
        // it.
        DataStartUp::SetUp();
        server = std::make_unique<OwnPgServer>();
        address = server->address();
        // The role that builds the schemas finds its password where libpq looks for it: no
        // password is handed to a program of ours.
        const QString passFile = root.filePath(QStringLiteral("pgpass"));
        QFile pass(passFile);
        ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
        // One password-file line per role, as host:port:database:user:password, with the first
        // three fields wildcarded.
        pass.write(QStringLiteral("*:*:*:%1:%2\n*:*:*:%3:%4\n")
                       .arg(server->superuser(), server->superPassword(), kWorkstation,
                            kWorkstationPassword)
                       .toUtf8());
        pass.close();
        // libpq ignores a password file that group or others can read, so the file is made
        // readable and writable by its owner only.
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // An inherited PGPASSWORD would be used instead of the file, and an inherited PGUSER would
        // change the default role.
        qunsetenv("PGPASSWORD");
        qunsetenv("PGUSER");
        // Child processes inherit this variable, so SkDemo and psql both find the password file.
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        // The chained arg calls fill %1 and %2 one at a time, then %3 and %4 together. No password
        // goes into the string.
        conninfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
                       .arg(address.host)
                       .arg(address.port)
                       .arg(address.database, server->superuser());
    }

    // SkDemo's exit code; its error output in error.
    int buildDemo(const QString& programFolder, QString* error = nullptr) {
        QProcess demo;
        // Asks for 20 patients, passing the server's conninfo and the program folder where the
        // demo writes its files.
        demo.start(QStringLiteral(SCRIVORA_BIN_DIR "/SkDemo"),
                   {QStringLiteral("--program-folder"), programFolder, QStringLiteral("--server"),
                    conninfo, QStringLiteral("--patients"), QStringLiteral("20")});
        demo.waitForFinished(180000);
        if (error)
            *error = QString::fromUtf8(demo.readAllStandardError());
        // A crashed run returns -1; a normal exit returns SkDemo's own code.
        return demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -1;
    }

    // psql's rows and errors, as the server's superuser or as another role.
    QString psql(const QString& sql, const QString& role = {}) const {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty role means the superuser. The password comes from the password file either way.
        environment.insert(QStringLiteral("PGUSER"), role.isEmpty() ? server->superuser() : role);
        p.setProcessEnvironment(environment);
        // -X skips any psqlrc, and -q with -At prints bare unaligned rows with no headers. Output
        // and errors are joined, each trimmed, so a test can compare an exact value or search for
        // an error text.
        p.start(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                 QStringLiteral("-h"), address.host, QStringLiteral("-p"),
                 QString::number(address.port), QStringLiteral("-d"), address.database,
                 QStringLiteral("-c"), sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
               QString::fromUtf8(p.readAllStandardError()).trimmed();
    }

    // Lists every .adt and .add file below folder, including subfolders. An empty list means no
    // local table was written.
    static QStringList tableFiles(const QString& folder) {
        QStringList out;
        for (QDirIterator it(folder, {QStringLiteral("*.adt"), QStringLiteral("*.add")},
                             QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            out << it.next();
        return out;
    }

    // A workstation's own login: a member of the role the build made for workstations.
    static inline const QString kWorkstation = QStringLiteral("frontdesk");
    // The password is also in the password file, so this role logs in without a prompt.
    static inline const QString kWorkstationPassword = QStringLiteral("desk-7Q2m");

    std::unique_ptr<OwnPgServer> server;
    db::ServerAddress address;
    QString conninfo;
};

TEST_F(ServerDemo, TheDemoOnTheServerOpensAtItsLoginWindowAndMergesThere) {
    QString error;
    // The build must succeed, and SkDemo's error output is shown when it does not.
    ASSERT_EQ(buildDemo(programFolder, &error), 0) << error.toStdString();
    const QString demoRoot = QDir(programFolder).filePath(QStringLiteral("DemoData"));

    // What the server holds, as psql sees it; the folders hold no table of the practice.
    EXPECT_EQ(psql(QStringLiteral("SELECT string_agg(nspname, ' ' ORDER BY nspname) FROM "
                                  "pg_namespace WHERE nspname IN ('skw_shared', 'p_northgate', "
                                  "'p_riverside')")),
              "p_northgate p_riverside skw_shared");
    // The practice list names both practices, in rowid order.
    EXPECT_EQ(psql(QStringLiteral("SELECT string_agg(\"DataSet Name\", '|' ORDER BY rowid) FROM "
                                  "skw_shared.zvdblist")),
              "Northgate Family Practice|Riverside Orthopedics");
    // Northgate holds the 20 patients asked for, and Riverside holds 5.
    EXPECT_EQ(psql(QStringLiteral("SELECT (SELECT count(*) FROM p_northgate.zvpat) || ' ' || "
                                  "(SELECT count(*) FROM p_riverside.zvpat)")),
              "20 5");
    // The underscores are escaped because _ matches any single character in LIKE.
    EXPECT_EQ(psql(QStringLiteral("SELECT string_agg(rolname, ' ' ORDER BY rolname) FROM "
                                  "pg_roles WHERE rolname LIKE 'p\\_northgate\\_%'")),
              "p_northgate_adssys p_northgate_jorvane p_northgate_secure p_northgate_users");
    EXPECT_TRUE(tableFiles(demoRoot).isEmpty()) << tableFiles(demoRoot).join(' ').toStdString();
    const auto written = db::readServerFile(demoRoot);
    ASSERT_TRUE(written.has_value());
    // Both sides go through conninfo with the same empty arguments, so only the recorded address
    // is compared.
    EXPECT_EQ(written->conninfo({}, {}), address.conninfo({}, {}));
    // LastCon.cfg records a Remote connection for the next start.
    EXPECT_EQ(sys::IniFile(QDir(programFolder).filePath(QStringLiteral("LastCon.cfg")))
                  .readString(QStringLiteral("Connection"), QStringLiteral("Type")),
              "Remote");

    // The workstation's own role reaches the practice list and the logged-in users, and
    // nothing of a practice nor of the shared data's tables; it makes no table or role.
    psql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE skw_workstations")
             .arg(kWorkstation, kWorkstationPassword));
    // The workstation role reads both rows of the practice list.
    EXPECT_EQ(psql(QStringLiteral("SELECT count(*) FROM skw_shared.zvdblist"), kWorkstation), "2");
    // Each statement must fail with permission denied. On failure, it is run again to show what
    // psql answered.
    for (const QString& refused :
         {QStringLiteral("SELECT count(*) FROM p_northgate.zvpat"),
          QStringLiteral("SELECT count(*) FROM p_northgate.zvsec"),
          QStringLiteral("SELECT count(*) FROM skw_shared.zvglu"),
          QStringLiteral("SELECT count(*) FROM skw_shared.add_users"),
          QStringLiteral("CREATE TABLE skw_shared.mine (a integer)"),
          QStringLiteral("CREATE ROLE mine")})
        EXPECT_TRUE(psql(refused, kWorkstation).contains("permission denied"))
            << refused.toStdString() << ": " << psql(refused, kWorkstation).toStdString();

    // Skw with no arguments: the remembered practice, in client/server mode, at its login. The
    // workstation's role is libpq's default one.
    qputenv("PGUSER", kWorkstation.toUtf8());
    bool loginShown = false;
    // The handler answers the first dialog of the start-up. A dialog without edUserCode is not the
    // login window: its title and text are reported and it is rejected, so the start does not wait
    // on it.
    dialogs->then([&](QDialog& dialog) {
        loginShown = true;
        if (!dialog.findChild<QLineEdit*>(QStringLiteral("edUserCode"))) {
            auto* memo = dialog.findChild<QPlainTextEdit*>();
            ADD_FAILURE() << dialog.windowTitle().toStdString() << ": "
                          << (memo ? memo->toPlainText().toStdString() : std::string());
            dialog.reject();
            return;
        }
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("edUserCode")), "ADMIN");
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("edPassWord")), "ADMIN001");
        // The login code and password are typed in, then OK is clicked.
        clickButton(dialog, "btnOK");
    });
    auto window = makeWindow();
    window->show();
    // On failure, the texts the start-up showed are listed.
    ASSERT_TRUE(window->DataAvailable) << texts().join('|').toStdString();
    EXPECT_TRUE(loginShown);
    EXPECT_EQ(window->windowTitle(), "Scrivora - Northgate Family Practice");
    TcpDataModule& data = *formSkwMainData();
    EXPECT_TRUE(data.AdsConnection.remote());
    EXPECT_EQ(data.AdsConnection.schema(), "p_northgate");
    // The session's user name is expected as ADMINWkst, not the libpq role frontdesk.
    EXPECT_EQ(data.AdsConnection.userName(), "ADMINWkst");
    auto* status = window->findChild<MainStatusBar*>(QStringLiteral("StatusBar"));
    // A double click makes the status bar show its path caption, which carries the Remote mark.
    QTest::mouseDClick(status, Qt::LeftButton);
    EXPECT_TRUE(status->caption().startsWith("(Remote) Path: ")) << status->caption().toStdString();

    // The build made the root's shared data on the server; the login is recorded there.
    EXPECT_EQ(psql(QStringLiteral("SELECT count(*) FROM skw_shared.add_users")), "3");
    // The login is recorded in the shared user table and in the practice's zvlio table.
    EXPECT_EQ(psql(QStringLiteral("SELECT string_agg(trim(\"User\"), ' ') FROM skw_shared.zvusr")),
              "ADMIN");
    EXPECT_EQ(psql(QStringLiteral("SELECT count(*) > 0 FROM p_northgate.zvlio WHERE "
                                  "trim(\"User\") = 'ADMIN'")),
              "t");
    // Logging in still writes no local table file.
    EXPECT_TRUE(tableFiles(demoRoot).isEmpty()) << tableFiles(demoRoot).join(' ').toStdString();

    // A template merged for a patient of the server's rows (one with a case), typed into the
    // picker.
    const QStringList patient =
        psql(QStringLiteral("SELECT trim(p.\"Chart Number\") || '|' || trim(p.\"First Name\") "
                            "FROM p_northgate.zvpat p WHERE EXISTS (SELECT 1 FROM "
                            "p_northgate.zvcas c WHERE c.\"Chart Number\" = p.\"Chart Number\") "
                            "ORDER BY p.rowid LIMIT 1"))
            .split('|');
    // The query gives one chart number and first name, joined by |, for the first patient who has
    // a case.
    ASSERT_EQ(patient.size(), 2);
    window->sbtnNewClick();
    TformChild* child = window->ActiveChild();
    ASSERT_TRUE(child);
    // The picker handler selects the Appointment Reminder row by its first tab-separated column.
    // It types the chart and a Tab so the lookup fills in the case. If Insert left the dialog
    // open, it rejects it so the test goes on.
    dialogs->then([&](QDialog& dialog) {
        auto& picker = static_cast<TformOpenTemplate&>(dialog);
        for (int row = 0; row < picker.lbFiles->count(); ++row)
            if (picker.lbFiles->item(row)->text().startsWith("Appointment Reminder\t"))
                picker.lbFiles->setCurrentRow(row);
        QTest::keyClicks(picker.lucChartNumber->editor(), patient[0]);
        QTest::keyClick(picker.lucChartNumber->editor(), Qt::Key_Tab);
        EXPECT_TRUE(picker.btnInsert->isEnabled())
            << (picker.lbFiles->currentItem() ? picker.lbFiles->currentItem()->text() : "none")
                   .toStdString()
            << " " << picker.lucCaseNumber->text().toStdString();
        QTest::mouseClick(picker.btnInsert, Qt::LeftButton);
        if (dialog.isVisible())
            dialog.reject();
    });
    // The template action opens the picker, and allUsed confirms that its handler ran.
    window->Template1->trigger();
    EXPECT_TRUE(dialogs->allUsed());
    // The merged letter greets the patient by the first name read from the server.
    EXPECT_TRUE(child->wpLetter->document().plainText().contains("Dear " + patient[1] + ","))
        << child->wpLetter->document().plainText().toStdString();
    // Clearing Modified lets the child close without asking to save.
    child->Modified = false;
    // The window is destroyed before the session is reset.
    window.reset();
    ResetSession();
}

// A second build on the same server refuses before it changes anything.
TEST_F(ServerDemo, ABuildOverExistingSchemasIsRefused) {
    // The first build must succeed so its schemas exist.
    ASSERT_EQ(buildDemo(programFolder), 0);
    const QString before = psql(QStringLiteral("SELECT count(*) FROM p_northgate.zvpat"));
    const QString other = root.filePath(QStringLiteral("other"));
    QString error;
    // The second build, into another folder, exits with 1 and names the existing skw_shared
    // schema.
    EXPECT_EQ(buildDemo(other, &error), 1);
    EXPECT_TRUE(error.contains("has the schema skw_shared already")) << error.toStdString();
    // It leaves no DemoData folder behind and the first practice's patients unchanged.
    EXPECT_FALSE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("DemoData"))));
    EXPECT_EQ(psql(QStringLiteral("SELECT count(*) FROM p_northgate.zvpat")), before);
}

} // namespace
