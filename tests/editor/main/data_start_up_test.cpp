/*
 * Drives the main window's start-up and its Change Practice path against practice folders built on
 * disk. It checks which practice opens, how the server type is chosen, when the data functions
 * turn off, and what login and exit leave behind. Each test first shapes the data root, the
 * practice folders and the remembered practice through the fixture. It then builds the window with
 * makeWindow, sometimes with command-line arguments, and inspects the window's fields, the shared
 * main data module and the recorded messages. Dialog answers are queued beforehand with
 * dialogs->then and taken in order, and message boxes are recorded in messages and answered with
 * the value held in answer. The StartUpLogin tests use a practice with users and cover silent
 * login, the login window, override mode and the idle lock.
 */
#include "data_start_up_fixture.h"
#include "editor/login/login_session.h"
#include "editor/main/form_open_database.h"
#include "editor/main/main_status_bar.h"
#include "library/data/logged_in_users.h"
#include "library/data/skw_main_data.h"
#include "library/util/built_in_settings.h"
#include "platform/db/dictionary.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/security_practice.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The exact notice shown when no usable practice is found. Several tests compare against it, so
// its double spaces must match the window's text character for character.
const QString DataFilesNotFound =
    QStringLiteral("Data Files not found.  Data Capabilities of Scrivora will not function.");

// A document window that refuses to close.
class StubbornDocument : public QWidget {
protected:
    // Ignoring the close event keeps the sub-window open, so closing all documents fails and
    // Change Practice stops before its dialog appears.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

TEST_F(DataStartUp, TheRememberedPracticeStartsWithItsNameAndOptions) {
    // Two practices are listed, but only the first gets options (the true argument) and is
    // remembered, so the window must open it without asking anything.
    makeRoot({{"First Practice", one}, {"Second Practice", two}});
    makePractice(one, true);
    makePractice(two);
    remember(one);
    auto window = makeWindow();
    window->show();
    // A remembered, complete practice starts with no message at all; on failure, the joined texts
    // show any stray messages.
    EXPECT_TRUE(messages.empty()) << texts().join('|').toStdString();
    EXPECT_EQ(window->windowTitle(), "Scrivora - First Practice");
    EXPECT_EQ(window->PracticeName, "First Practice");
    EXPECT_EQ(window->DataPath, one);
    EXPECT_TRUE(window->DataAvailable);
    // AutoLogOff, its 15 minutes and Enter-for-next-field come from the options the first practice
    // was made with.
    EXPECT_TRUE(window->AutoLogOff);
    EXPECT_EQ(window->LogOffMinutes, 15);
    EXPECT_TRUE(window->UseEnterForNextField);
    EXPECT_TRUE(window->timerAutoLogOff->isActive());
    EXPECT_TRUE(window->mniChangePractice->isVisible());
    EXPECT_TRUE(window->mniChangePractice->isEnabled());

    // The shared data module exists after creation, and it is local because there are no arguments
    // and no LastCon.cfg.
    TformSkwMainData* data = formSkwMainData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ServerType, TcpDataModule::stLocal);
    EXPECT_TRUE(data->tblLoggedIn.active());
    // After start-up these three files must exist in the data root itself, beside the practice
    // folders rather than inside one.
    const QString dataRoot = root.filePath(QStringLiteral("data"));
    for (const char* file : {"SharedData.add", "zvusr.adt", "rtest.tst"})
        EXPECT_TRUE(QFileInfo::exists(QDir(dataRoot).filePath(QString::fromLatin1(file)))) << file;
    EXPECT_FALSE(window->pnlUser->isVisible()); // nobody logged in

    auto* status = window->findChild<MainStatusBar*>(QStringLiteral("StatusBar"));
    // A double click puts the connection type and path in the caption: here (Local) and the first
    // practice's folder.
    QTest::mouseDClick(status, Qt::LeftButton);
    EXPECT_EQ(status->caption(), "(Local) Path: " + one);
}

