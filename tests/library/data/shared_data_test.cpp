/*
 * Connecting a TcpDataModule to a root data folder must create the shared data dictionary, its
 * tables, users, groups and rights, and the practice list, and these tests check the result by
 * running sqlite queries on the dictionary and table files. The SharedData fixture sets the pause
 * to zero and picks the local server before each ConnectRoot. The failure cases break one of the
 * module's script lists before connecting. They then expect a single warning naming the step, a
 * folder cleaned back to the lock, test and list files, and a clean connection from a second
 * module. SharedDataOnEngine repeats the first-start and rebuild checks on plain files and on an
 * own PostgreSQL server named by the folder's server file.
 */
#include "connection_fixture.h"
#include "library/data/cp_component_string_list.h"
#include "library/data/shared_data_scripts.h"
#include "platform/db/dictionary.h"
#include "platform/db/table.h"
#include "tests/support/engines.h"
#include "tests/support/own_pg_server.h"

#include <QFileInfo>
#include <functional>

namespace {

// Returns a copy with the statement placed after all of the script's own lines, so a case can
// break the last statement of a step rather than its first.
QStringList withExtra(const QStringList& lines, const QString& statement) {
    return QStringList(lines) << statement;
}

} // namespace

class SharedData : public ConnectionTest {
protected:
    // A zero pause keeps the tests from waiting before the root connects, and SetLocalServer must
    // be called before ConnectRoot so the folder's files are used.
    bool connectRoot(TcpDataModule& module, const QString& root) {
        module.RootConnectPauseMs = 0;
        module.SetLocalServer();
        return module.ConnectRoot(root);
    }

    QStringList rootFiles(const QString& root) const {
        // Hidden files are listed too, and sorting lets a failed attempt's leftovers be compared
        // with a fixed list whatever order the directory returns.
        QStringList files = QDir(root).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    }
};

