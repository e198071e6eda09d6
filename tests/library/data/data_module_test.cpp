/*
 * Checks TcpDataModule inside the ConnectionTest sandbox. It covers connecting to a root data
 * folder, including the "data not found" dialog with its Retry, Cancel and Change choices, and the
 * lastcon.cfg connection file and settings. It covers opening a practice directly or through its
 * dictionary, matching the current path against the practice list, and getting a user code from a
 * dictionary account. Dialogs are answered by queued handlers and messages by the fixture's
 * `answer`. `connectRoot` sets up a connected module and clears the messages so each test sees
 * only its own.
 */
#include "connection_fixture.h"
#include "library/controls/cp_button.h"
#include "library/data/browse_db_list.h"
#include "library/data/cp_registry.h"
#include "library/data/data_not_found.h"
#include "library/util/built_in_settings.h"
#include "platform/db/dictionary.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// A practice folder with the transactions table (and, when asked, a dictionary).
void makePractice(const QString& folder, bool dictionary = false) {
    // Creates the folder and a one-column transactions table. The dictionary is added only when
    // asked for.
    QDir().mkpath(folder);
    db::Connection c;
    c.setPath(folder);
    db::Table t(&c);
    t.setTableName(QStringLiteral("ZVTRN"));
    t.createFieldDefs() = {{QStringLiteral("Chart Number"), db::FieldType::Char, 8}};
    t.createTable();
    if (!dictionary)
        return;
    // The security account opens the practice until its users have accounts of their own.
    const QString path = QDir(folder).filePath(QStringLiteral("zvddf.add"));
    // The dictionary is created with the built-in fallback password and then given the Secure
    // user.
    db::Dictionary::create(path, BuiltInValue(BuiltInSecret::FallbackAdminPassword));
    db::Dictionary(path).createUser(QStringLiteral("Secure"), QStringLiteral("pinwheel"));
}

} // namespace

class DataModule : public ConnectionTest {
protected:
    void fillPracticeList(TcpDataModule& module, const QList<QPair<QString, QString>>& rows) {
        // Closing and reopening the list starts appends from a freshly opened table.
        module.tblDBList.close();
        module.tblDBList.Open();
        for (const auto& [name, folder] : rows) {
            module.tblDBList.append();
            module.tblDBList.fieldByName("DataSet Name").setAsString(name);
            module.tblDBList.fieldByName("Data Path").setAsString(folder);
            module.tblDBList.post();
        }
    }

    // A module connected to a fresh root folder (dictionary and list created).
    void connectRoot(TcpDataModule& module, const QString& root) {
        QDir().mkpath(root);
        // A pause of 0 keeps the connect from waiting. The messages from setting up the root are
        // cleared so tests see only their own.
        module.RootConnectPauseMs = 0;
        module.SetLocalServer();
        ASSERT_TRUE(module.ConnectRoot(root));
        messages.clear();
    }
};

TEST_F(DataModule, NoRightsShowsBothMessagesAndRetryTriesTheSameFolder) {
    const QString root = path("root");
    // A folder in the place of the probe file stops it from being created, which reads as having
    // no rights.
    QDir(root).mkpath(QStringLiteral("rtest.tst")); // a folder: the probe file cannot be made
    TcpDataModule module;
    module.RootConnectPauseMs = 0;
    QString details;
    QString mainText;
    dialogs.then([&](QDialog& dialog) {
        auto& d = static_cast<TFormDataNotFound&>(dialog);
        details = d.Memo->toPlainText();
        mainText = d.lblMain->text();
        EXPECT_EQ(dialog.windowTitle(), "Data files not found");
        EXPECT_FALSE(d.DetailsShown());
        clickButton(dialog, "btnDetails");
        EXPECT_TRUE(d.DetailsShown());
        EXPECT_EQ(d.btnDetails->text(), "&Details <<");
        // Removing the blocking folder before pressing Retry lets the second attempt on the same
        // root succeed.
        QDir(root).rmdir(QStringLiteral("rtest.tst"));
        clickButton(dialog, "btnRetry");
    });
    EXPECT_TRUE(module.ConnectRoot(root));
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_EQ(dialogs.unexpected(), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].text, "You do not have rights to this data path.");
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
    // The short message goes to the message box, and the details name the folder.
    EXPECT_EQ(details, "You do not have rights to " + root + ".");
    EXPECT_EQ(mainText, TcpDataModule::DataNotFoundText);
    EXPECT_FALSE(module.RootConnectFailed);
}