TEST_F(DataStartUp, TheServerTypeFollowsTheCommandLineOrTheLastConnection) {
    makeRoot();
    // Each case holds the arguments, the Type to write into LastCon.cfg (null means no file) and
    // the server type the data module must end with.
    struct Case {
        QStringList arguments;
        const char* lastCon;
        int serverType;
    };
    // As traced by the cases: with no arguments the file decides, and a missing file means local.
    // A document argument alone gives local even when the file says Remote. A path followed by CS
    // as the last argument gives remote, with or without a user and password between them.
    const QList<Case> cases{
        {{}, nullptr, TcpDataModule::stLocal},
        {{}, "Remote", TcpDataModule::stRemote},
        {{}, "Local", TcpDataModule::stLocal},
        {{"doc.skd"}, "Remote", TcpDataModule::stLocal},
        {{"doc.skd", one, "JS", "pw", "CS"}, nullptr, TcpDataModule::stRemote},
        {{"doc.skd", one, "CS"}, nullptr, TcpDataModule::stRemote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The file is removed first so that a Type from the previous case cannot carry over into
        // this one.
        QFile::remove(QDir(programFolder).filePath(QStringLiteral("LastCon.cfg")));
        if (c.lastCon)
            placeFile(QStringLiteral("LastCon.cfg"),
                      QByteArray("[Connection]\r\nType=") + c.lastCon + "\r\n");
        // Each case builds a fresh window, and the previous one is released when window leaves
        // scope at the end of the iteration.
        auto window = makeWindow(c.arguments);
        ASSERT_NE(formSkwMainData(), nullptr);
        EXPECT_EQ(formSkwMainData()->ServerType, c.serverType);
    }
}

TEST_F(DataStartUp, CommandLineUserAndClientServerWithoutLogin) {
    makeRoot({{"First Practice", one}});
    makePractice(one);
    {
        // Arguments are document (empty), data path, user code and password. The eleven-character
        // code is cut to the ten characters the user panel holds, losing its last letter.
        auto window = makeWindow({"", one, "JSMITHERSON", "secret"});
        EXPECT_EQ(window->windowTitle(), "Scrivora - First Practice");
        EXPECT_EQ(window->UserCode, "JSMITHERSO"); // the panel's ten characters
        EXPECT_EQ(window->pnlUser->text(), "JSMITHERSO");
        // With a user code given, the logged-in table is open after start-up.
        EXPECT_TRUE(formSkwMainData()->tblLoggedIn.active());
    }
    // CS in the user position gives data without any login: the logged-in table stays closed and
    // no user code is set.
    auto window = makeWindow({"", one, "CS"});
    EXPECT_TRUE(window->DataAvailable);
    EXPECT_FALSE(formSkwMainData()->tblLoggedIn.active());
    EXPECT_TRUE(window->UserCode.isEmpty());
}

TEST_F(DataStartUp, WithoutAPracticeTheDataFunctionsAreOff) {
    // Each case leaves the window with no usable practice: no practice list at all, a list with
    // nothing remembered, a remembered folder with no transactions table, or a path argument
    // naming such a folder.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QStringList arguments;
    };
    const QList<Case> cases{
        {"no practice list", [] {}, {}},
        {"nothing remembered",
         [this] {
             makeRoot({{"First Practice", one}});
         },
         {}},
        {"no transactions table",
         [this] {
             makeRoot({{"First Practice", one}});
             QDir().mkpath(one);
             remember(one);
         },
         {}},
        // An existing folder that cannot be connected: off, not on without data.
        {"argument without transactions table",
         [this] {
             makeRoot({{"First Practice", one}});
             QDir().mkpath(one);
         },
         {"", one}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data root is wiped and rebuilt, and the remembered practice is cleared, so each case
        // sees only what its prepare step adds.
        QDir(root.filePath(QStringLiteral("data"))).removeRecursively();
        RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path",
                       root.filePath(QStringLiteral("data")));
        remember(QString());
        QDir().mkpath(root.filePath(QStringLiteral("data")));
        c.prepare();
        // Messages from earlier cases are dropped, so exactly one, the data-files notice, is
        // counted for this case.
        messages.clear();
        auto window = makeWindow(c.arguments);
        window->show();
        ASSERT_EQ(messages.size(), 1u) << texts().join('|').toStdString();
        EXPECT_EQ(messages[0].text, DataFilesNotFound);
        EXPECT_FALSE(window->DataAvailable);
        // With no practice, the data path falls back to the program folder and the title loses the
        // practice name.
        EXPECT_EQ(window->DataPath, programFolder);
        EXPECT_EQ(window->windowTitle(), "Scrivora");
        // Change Practice is hidden here, unlike after a failed change in ChangingPractice, where
        // it stays visible.
        EXPECT_FALSE(window->mniChangePractice->isVisible());
    }
}