// A root folder whose name holds an apostrophe: it reaches the dictionary as a value.
TEST_F(SharedData, FirstConnectionCreatesTheDictionaryAndThePracticeList) {
    const QString root = path("O'Neil Clinic");
    QDir().mkpath(root);
    // A practice path is seeded first so that the later check can show that making a new list
    // clears it.
    setRegistryValue("Current Practice", QStringLiteral("/somewhere"));
    TcpDataModule module;
    ASSERT_TRUE(connectRoot(module, root));
    // On failure every message shown is printed, joined by '|', so the unexpected one is visible.
    EXPECT_TRUE(messages.empty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(module.tblDBList.active());
    EXPECT_EQ(registryValue("Current Practice"), QString()); // a new list forgets the practice

    // The connection leaves rtest.tst in the root, and it must be empty.
    const QString rtest = QDir(root).filePath(QStringLiteral("rtest.tst"));
    ASSERT_TRUE(QFileInfo::exists(rtest));
    EXPECT_EQ(QFileInfo(rtest).size(), 0);

    const QString add = QDir(root).filePath(QStringLiteral("SharedData.add"));
    EXPECT_EQ(sqlite(add, QStringLiteral("select count(*) from add_properties")), "19");
    // The sqlite helper returns one row per line, so the two path properties come back as root +
    // "/" twice; the apostrophe in the folder name arriving intact shows the value was quoted.
    EXPECT_EQ(sqlite(add, QStringLiteral("select value from add_properties where name in "
                                         "('Default_Table_Path', 'Temp_Table_Path')")),
              root + "/\n" + root + "/");
    EXPECT_EQ(sqlite(add, QStringLiteral("select value from add_properties where name = "
                                         "'Comment'")),
              "Data Dictionary File for JqxClinova");
    // 23 is the same count that TableNames() reports in the script test below.
    EXPECT_EQ(sqlite(add, QStringLiteral("select count(*) from add_tables")), "23");
    EXPECT_EQ(sqlite(add, QStringLiteral("select name from add_groups")), "Jorvane");
    EXPECT_EQ(sqlite(add, QStringLiteral("select name from add_users order by name")),
              "ADSSYS\nHL7User\nSharedDataUser");
    // SharedDataUser is in two groups, and since "DB:Backup" itself holds a colon its row reads
    // "SharedDataUser:DB:Backup".
    EXPECT_EQ(sqlite(add, QStringLiteral("select user || ':' || grp from add_members order by 1")),
              "HL7User:Jorvane\nSharedDataUser:DB:Backup\nSharedDataUser:Jorvane");
    EXPECT_EQ(sqlite(add, QStringLiteral("select count(distinct object) from add_rights where "
                                         "grantee = 'Jorvane' and object <> ''")),
              "24"); // 23 tables and the key procedure
    // Every one of the six rights on ZVGLU is granted, listed here alphabetically.
    EXPECT_EQ(sqlite(add, QStringLiteral("select kind from add_rights where object = 'ZVGLU' "
                                         "order by kind")),
              "ALTER\nDELETE\nDROP\nINSERT\nSELECT\nUPDATE");
    EXPECT_EQ(sqlite(add, QStringLiteral("select name from add_procedures")), "SP_NextPrimaryKey");
    EXPECT_EQ(sqlite(add, QStringLiteral("select value from add_table_properties where tbl = "
                                         "'ZVGLU' and name = 'Table_Primary_Key'")),
              "GL_USER_ID");
    EXPECT_EQ(sqlite(add, QStringLiteral("select value from add_field_properties where tbl = "
                                         "'ZVGLO' and field = 'Max_Login_Attempts' and name = "
                                         "'Field_Default_Value'")),
              "5");
    // With no settings file in the program folder, the dictionary's users get their default
    // passwords.
    const db::Dictionary dictionary(add);
    EXPECT_TRUE(dictionary.checkPassword(QStringLiteral("ADSSYS"), QStringLiteral("qrTallyBoxes")));
    EXPECT_TRUE(dictionary.checkPassword(QStringLiteral("HL7User"), QStringLiteral("gizmotb7")));

    const QString zvglu = QDir(root).filePath(QStringLiteral("zvglu.adt"));
    // Each index row joins the index name with its field list, e.g. "GL_USER_ID:GL_User_ID".
    EXPECT_EQ(sqlite(zvglu, QStringLiteral("select name || ':' || fields from adt_indexes order "
                                           "by 1")),
              "GL_USER_ID:GL_User_ID\nUSER_NAME:User_Name");
    // The list is looked up in the folder rather than joined as a fixed path, because the file on
    // disk is named zvdblist.adt in lower case, as the failure test's listing shows.
    const QString list = sys::findInFolder(root, QStringLiteral("ZVDBList.ADT"));
    ASSERT_FALSE(list.isEmpty());
    // The practice list has exactly four Char columns in position order, and none of them is
    // indexed.
    EXPECT_EQ(sqlite(list, QStringLiteral("select name || ' ' || type || ' ' || size from "
                                          "adt_columns order by position")),
              "DataSet Name Char 35\nData Path Char 128\nGL_Practice_ID Char 38\nUserApiKey "
              "Char 32");
    EXPECT_EQ(sqlite(list, QStringLiteral("select count(*) from adt_indexes")), "0");
    // The dictionary file must also pass SQLite's own integrity check.
    EXPECT_EQ(sqlite(add, QStringLiteral("pragma integrity_check")), "ok");
}

// The passwords come from the settings file beside the program when it has them.
TEST_F(SharedData, PasswordsComeFromTheSettingsFile) {
    QFile settings(path("program/Credentials.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The values use CRLF line endings, and one value holds an apostrophe that must survive
    // quoting into the dictionary statements.
    settings.write("[Credentials]\r\nSharedAdminPassword=it's new\r\nHL7UserPassword=h7\r\n");
    settings.close();
    const QString root = path("root");
    QDir().mkpath(root);
    TcpDataModule module;
    ASSERT_TRUE(connectRoot(module, root));
    const db::Dictionary dictionary(QDir(root).filePath(QStringLiteral("SharedData.add")));
    EXPECT_TRUE(dictionary.checkPassword(QStringLiteral("ADSSYS"), QStringLiteral("it's new")));
    EXPECT_TRUE(dictionary.checkPassword(QStringLiteral("HL7User"), QStringLiteral("h7")));
    // SharedDataUser's password is not in the settings file, so it keeps its default.
    EXPECT_TRUE(
        dictionary.checkPassword(QStringLiteral("SharedDataUser"), QStringLiteral("BoxTurnsKey")));
}

// Each step that fails says which one, removes what the attempt made, and the next start
// creates the dictionary after all.
TEST_F(SharedData, AFailedStepIsReportedAndCleanedUpForTheNextAttempt) {
    // Every warning is the step's text, then this tail, then the received error; a \r separates
    // the two sentences from "Error received: ".
    const QString tail = QStringLiteral(" Please check your settings and try again.\rError "
                                        "received: ");
    // name is used for the trace and as the case's folder name, text is the expected start of the
    // warning, and breakIt spoils one script of the module before it connects.
    struct Case {
        const char* name;
        QString text;
        std::function<void(TcpDataModule&)> breakIt;
    };
    // A call to a procedure that doesn't exist, so executing it fails.
    const QString bad = QStringLiteral("EXECUTE PROCEDURE sp_NoSuchProcedure( 'x' );");
    // The first two cases replace a whole script; the later cases append the failing statement, so
    // their step fails only after its real statements.
    const std::vector<Case> cases{
        {"copying", QStringLiteral("Could not create data."),
         [](TcpDataModule& m) { m.cslShareddataSettings->setItems({QStringLiteral("x")}); }},
        {"database", QStringLiteral("Could not create the Database Dictionary."),
         [](TcpDataModule& m) { m.cslSharedData->setItems({QStringLiteral("CREATE DATABASE;")}); }},
        {"settings", QStringLiteral("Could not update the shared database dictionary settings."),
         [bad](TcpDataModule& m) {
             m.cslShareddataSettings->setItems(withExtra(m.cslShareddataSettings->Items(), bad));
         }},
        {"tables", QStringLiteral("Could not create the shared data tables."),
         [bad](TcpDataModule& m) {
             m.cslSharedDataTables->setItems(withExtra(m.cslSharedDataTables->Items(), bad));
         }},
        {"users", QStringLiteral("Could not setup users in the shared database."),
         [](TcpDataModule& m) {
             // The error quotes the statement: its password must not show.
             m.cslSharedDataUsers->setItems(
                 withExtra(m.cslSharedDataUsers->Items(), QStringLiteral("GRANT 'BoxTurnsKey';")));
         }},
        {"rights", QStringLiteral("Could not setup users rights in the shared database."),
         [bad](TcpDataModule& m) {
             m.cslSharedDataRights->setItems(withExtra(m.cslSharedDataRights->Items(), bad));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QString root = path(QString::fromLatin1(c.name));
        QDir().mkpath(root);
        {
            TcpDataModule module;
            c.breakIt(module);
            ASSERT_TRUE(connectRoot(module, root)); // the practice list still comes
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].type, wid::MsgType::Warning);
            EXPECT_TRUE(messages[0].text.startsWith(c.text + tail))
                << messages[0].text.toStdString();
            EXPECT_GT(messages[0].text.size(), (c.text + tail).size());
            // The users case puts a password in its failing statement, and the warning that quotes
            // the statement must not reveal it.
            EXPECT_FALSE(messages[0].text.contains(QLatin1String("BoxTurnsKey")));
        }
        // Only the lock, the test file and the practice list remain: everything else the failed
        // attempt made is removed.
        EXPECT_EQ(rootFiles(root), QStringList({"SharedData.lck", "rtest.tst", "zvdblist.adt"}));

        // A second module with intact scripts, on the same folder, now creates the dictionary
        // without any message.
        messages.clear();
        TcpDataModule module;
        ASSERT_TRUE(connectRoot(module, root));
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("SharedData.add"))));
    }
}