TEST_F(DataModule, CancelGivesUpAndChangeDataAsksForAnotherRoot) {
    const QString missing = path("missing");
    {
        TcpDataModule module;
        // Cancel gives up: `ConnectRoot` returns false, records the failure and leaves the root
        // connection closed.
        dialogs.then([](QDialog& dialog) { clickButton(dialog, "btnCancel"); });
        EXPECT_FALSE(module.ConnectRoot(missing));
        EXPECT_TRUE(module.RootConnectFailed);
        EXPECT_FALSE(module.AdsConnectionRoot.connected());
    }
    const QString other = path("other");
    QDir().mkpath(other);
    setRegistryValue("Current Practice", QStringLiteral("/old"));
    TcpDataModule module;
    module.RootConnectPauseMs = 0;
    QString initial;
    dialogs.then([](QDialog& dialog) { clickButton(dialog, "btnChange"); });
    // After Change, the browse dialog opens on the failed path, and a folder holding no list is
    // picked.
    dialogs.then([&](QDialog& dialog) {
        auto& browse = static_cast<TFormDBBrowse&>(dialog);
        initial = browse.GetPath();
        browse.SetPath(other);
        clickButton(dialog, "btnOK"); // an existing folder without a list: the question, Yes
    });
    // Yes answers the question about using a folder without a practice list.
    answer = QMessageBox::Yes;
    EXPECT_TRUE(module.ConnectRoot(missing));
    EXPECT_EQ(initial, missing);
    // The new root is remembered, the old current practice is cleared and the shared dictionary is
    // created in it.
    EXPECT_EQ(sys::fromOutsidePath(registryValue("Root Data Path")), other);
    EXPECT_EQ(registryValue("Current Practice"), QString());
    EXPECT_EQ(QDir(module.AdsConnectionRoot.path()).absolutePath(), other);
    EXPECT_TRUE(QFileInfo::exists(QDir(other).filePath(QStringLiteral("SharedData.add"))));
}

// A practice list that is there but cannot be opened is reported, never replaced.
TEST_F(DataModule, AnUnreadablePracticeListIsNotReplaced) {
    const QString root = path("root");
    QDir().mkpath(root);
    QFile list(QDir(root).filePath(QStringLiteral("ZVDBLIST.ADT")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("not a table");
    list.close();
    TcpDataModule module;
    module.RootConnectPauseMs = 0;
    QString details;
    dialogs.then([&](QDialog& dialog) {
        details = static_cast<TFormDataNotFound&>(dialog).Memo->toPlainText();
        // Closing the dialog counts as Cancel.
        dialog.close(); // closing the window is Cancel
    });
    EXPECT_FALSE(module.ConnectRoot(root));
    // Either error code in the details is accepted, and the file's bytes must be unchanged
    // afterwards.
    EXPECT_TRUE(details.contains(QLatin1String("7041")) || details.contains(QLatin1String("7074")))
        << details.toStdString();
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), "not a table");
}