TEST_F(DataStartUp, AMissingArgumentFolderAsksForAnotherPractice) {
    makeRoot({{"First Practice", one}, {"Second Practice", two}});
    makePractice(one);
    makePractice(two);
    // A path under the data root that is never created, passed as the data argument.
    const QString missing = root.filePath(QStringLiteral("data/missing"));
    {
        // At start-up, with the main window not shown yet, the dialog opens centred.
        QPoint centre, screenCentre;
        // The practice dialog's answer records its own centre and the screen's centre, then picks
        // the second practice and confirms.
        dialogs->then([&](QDialog& dialog) {
            centre = dialog.frameGeometry().center();
            screenCentre = dialog.screen()->availableGeometry().center();
            dialog.findChild<QListWidget*>(QStringLiteral("lbDataSets"))->setCurrentRow(1);
            clickButton(dialog, "btnOK");
        });
        auto window = makeWindow({"", missing});
        // Centred means within two pixels of the available screen centre, measured as Manhattan
        // distance to allow for rounding.
        EXPECT_LE((centre - screenCentre).manhattanLength(), 2);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].text, "Data Path not found.  Please choose another practice.");
        // Only one message appears: choosing a practice that exists ends the search without the
        // data-files notice.
        EXPECT_EQ(messages.size(), 1u) << "the chosen practice is kept";
        EXPECT_EQ(window->DataPath, two);
        EXPECT_TRUE(window->DataAvailable);
        EXPECT_EQ(window->windowTitle(), "Scrivora - Second Practice");
        // The data module's connection follows the chosen practice, not the missing argument.
        EXPECT_EQ(formSkwMainData()->AdsConnection.path(), two);
    }
    messages.clear();
    cancel(); // no practice: the data functions are off
    auto window = makeWindow({"", missing});
    // Cancelling gives both messages in this order: first the request to pick another practice,
    // then the data-files notice.
    EXPECT_EQ(texts(), QStringList({"Data Path not found.  Please choose another practice.",
                                    DataFilesNotFound}));
    EXPECT_FALSE(window->DataAvailable);
    // allUsed confirms that every dialog answer queued in this test was consumed.
    EXPECT_TRUE(dialogs->allUsed());
}

TEST_F(DataStartUp, APracticeWithADictionaryEndsInASeparator) {
    makeRoot({{"First Practice", one}});
    makePractice(one);
    // A data dictionary file in the practice folder makes the connection a dictionary connection.
    const QString dictionary = QDir(one).filePath(QStringLiteral("zvddf.add"));
    // The dictionary is created with the built-in fallback administrator password and then given
    // one user.
    db::Dictionary::create(dictionary, BuiltInValue(BuiltInSecret::FallbackAdminPassword));
    db::Dictionary(dictionary).createUser(QStringLiteral("Secure"), QStringLiteral("pinwheel"));
    remember(one);
    auto window = makeWindow();
    // With a dictionary, the data path ends in a separator (one + "/"), whereas the plain folder
    // in the first test has none.
    EXPECT_EQ(window->DataPath, one + "/");
    EXPECT_TRUE(formSkwMainData()->AdsConnection.isDictionary());
    EXPECT_EQ(window->PracticeName, "First Practice");
}

TEST_F(DataStartUp, AnUnusableLoggedInTableStopsTheCreationWith5033) {
    const QString dataRoot = makeRoot({{"First Practice", one}});
    makePractice(one);
    remember(one);
    // The root's logged-in table, named here in upper case.
    QFile bad(QDir(dataRoot).filePath(QStringLiteral("ZVUSR.ADT")));
    // The check at the end expects the damaged file to read exactly "damaged", so this content
    // must stay untouched.
    damage(bad.fileName());
    auto window = makeWindow();
    // Exactly one error message reports the unusable table, and it must contain the code 5033.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("5033"))) << messages[0].text.toStdString();
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "damaged"); // reported, never replaced
}