TEST_F(SharedData, ScriptTextsQuoteValuesAndHoldThePathLines) {
    // Each apostrophe is doubled and the whole value is wrapped in single quotes: O'Neil's becomes
    // 'O''Neil''s'.
    EXPECT_EQ(shared_data::Quoted(QStringLiteral("O'Neil's")), "'O''Neil''s'");
    const QStringList settings = shared_data::SettingsScript();
    EXPECT_EQ(settings.size(), 20 * 7);
    // The line constants are one-based and point below the property's name line, so index Line - 2
    // is the zero-based position of the name line.
    EXPECT_EQ(settings[shared_data::DefaultTablePathLine - 2], "  'Default_Table_Path',");
    EXPECT_EQ(settings[shared_data::TempTablePathLine - 2], "  'Temp_Table_Path',");
    EXPECT_EQ(shared_data::TableNames().size(), 23);
}

// --- a root folder on either engine: Remote mode takes the server of the folder's connection
// file, and without one the folder's files as always.

class SharedDataOnEngine : public SharedData, public ::testing::WithParamInterface<Engine> {
protected:
    // The Local engine gets only the root folder; the Server engine also starts its own server and
    // writes the folder's server file, so a remote connection reaches that server.
    void SetUp() override {
        SharedData::SetUp();
        root = path("root");
        QDir().mkpath(root);
        if (GetParam() == Engine::Local)
            return;
        // Connections without a user take libpq's defaults: the server's superuser.
        server = std::make_unique<OwnPgServer>();
        qputenv("PGUSER", server->superuser().toUtf8());
        qputenv("PGPASSWORD", server->superPassword().toUtf8());
        db::writeServerFile(root, server->address());
    }
    // True only for the Server parameter, since only that branch of SetUp creates the server.
    bool remote() const { return server != nullptr; }
    // Same as connectRoot but with SetRemoteServer, so the folder's server file decides the
    // engine.
    bool connectRemote(TcpDataModule& module) {
        module.RootConnectPauseMs = 0;
        module.SetRemoteServer();
        return module.ConnectRoot(root);
    }
    // The shared dictionary as its administrator, through the engine the folder names.
    void expectDictionary() {
        db::Connection dictionary;
        dictionary.setPath(QDir(root).filePath(QStringLiteral("SharedData.add")));
        dictionary.setUserName(QStringLiteral("ADSSYS"));
        dictionary.setPassword(QStringLiteral("qrTallyBoxes"));
        // A fatal assertion here returns only from this helper, and the calling test goes on.
        ASSERT_NO_THROW(dictionary.connect());
        // The connection must go remote exactly when the folder names a server.
        EXPECT_EQ(dictionary.remote(), remote());
        ASSERT_TRUE(dictionary.isDictionary());
        EXPECT_TRUE(dictionary.dictionary()->hasUser(QStringLiteral("SharedDataUser")));
        EXPECT_TRUE(dictionary.hasTable(QStringLiteral("ZVGLU")));
    }
    // The rows of a statement as the server's superuser, one line each.
    QString onServer(const QString& sql) const {
        // Only the first column of each row is read.
        const db::PgResult r = server->super().exec(sql);
        QStringList rows;
        for (int i = 0; i < r.rows(); ++i)
            rows << r.value(i, 0).toString();
        return rows.join(QLatin1Char('\n'));
    }