TEST_F(DataModule, LastConnectionFileAndSettings) {
    TcpDataModule module;
    EXPECT_EQ(module.GetLastConnectionType(), QString());
    // With no file, PhoneHome is ON, Performance is OFF and Mobile7 is ON. An unknown key, and the
    // lowercase "phonehome", both read back empty.
    EXPECT_EQ(module.PhoneHome, "ON");
    EXPECT_EQ(module.Performance, "OFF");
    EXPECT_EQ(module.ReadSetting(QStringLiteral("Mobile7")), "ON");
    EXPECT_EQ(module.ReadSetting(QStringLiteral("Mobile8")), QString());
    EXPECT_EQ(module.ReadSetting(QStringLiteral("phonehome")), QString());
    EXPECT_EQ(module.RootConnectPauseMs, 0); // no server to settle: no idle wait at start-up

    const auto writeFile = [&](const QByteArray& text) {
        // Written in lowercase while other tests look for LastCon.cfg, so the name is matched
        // whatever its case.
        QFile file(path("program/lastcon.cfg")); // found whatever its case
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    writeFile("[Connection]\r\nType=Remote\r\n[Settings]\r\nPerformance=on\r\nMobile3=off\r\n"
              "RootConnectPauseMs=250\r\n");
    TcpDataModule second;
    EXPECT_EQ(second.GetLastConnectionType(), "Remote");
    // Values are read in uppercase: "on" becomes "ON" and "off" becomes "OFF".
    EXPECT_EQ(second.Performance, "ON");
    EXPECT_EQ(second.ReadSetting(QStringLiteral("Mobile3")), "OFF");
    EXPECT_EQ(second.RootConnectPauseMs, 250);

    // A negative, a non-numeric and a too-large pause all fall back to 0.
    for (const QByteArray bad : {"-5", "ten", "999999"}) {
        writeFile("[Settings]\r\nRootConnectPauseMs=" + bad + "\r\n");
        EXPECT_EQ(TcpDataModule().RootConnectPauseMs, 0) << bad.constData();
    }
}

TEST_F(DataModule, ARememberedPracticeWritesItsConnectionType) {
    const QString practice = path("practice");
    makePractice(practice);
    TcpDataModule module;
    module.SetLocalServer();
    // Without remembering, the practice connects but no connection file is written.
    module.ChangePractice(practice, false);
    EXPECT_TRUE(module.AdsConnection.connected());
    EXPECT_FALSE(QFileInfo::exists(path("program/LastCon.cfg"))); // not remembered

    module.SetRemoteServer();
    module.ChangePractice(practice, true);
    EXPECT_EQ(registryValue("Current Practice"), practice);
    EXPECT_EQ(module.GetLastConnectionType(), "Remote");
    EXPECT_FALSE(module.WriteConnType);
    QFile file(path("program/LastCon.cfg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Remembering writes the current practice and a file holding only the Connection section. It
    // also clears `WriteConnType`.
    EXPECT_EQ(file.readAll(), "[Connection]\r\nType=Remote\r\n");
}

TEST_F(DataModule, ServerTypeOutOfRangeIsReported) {
    TcpDataModule module;
    module.SetLocalServer();
    EXPECT_EQ(module.ConnectionServerType(), db::Connection::ServerType::Local);
    EXPECT_TRUE(messages.empty());
    module.ServerType = 7;
    module.ApplyServerType();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Server type has not been specified");
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
}

TEST_F(DataModule, APracticeWithADictionaryIsOpenedThroughIt) {
    const QString plain = path("plain");
    const QString withDictionary = path("dict");
    makePractice(plain);
    makePractice(withDictionary, true);
    setRegistryValue("Current Practice", withDictionary);
    TcpDataModule module;
    module.SetLocalServer();

    module.ChangePractice(plain, false);
    EXPECT_FALSE(module.AdsConnection.isDictionary());
    EXPECT_EQ(module.AdsConnection.connectionType(), "Local");
    // The current path follows the actual connection, not the remembered practice.
    EXPECT_EQ(module.GetCurrentPath(), plain); // connected elsewhere than remembered

    // A folder with a dictionary is opened through its zvddf.add file. The trailing slash is
    // dropped from the current path.
    module.ChangePractice(withDictionary + "/", false);
    EXPECT_TRUE(module.AdsConnection.isDictionary());
    EXPECT_TRUE(module.AdsConnection.path().endsWith(QLatin1String("/zvddf.add")));
    EXPECT_EQ(module.GetCurrentPath(), withDictionary);

    // A connect path naming the dictionary in another case is not named twice.
    module.ChangePractice(withDictionary + "/ZVDDF.ADD", false);
    EXPECT_TRUE(module.AdsConnection.isDictionary());
    EXPECT_EQ(module.GetCurrentPath(), withDictionary);
}

TEST_F(DataModule, DataSetNameMatchesThePathIgnoringCaseAndOneSeparator) {
    TcpDataModule module;
    connectRoot(module, path("root"));
    fillPracticeList(
        module, {{"First", "/data/one"}, {"Second", "\\DATA\\Two\\"}, {"Third", "/data/three//"}});
    struct Case {
        const char* current;
        const char* name;
    };
    // Paths match ignoring case, the kind of separator and one trailing separator. "/data/three//"
    // has two separators and does not match. A path missing from the list gives the removal
    // message.
    for (const Case& c :
         {Case{"/data/one", "First"}, Case{"/data/two", "Second"}, Case{"/Data/Two\\", "Second"},
          Case{"/data/three", "Data Set Name has been removed."},
          Case{"/data/four", "Data Set Name has been removed."}}) {
        setRegistryValue("Current Practice", QString::fromLatin1(c.current));
        EXPECT_EQ(module.GetDataSetName(), QString::fromLatin1(c.name)) << c.current;
    }
    module.tblDBList.close();
    setRegistryValue("Current Practice", QStringLiteral("/data/two"));
    // With the list closed, `GetDataSetName` opens it itself and leaves the list on the matching
    // row.
    EXPECT_EQ(module.GetDataSetName(), "Second"); // opens the list itself
    EXPECT_EQ(module.tblDBList.fieldByName("DataSet Name").asString(), "Second");
}

TEST_F(DataModule, UserCodeFromTheDictionaryAccount) {
    TcpDataModule module;
    const QString four = TcpDataModule::UserAccountSuffix;
    const QString three = TcpDataModule::SecondAccountSuffix;
    ASSERT_EQ(four.size(), 4);
    ASSERT_EQ(three.size(), 3);
    struct Case {
        QString account;
        QString code;
    };
    // The 4-character or 3-character suffix is removed in either case, and surrounding spaces are
    // trimmed. ADSSYS and Startup come back whole, and an account with neither suffix, or an empty
    // one, gives an empty code.
    for (const Case& c :
         {Case{"JANE" + four, "JANE"}, Case{"jane" + four.toLower(), "jane"},
          Case{"BOB" + three, "BOB"}, Case{" BOB" + three + " ", "BOB"}, Case{"ADSSYS", "ADSSYS"},
          Case{"Startup", "Startup"}, Case{"JANE", QString()}, Case{QString(), QString()}}) {
        module.AdsConnection.setUserName(c.account);
        EXPECT_EQ(module.GetUserCode(), c.code) << c.account.toStdString();
    }
}

TEST_F(DataModule, JoinDataPathUsesTheDictionaryFolder) {
    struct Case {
        const char* folder;
        const char* file;
        const char* joined;
    };
    // A trailing dictionary file name is dropped from the folder, and backslashes become slashes.
    // A leading separator in the file is not doubled, and a lone backslash leaves the folder with
    // its trailing slash.
    for (const Case& c : {Case{"/p/one", "zvpwd.adt", "/p/one/zvpwd.adt"},
                          Case{"/p/one/", "\\zvpwd.adt", "/p/one/zvpwd.adt"},
                          Case{"\\p\\one\\zvddf.add", "zvpwd.adt", "/p/one/zvpwd.adt"},
                          Case{"/p/one/ZVDDF.ADD", "\\", "/p/one/"}})
        EXPECT_EQ(
            TcpDataModule::JoinDataPath(QString::fromLatin1(c.folder), QString::fromLatin1(c.file)),
            QString::fromLatin1(c.joined));
}