TEST_F(DataStartUp, ChangingPractice) {
    // A listed practice whose folder exists but holds no practice data.
    const QString incomplete = root.filePath(QStringLiteral("data/Empty"));
    makeRoot({{"First Practice", one}, {"Second Practice", two}, {"Empty", incomplete}});
    makePractice(one);
    // Only the second practice has options, so switching to it turns AutoLogOff on.
    makePractice(two, true);
    QDir().mkpath(incomplete);
    remember(one);
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(window->mniChangePractice->isEnabled());

    // The dialog lists every practice with the first selected; Cancel changes nothing.
    QStringList listed;
    int selected = -1;
    dialogs->then([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Select Practice");
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lbDataSets"));
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        selected = list->currentRow();
        // A click below the names keeps the choice.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(5, list->viewport()->height() - 3));
        EXPECT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->currentRow(), selected);
        clickButton(dialog, "btnCancel");
    });
    // The dialog runs inside trigger, and the queued callback answers it before trigger returns,
    // so the results can be checked straight after.
    window->mniChangePractice->trigger();
    EXPECT_EQ(listed, QStringList({"First Practice", "Second Practice", "Empty"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(window->DataPath, one);

    // choose presets the practice dialog to pick row 1, the second practice.
    choose(1);
    window->mniChangePractice->trigger();
    EXPECT_EQ(window->windowTitle(), "Scrivora - Second Practice");
    EXPECT_EQ(window->DataPath, two);
    EXPECT_EQ(formSkwMainData()->AdsConnection.path(), two);
    EXPECT_TRUE(formSkwMainData()->AdsConnection.connected());
    EXPECT_TRUE(window->AutoLogOff);

    // A folder without practice data, accepted: the data functions go.
    answer = QMessageBox::Ok;
    choose(2);
    window->mniChangePractice->trigger();
    // The warning uses a carriage return as its line break and must match exactly, including its
    // spelling.
    EXPECT_EQ(messages.back().text, "These data files do not exist.  If you continue\rdata "
                                    "capabilites of Scrivora will be disabled.");
    EXPECT_EQ(window->windowTitle(), "Scrivora");
    EXPECT_FALSE(window->DataAvailable);
    EXPECT_FALSE(window->MergeandPrint1->isVisible());
    EXPECT_FALSE(window->wpSbWizard->isEnabled());
    // AutoLogOff goes off together with the data.
    EXPECT_FALSE(window->AutoLogOff);

    // Change Practice stays, and a complete practice brings the data functions back.
    EXPECT_TRUE(window->mniChangePractice->isVisible());
    // Switching back to the first practice restores the data-dependent entries and the practice
    // name in the title.
    choose(0);
    window->mniChangePractice->trigger();
    EXPECT_TRUE(window->DataAvailable);
    EXPECT_TRUE(window->MergeandPrint1->isVisible());
    EXPECT_TRUE(window->mniInsertField->isVisible());
    EXPECT_TRUE(window->mniChangePractice->isVisible());
    EXPECT_EQ(window->windowTitle(), "Scrivora - First Practice");

    // A document that refuses to close stops the change before the dialog.
    window->MdiArea()->addSubWindow(new StubbornDocument)->show();
    // Answered plus unexpected counts every dialog seen, so an unchanged sum proves no practice
    // dialog opened.
    const int before = dialogs->answered() + dialogs->unexpected();
    window->mniChangePractice->trigger();
    EXPECT_EQ(dialogs->answered() + dialogs->unexpected(), before);
    EXPECT_TRUE(dialogs->allUsed());
}

TEST_F(DataStartUp, ExitRemovesTheLoggedInEntry) {
    makeRoot({{"First Practice", one}});
    makePractice(one);
    remember(one);
    auto window = makeWindow();
    window->show();
    // A reference to the data module's logged-in table, which the exit must update.
    TcpTable& loggedIn = formSkwMainData()->tblLoggedIn;
    // What a login leaves: the user's entry and the refresh timer.
    window->ShowUserPanel(QStringLiteral("JS"));
    // Two entries are written, so the exit must remove only the entry of the user shown in the
    // panel.
    UpdateLoggedInUser(QStringLiteral("JS"), QStringLiteral("Scrivora"), loggedIn);
    UpdateLoggedInUser(QStringLiteral("ANN"), QStringLiteral("Scrivora"), loggedIn);
    window->timUpdateUser->start();
    window->close();
    // Resetting destroys the window, so everything done at close and destruction has run before
    // the table is read.
    window.reset();

    // A separate connection on the data root reads zvusr as stored, independently of the window's
    // module.
    db::Connection connection;
    connection.setPath(root.filePath(QStringLiteral("data")));
    db::Table table(&connection);
    table.setTableName(QStringLiteral("zvusr"));
    table.open();
    // One row remains, the second entry's; the panel's user was removed.
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.fieldByName("User").asString(), "ANN");
}

// As the run command does it: the demo practice beside the program, remembered by its builder.
TEST_F(DataStartUp, TheDemoPracticeOpensByItsName) {
    // Runs the demo builder against the program folder, asking it to build only if the demo is
    // missing, with 20 patients.
    QProcess demo;
    demo.start(QStringLiteral(SCRIVORA_BIN_DIR "/SkDemo"),
               {QStringLiteral("--program-folder"), programFolder, QStringLiteral("--if-missing"),
                QStringLiteral("--patients"), QStringLiteral("20")});
    // Allows up to two minutes for the build; stderr is printed if it fails.
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    // The demo's practices have users: each connection asks for a login.
    const auto login = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("edUserCode"))->setText("ADMIN");
        dialog.findChild<QLineEdit*>(QStringLiteral("edPassWord"))->setText("ADMIN001");
        clickButton(dialog, "btnOK");
    };
    // One login is queued for start-up; a second is queued just before Change Practice below.
    dialogs->then(login);
    auto window = makeWindow();
    window->show();
    EXPECT_TRUE(messages.empty()) << texts().join('|').toStdString();
    // The title carries the name of the demo's first practice.
    EXPECT_EQ(window->windowTitle(), "Scrivora - Northgate Family Practice");
    EXPECT_TRUE(window->DataAvailable);
    EXPECT_TRUE(formSkwMainData()->AdsConnection.isDictionary());

    // The other practice of the demo, through Change Practice.
    EXPECT_EQ(window->pnlUser->text(), "ADMIN");
    EXPECT_EQ(formSkwMainData()->AdsConnection.userName(), "ADMINWkst");
    // Row 1 is the demo's other practice, and its connection is followed by another login.
    choose(1);
    dialogs->then(login);
    window->mniChangePractice->trigger();
    EXPECT_EQ(window->windowTitle(), "Scrivora - Riverside Orthopedics");
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_TRUE(formSkwMainData()->AdsConnection.connected());
    auto* status = window->findChild<MainStatusBar*>(QStringLiteral("StatusBar"));
    QTest::mouseDClick(status, Qt::LeftButton);
    // The caption's path ends in the dictionary file, so a dictionary connection shows its file
    // rather than just the folder.
    EXPECT_TRUE(status->caption().startsWith("(Local) Path: ")) << status->caption().toStdString();
    EXPECT_TRUE(status->caption().endsWith("Riverside/zvddf.add"))
        << status->caption().toStdString();
}