    QString root;
    std::unique_ptr<OwnPgServer> server;
};

TEST_P(SharedDataOnEngine, TheFirstStartMakesTheSharedDataAndAnUnfinishedOneIsMadeAgain) {
    {
        TcpDataModule module;
        ASSERT_TRUE(connectRemote(module));
        EXPECT_TRUE(messages.empty()) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(module.AdsConnectionRoot.remote(), remote());
        EXPECT_TRUE(module.tblDBList.active());
        EXPECT_EQ(module.tblDBList.fieldCount(), 4);
    }
    expectDictionary();
    const QStringList tableFiles =
        QDir(root).entryList({QStringLiteral("*.adt"), QStringLiteral("*.add")}, QDir::Files);
    // On a server the folder holds no table or dictionary files; the list lives in the skw_shared
    // schema, and the dictionary's users and groups become lower-case roles prefixed skw_shared_.
    // The underscores in the LIKE pattern are escaped because an unescaped _ matches any
    // character.
    if (remote()) {
        EXPECT_TRUE(tableFiles.isEmpty()) << tableFiles.join(' ').toStdString();
        EXPECT_EQ(onServer(QStringLiteral("SELECT count(*) FROM skw_shared.zvdblist")), "0");
        EXPECT_EQ(
            onServer(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolname LIKE "
                                    "'skw\\_shared\\_%' ORDER BY 1")),
            "skw_shared_adssys\nskw_shared_db:backup\nskw_shared_hl7user\nskw_shared_jorvane\n"
            "skw_shared_shareddatauser");
    } else {
        EXPECT_TRUE(tableFiles.contains(QStringLiteral("SharedData.add")));
    }

    // A workstation killed while it made the shared data leaves its mark: the next start
    // removes what is there and makes it again, the practice list and its rows kept.
    {
        // A row is added to the practice list so that the rebuild can be shown to keep it.
        db::Connection c;
        c.setPath(root);
        db::Table list(&c);
        list.setTableName(QStringLiteral("ZVDBList.ADT"));
        list.open();
        list.append();
        list.fieldByName("DataSet Name").setAsString(QStringLiteral("Kept"));
        list.post();
    }
    // An empty SharedData.new is the mark an unfinished creation leaves.
    QFile mark(QDir(root).filePath(QStringLiteral("SharedData.new")));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    {
        TcpDataModule module;
        ASSERT_TRUE(connectRemote(module));
        EXPECT_TRUE(messages.empty()) << texts().join(QLatin1Char('|')).toStdString();
        // The one row added before the rebuild is still the only row in the list.
        EXPECT_EQ(module.tblDBList.recordCount(), 1);
    }
    EXPECT_FALSE(mark.exists());
    expectDictionary();
}

// engineName gives each instance a readable name, one for Local and one for Server.
INSTANTIATE_TEST_SUITE_P(Engines, SharedDataOnEngine,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);