// Cancel in the Data files not found dialog ends the program before its window is used.
TEST_F(DataStartUp, CancellingTheRootConnectionEndsTheProgram) {
    // The stored root path names a folder that does not exist, so the root connection fails and
    // the data-files dialog opens.
    RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path",
                   root.filePath(QStringLiteral("gone")));
    dialogs->then([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Data files not found");
        clickButton(dialog, "btnCancel");
    });
    auto window = makeWindow();
    // Cancel sets Terminating and marks the failed root connection in the data module.
    EXPECT_TRUE(window->Terminating);
    EXPECT_TRUE(formSkwMainData()->RootConnectFailed);
    EXPECT_TRUE(dialogs->allUsed());
    // The spell settings file is written later in creation (see
    // SpellSettingsAreWrittenOnceAndNeverRewritten), so its absence shows that creation stopped.
    EXPECT_FALSE(QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("wpspell.ini"))))
        << "the creation went no further";
}

TEST_F(StartUpLogin, SilentLoginThenNewAsksForItsPermissionAndTheSupervisorOverrides) {
    // Path, user and correct password: the login runs silently, with no dialog.
    auto window = makeWindow({"", one, "NURSE", "NURSE003"});
    EXPECT_FALSE(window->Terminating);
    EXPECT_EQ(window->pnlUser->text(), "NURSE");
    // This user has access level 3, which the permission check below acts on.
    EXPECT_EQ(window->AccessLevel, 3);
    EXPECT_EQ(dialogs->answered() + dialogs->unexpected(), 0); // no window shown
    window->show();
    const auto documents = [&] { return window->MdiArea()->subWindowList().size(); };

    // The first New asks for permission, and OK without an override refuses, so no document opens.
    dialogs->then([](QDialog& d) { clickButton(d, "btnOK"); });
    window->FileNewItem->trigger();
    EXPECT_EQ(documents(), 0);

    // Override and then a supervisor login are two dialogs answered in order, after which the
    // document opens.
    dialogs->then([](QDialog& d) { clickButton(d, "btnOverride"); });
    dialogs->then([](QDialog& d) { typeLogin(d, "ADMIN", "ADMIN001"); });
    window->FileNewItem->trigger();
    EXPECT_EQ(documents(), 1);
    // The override banner names the supervisor while UserCode keeps the logged-in user.
    EXPECT_TRUE(window->panOverMode->isVisible());
    EXPECT_EQ(window->panOverMode->text(),
              "In override mode (ADMIN).  Click here to exit or press Ctrl+Q.");
    EXPECT_EQ(window->UserCode, "NURSE");

    // Ctrl+Q offers to end the program; No keeps it.
    answer = QMessageBox::No;
    messages.clear();
    EXPECT_EQ(window->miUndoOverride->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    window->miUndoOverride->trigger();
    EXPECT_EQ(texts(), QStringList{"This operation will close the program.  Do you wish to "
                                   "continue?"});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dialogs->allUsed());

    // The log-out row at the end.
    answer = QMessageBox::Yes;
    // Yes answers the close confirmation, so the log-out row is written.
    window->close();
    // The silent login runs no close check, so it writes no row of its own.
    EXPECT_EQ(notes(), (QStringList{"ADMIN Override", "NURSE [Sk]Exited program"}));
}

TEST_F(StartUpLogin, AWrongSilentPasswordShowsTheLoginWindow) {
    // A wrong silent password falls back to the login window, and cancelling that window
    // terminates the program.
    dialogs->then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "formSKUserLogin");
        clickButton(d, "btnCancel");
    });
    auto window = makeWindow({"", one, "NURSE", "WRONG"});
    EXPECT_TRUE(window->Terminating);
    EXPECT_TRUE(dialogs->allUsed());

    // A correct login typed into the window rescues the same wrong arguments.
    dialogs->then([](QDialog& d) { typeLogin(d, "NURSE", "NURSE003"); });
    window = makeWindow({"", one, "NURSE", "WRONG"});
    EXPECT_FALSE(window->Terminating);
    EXPECT_EQ(window->pnlUser->text(), "NURSE");

    // "CS" as the user skips the silent login, not the window.
    dialogs->then([](QDialog& d) { typeLogin(d, "ADMIN", "ADMIN001"); });
    window = makeWindow({"", one, "CS"});
    EXPECT_EQ(window->pnlUser->text(), "ADMIN");
    EXPECT_TRUE(dialogs->allUsed());
}

TEST_F(StartUpLogin, IdleLogOffLocksAndExitProgramClosesNormally) {
    auto window = makeWindow({"", one, "NURSE", "NURSE003"});
    window->show();
    // The lock window: the user fixed; logging in again brings the program back.
    dialogs->then([](QDialog& d) {
        auto* code = d.findChild<QLineEdit*>(QStringLiteral("edUserCode"));
        EXPECT_EQ(code->text(), "NURSE");
        EXPECT_TRUE(code->isReadOnly());
        // In the lock window, Cancel reads Exit Program and Change Practice is hidden.
        EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), "Exit Program");
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("btnChangePractice"))->isVisible());
        d.findChild<QLineEdit*>(QStringLiteral("edPassWord"))->setText("NURSE003");
        clickButton(d, "btnOK");
    });
    window->LogOffIdleUser();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->UserCode, "NURSE");

    // "Exit Program", confirmed: the program closes as through its own close.
    answer = QMessageBox::Yes;
    // Cancel here is Exit Program; the Yes set above confirms it.
    dialogs->then([](QDialog& d) { clickButton(d, "btnCancel"); });
    window->LogOffIdleUser();
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Closing);
    // The exit row is looked for with contains rather than an exact list, so other rows may sit
    // beside it.
    EXPECT_TRUE(notes().contains("NURSE [Sk]Exited program")) << notes().join('|').toStdString();
}

TEST_F(StartUpLogin, ALevelWithoutProgramAccessEnds) {
    dialogs->then([](QDialog& d) { clickButton(d, "btnOK"); }); // the security warning
    // This user's level has no program access, so after the security warning, creation ends.
    auto window = makeWindow({"", one, "TEMP", "TEMP0005"});
    EXPECT_TRUE(window->Terminating);
    EXPECT_TRUE(dialogs->allUsed());
}
