// Every road into the main window with the data functions on goes through a logged-in user.
#include "data_start_up_fixture.h"
#include "editor/documents/form_child.h"
#include "editor/login/form_sk_user_login.h"
#include "platform/richtext/editor.h"
#include "platform/system/window_directory.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>

namespace {

// Queued as a dialog answer, presses the login window's btnChangePractice so the start-up goes on
// to practice selection.
void clickChange(QDialog& dialog) {
    clickButton(dialog, "btnChangePractice");
}

// A new document with the text typed into it (null when none could be made).
QPointer<TformChild> typedDocument(TformSKWMain& window, const QString& text) {
    // NewDocument can return null, so typing happens only into a real child. The QPointer clears
    // itself if the child is later destroyed, which the tests use to see whether a document
    // survived.
    TformChild* child = window.NewDocument();
    if (child)
        QTest::keyClicks(child->wpLetter, text);
    return child;
}

} // namespace

// Two start-ups share one answerer, and each must use up every answer queued before it. First run:
// the login gets Change, then the answer queued by cancel(). Second run: choose(0), then Change in
// the next login, then cancel(). Both times the window must come back Terminating.
TEST_F(StartUpLogin, CancelInSelectPracticeFromTheLoginsChangeEndsTheProgram) {
    remember(one);
    dialogs->then(clickChange);
    cancel();
    auto window = makeWindow();
    // Terminating is read straight after construction; the window is never shown on this road.
    EXPECT_TRUE(window->Terminating);
    EXPECT_TRUE(dialogs->allUsed());

    // A practice chosen, then Change in its login and Cancel.
    dialogs->then(clickChange);
    choose(0);
    dialogs->then(clickChange);
    cancel();
    window = makeWindow();
    EXPECT_TRUE(window->Terminating);
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_EQ(dialogs->unexpected(), 0);
}

TEST_F(StartUpLogin, AnErrorBeforeTheLoginLeavesThePracticeClosed) {
    remember(one);
    // damage is applied to the practice's zvopt.adt before the window exists, so the failure comes
    // during the data start-up and not after a login.
    damage(QDir(one).filePath(QStringLiteral("zvopt.adt")));
    auto window = makeWindow();
    window->show();
    ASSERT_FALSE(messages.empty());
    // On failure the whole message text is printed, not only the mismatch.
    EXPECT_TRUE(messages[0].text.contains("7041")) << messages[0].text.toStdString();
    EXPECT_FALSE(window->Terminating);
    EXPECT_FALSE(window->DataAvailable);
    EXPECT_FALSE(formSkwMainData()->AdsConnection.connected());
    // With no practice open, DataPath is back at programFolder and the title is the bare program
    // name, with no user code.
    EXPECT_EQ(window->DataPath, programFolder);
    EXPECT_EQ(window->windowTitle(), "Scrivora");
    EXPECT_TRUE(window->UserCode.isEmpty());
    // The document commands in their state without a document.
    for (QMenu* menu : {window->mnEdit, window->mnInsert, window->mnFormat})
        EXPECT_FALSE(menu->menuAction()->isVisible()) << menu->objectName().toStdString();
    for (QAction* entry : {window->SaveAs1, window->SaveDocument1, window->PrintDocument1,
                           window->MergeandPrint1, window->Cut1})
        EXPECT_FALSE(entry->isEnabled()) << entry->objectName().toStdString();
    EXPECT_FALSE(window->wpSbSaveAs->isEnabled());
    // The sum is zero only when no dialog appeared at all, answered or not, so not even a login
    // window opened.
    EXPECT_EQ(dialogs->answered() + dialogs->unexpected(), 0) << "no login over a closed practice";
}

// At the idle lock the user declines "Exit Program" (No to its confirmation, or Cancel in a
// document's "Save now?") or does not ask for it, then logs in again: the documents are as they
// were, nothing closed, nothing asked. The window comes back in its state.
TEST_F(StartUpLogin, TheUserBackFromTheIdleLockFindsTheDocumentsAsTheyWere) {
    // exitProgram says whether the lock's Exit Program is pressed. confirm answers every message
    // except "Save now?". save answers "Save now?", and saveQuestions is how many of those are
    // expected.
    struct Case {
        const char* name;
        bool exitProgram;
        QMessageBox::StandardButton confirm, save;
        int saveQuestions;
    };
    // Trace of the third case: the lock gets btnCancel, confirm says Yes, "Save now?" gets Cancel
    // once, the lock opens again and its answer logs ADMIN back in. In the second case a single
    // lock dialog gets btnCancel, confirm says No, and the same dialog is then used for the login.
    const QList<Case> cases{
        {"login", false, QMessageBox::Yes, QMessageBox::No, 0},
        {"Exit Program, No", true, QMessageBox::No, QMessageBox::No, 0},
        {"Exit Program, Yes, Save now Cancel", true, QMessageBox::Yes, QMessageBox::Cancel, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh answerer for each case, so answers left over from a failed case cannot be
        // consumed by the next.
        dialogs = std::make_unique<DialogAnswerer>();
        // The user and password come from the arguments, so no login window is queued for the
        // start-up itself.
        auto window = makeWindow({"", one, "ADMIN", "ADMIN001"});
        window->showMaximized();
        const QPointer<TformChild> document = typedDocument(*window, "kept");
        ASSERT_TRUE(document);
        int saveQuestions = 0;
        // The handler captures k and saveQuestions by reference. It is replaced at the end of the
        // iteration, before either goes out of scope.
        wid::setMessageHandler([&](const wid::MessageRecord& m) {
            if (!m.text.contains("Save now?"))
                return k.confirm;
            ++saveQuestions;
            return k.save;
        });
        // Only a confirmed Exit Program brings the lock up a second time, so only then is an extra
        // answer queued ahead of the login.
        if (k.exitProgram && k.confirm == QMessageBox::Yes)
            dialogs->then([](QDialog& d) { clickButton(d, "btnCancel"); });
        dialogs->then([&k](QDialog& d) {
            EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(),
                      "Exit Program");
            // With confirm No the lock must still be open after btnCancel, so the password goes
            // into that same dialog.
            if (k.exitProgram && k.confirm == QMessageBox::No) {
                clickButton(d, "btnCancel");
                ASSERT_TRUE(d.isVisible());
            }
            QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("edPassWord")), "ADMIN001");
            clickButton(d, "btnOK");
        });
        window->LogOffIdleUser();
        // Lets work that the login posted to the event loop run, so a late close of the documents
        // would show in the checks below.
        QTest::qWait(300); // what a login leaves for later comes now
        // An unused answer here means the lock did not come back after "Save now?" was cancelled.
        EXPECT_TRUE(dialogs->allUsed()) << "the lock came back after Cancel";
        EXPECT_EQ(dialogs->unexpected(), 0);
        EXPECT_EQ(saveQuestions, k.saveQuestions);
        ASSERT_TRUE(document) << "a document went after the login";
        EXPECT_EQ(document->wpLetter->document().plainText().trimmed(), "kept");
        EXPECT_TRUE(document->Modified);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->UserCode, "ADMIN");
        EXPECT_TRUE(window->isMaximized());
        EXPECT_FALSE(window->isMinimized());
        // The covering widget named LockCover must be gone once the user is back.
        EXPECT_TRUE(window->findChildren<QWidget*>(QStringLiteral("LockCover")).isEmpty());
        // Every later question, including a "Save now?" from closing the modified document, is
        // answered No, so the close does not block or save.
        wid::setMessageHandler([](const wid::MessageRecord&) { return QMessageBox::No; });
        window->close();
    }
}

namespace {

// Nothing but one colour where the window is drawn: nothing of a document is in view.
bool Covered(QWidget& window) {
    // The window is rendered through grab(), and every pixel is compared with the top-left one;
    // the first difference returns false. An image with no pixels counts as covered.
    const QImage image = window.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

} // namespace

// While the idle lock stands no document is in view: behind the lock, and through the "Save
// now?" questions of its "Exit Program", which name the document by its title while the window
// stays minimised and covered. The last answer ends the program without showing it again.
TEST_F(StartUpLogin, TheIdleLockShowsNoDocumentUntilTheUserIsBack) {
    auto window = makeWindow({"", one, "ADMIN", "ADMIN001"});
    window->show();
    const QPointer<TformChild> child = typedDocument(*window, "secret text");
    ASSERT_TRUE(child);
    // The title is read now because the child is gone by the end of the program.
    const QString title = child->Title;
    // The window must show something before the lock, or Covered afterwards would prove nothing.
    ASSERT_FALSE(Covered(*window));
    bool coveredAtLock = false;
    QList<bool> coveredAtQuestion, minimisedAtQuestion;
    QStringList questions;
    bool shownAgain = false;
    // The first "Save now?" is answered Cancel, which brings the lock back; the second is answered
    // No, which ends the program. Each question records whether the window was covered and
    // minimised at that moment.
    wid::setMessageHandler([&](const wid::MessageRecord& m) {
        if (!m.text.contains("Save now?"))
            return QMessageBox::Yes; // "Exit Confirmation"
        questions << m.text;
        coveredAtQuestion << Covered(*window);
        minimisedAtQuestion << window->isMinimized();
        return questions.size() == 1 ? QMessageBox::Cancel : QMessageBox::No;
    });
    dialogs->then([&](QDialog& d) {
        coveredAtLock = Covered(*window);
        clickButton(d, "btnCancel");
    });
    dialogs->then([&](QDialog& d) {
        // The result accumulates with |=, so the window being shown or uncovered when the second
        // lock comes counts as a failure.
        shownAgain |= !window->isMinimized() || !Covered(*window);
        clickButton(d, "btnCancel");
    });
    window->LogOffIdleUser();
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_TRUE(coveredAtLock);
    // ASSERT rather than EXPECT, so the index below is never out of range.
    ASSERT_EQ(questions.size(), 2);
    // The question names the document by the title read before the lock, spaces included.
    EXPECT_EQ(questions[0], "The file " + title + " has not been saved.  Save now?");
    EXPECT_EQ(coveredAtQuestion, (QList<bool>{true, true}));
    EXPECT_EQ(minimisedAtQuestion, (QList<bool>{true, true}));
    EXPECT_FALSE(shownAgain) << "the window came back between the lock and its questions";
    EXPECT_FALSE(window->isVisible()) << "the program ended";
    wid::setMessageHandler([](const wid::MessageRecord&) { return QMessageBox::No; });
}

// The idle lock comes while a document's own dialog (its Save As) is open. Neither "Exit
// Program" nor the login after it takes the document window away under its dialog: the
// program stays, and so does the document once the dialog has ended.
TEST_F(StartUpLogin, TheIdleLockOverADocumentsDialogLeavesItsWindow) {
    // The first answer goes to the Save As that the click opens. It leaves that dialog open and
    // schedules the lock for the event loop, so LogOffIdleUser runs while Save As is still
    // waiting. The next two answers serve the lock: Exit Program, then the login. The last expects
    // the Save As again and cancels it.
    auto window = makeWindow({"", one, "ADMIN", "ADMIN001"});
    window->show();
    const QPointer<TformChild> alive = typedDocument(*window, "draft");
    ASSERT_TRUE(alive);
    wid::setMessageHandler([&](const wid::MessageRecord& m) {
        messages.push_back(m);
        return m.text.contains("Save now?") ? QMessageBox::No : QMessageBox::Yes;
    });
    dialogs->then(
        [&](QDialog&) { QTimer::singleShot(0, window.get(), [&] { window->LogOffIdleUser(); }); });
    dialogs->then([](QDialog& d) { clickButton(d, "btnCancel"); }); // Exit Program, Yes
    dialogs->then([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edPassWord"))->setText("ADMIN001");
        clickButton(d, "btnOK");
    });
    dialogs->then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "FormSaveAs");
        EXPECT_TRUE(alive) << "the window went while its Save As was open";
        clickButton(d, "CancelBtn");
    });
    // The click starts the whole chain, and every queued answer is used before it returns.
    QTest::mouseClick(window->wpSbSave, Qt::LeftButton);
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_EQ(dialogs->unexpected(), 0);
    // Gives deferred closes time to happen before checking that the document and program remain.
    QTest::qWait(500);
    EXPECT_TRUE(alive);
    EXPECT_FALSE(window->Terminating);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->UserCode, "ADMIN");
    wid::setMessageHandler([](const wid::MessageRecord&) { return QMessageBox::No; });
}

// Workstation 1, another process, has ADMIN logged in. Here FRONT asks for the Letter Wizard and
// overrides with ADMIN, whose "already logged-in" question is answered No: FRONT's session is
// logged in again (which connects the practice anew), and the override window goes on working
// for another supervisor. FRONT's document stays open throughout.
TEST_F(DataStartUp, AnOverrideRefusedForASupervisorElsewhereTakesTheNextOne) {
    // The SkDemo tool builds demo data with 20 patients under programFolder. It may take up to two
    // minutes and must exit 0; on failure its stderr is printed.
    QProcess demo;
    demo.start(QStringLiteral(SCRIVORA_BIN_DIR "/SkDemo"),
               {QStringLiteral("--program-folder"), programFolder, QStringLiteral("--patients"),
                QStringLiteral("20")});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const QString practice = QDir(programFolder).filePath(QStringLiteral("DemoData/Northgate"));
    const QString demoRoot = QDir(programFolder).filePath(QStringLiteral("DemoData"));
    // The table comes with workstation 1's start: until it is whole, nobody is in.
    const auto loggedIn = [&] {
        QStringList users;
        try {
            for (const QVariantMap& row : security_practice::rows(demoRoot, "zvusr"))
                users << row.value("User").toString().trimmed();
        } catch (const std::exception&) {
        }
        return users;
    };

    // Workstation 1: a program folder and window endpoints of its own.
    const QString other = root.filePath(QStringLiteral("workstation1"));
    const QString otherRuntime = root.filePath(QStringLiteral("workstation1-runtime"));
    QDir().mkpath(other);
    QDir().mkpath(otherRuntime);
    // Owner-only access, as Qt expects of an XDG_RUNTIME_DIR.
    QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIVORA_BIN_DIR "/Skw"), QDir(other).filePath("Skw")));
    QFile(QDir(other).filePath(QStringLiteral("Zv.exe"))).open(QIODevice::WriteOnly);
    QProcess workstation1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
    // The offscreen platform lets the second process run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    workstation1.setProcessEnvironment(environment);
    workstation1.setProcessChannelMode(QProcess::ForwardedChannels);
    // The arguments take the same shape as makeWindow's: an empty first entry, the practice, the
    // user and the password.
    workstation1.start(QDir(other).filePath(QStringLiteral("Skw")),
                       {QString(), practice, QStringLiteral("ADMIN"), QStringLiteral("ADMIN001")});
    ASSERT_TRUE(workstation1.waitForStarted(30000));
    // The guard kills workstation 1 on every way out of the test, including a failed ASSERT.
    const auto stop = qScopeGuard([&] {
        workstation1.kill();
        workstation1.waitForFinished(30000);
    });
    // Polls every 50 ms for up to two minutes until ADMIN appears in zvusr.
    for (QDeadlineTimer deadline(120000); !loggedIn().contains("ADMIN") && !deadline.hasExpired();)
        QTest::qWait(50);
    ASSERT_TRUE(loggedIn().contains("ADMIN")) << "workstation 1 did not log in";

    auto window = makeWindow({"", practice, "FRONT", "FRONT004"});
    window->show();
    window->activateWindow();
    // The F9 key below is sent to the window, so the window must be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(window->UserCode, "FRONT");
    const QPointer<TformChild> document = typedDocument(*window, "kept");
    ASSERT_TRUE(document);
    // Cleared so texts() holds only what the override produces. answer No refuses the "already
    // logged-in" question.
    messages.clear();
    answer = QMessageBox::No;

    bool overrideClosed = false;
    // F9 opens a window answered with Override. The override login is tried first as ADMIN, who is
    // in on workstation 1 and stays refused, then as DOCTOR. If DOCTOR fails, btnCancel closes the
    // window so the test does not hang. The third answer records the wizard's name and rejects it.
    dialogs->then([](QDialog& d) { clickButton(d, "btnOverride"); });
    dialogs->then([&](QDialog& d) {
        const auto type = [&d](const char* name, const QString& text) {
            auto* edit = d.findChild<QLineEdit*>(QLatin1String(name));
            // keyClicks appends, so the field is cleared before each entry.
            edit->clear();
            QTest::keyClicks(edit, text);
        };
        type("edUserCode", "ADMIN");
        type("edPassWord", "ADMIN001");
        clickButton(d, "btnOK");
        ASSERT_TRUE(d.isVisible());
        type("edUserCode", "DOCTOR");
        type("edPassWord", "DOCTOR02");
        clickButton(d, "btnOK");
        overrideClosed = !d.isVisible();
        if (!overrideClosed)
            clickButton(d, "btnCancel");
    });
    QString wizard;
    dialogs->then([&](QDialog& d) {
        wizard = d.objectName();
        d.reject();
    });
    QTest::keyClick(window.get(), Qt::Key_F9);
    EXPECT_TRUE(overrideClosed) << "the override window did nothing";
    EXPECT_EQ(wizard, "TFormPrep");
    // Exactly one message, the question for ADMIN; DOCTOR's login raises none.
    EXPECT_EQ(texts(),
              QStringList{"This user is already logged-in on another machine. Try again?"});
    EXPECT_EQ(window->panOverMode->text(),
              "In override mode (DOCTOR).  Click here to exit or press Ctrl+Q.");
    // QList::value gives an empty row when the log is empty, so an empty log fails the checks
    // instead of crashing.
    const auto log = security_practice::rows(practice, "zvLIO");
    EXPECT_EQ(log.value(log.size() - 1).value("User").toString().trimmed(), "DOCTOR");
    EXPECT_EQ(log.value(log.size() - 1).value("Note").toString().trimmed(), "Override");
    EXPECT_TRUE(loggedIn().contains("DOCTOR"));
    // FRONT is still the session's user, with the document as it was.
    EXPECT_EQ(window->UserCode, "FRONT");
    // A close of the documents triggered by the login windows would be posted, so the test waits
    // before checking the document.
    QTest::qWait(300); // a close of the documents would come after the login windows
    ASSERT_TRUE(document) << "the session restored closed the user's document";
    EXPECT_EQ(document->wpLetter->document().plainText().trimmed(), "kept");
    EXPECT_TRUE(formSkwMainData()->AdsConnection.connected());
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_EQ(dialogs->unexpected(), 0);
}

// A second start during a login other than the start-up's waits for the user who logs in.
TEST_F(StartUpLogin, ASecondStartWaitsForTheLoginOfEveryRoad) {
    remember(one);
    auto window = makeWindow({"", one, "NURSE", "NURSE003"});
    window->show();
    // The answer runs later, inside the triggered action, so it captures window by reference and
    // the strings by value. Inside the login window it hands over a chart and checks that the
    // argument is not yet taken. The login follows.
    const auto handOverDuring = [&](const QString& chart, const QString& code,
                                    const QString& password) {
        dialogs->then([&window, chart, code, password](QDialog& d) {
            EXPECT_TRUE(sys::windowExists(QStringLiteral("TformSKUserLogin")));
            window->HandOver({chart});
            EXPECT_FALSE(window->ReceivedDocumentArguments.contains(chart));
            typeLogin(d, code, password);
        });
    };
    const auto stampOfActive = [&] {
        TformChild* child = window->ActiveChild();
        // The first space-separated word of the active document's text, or empty with no active
        // document. Here it is expected to be the user who logged in.
        return child ? child->wpLetter->document().plainText().section(' ', 0, 0) : QString();
    };

    handOverDuring("-N00001", "ADMIN", "ADMIN001");
    window->miLoginAsAnotherUser->trigger();
    // Once the login is done, the chart handed over during it has been received.
    EXPECT_EQ(window->ReceivedDocumentArguments, QStringList{"-N00001"});
    EXPECT_EQ(stampOfActive(), "ADMIN");

    // All documents are closed first, so the active document afterwards comes from the second
    // hand-over.
    window->CloseAllDocuments();
    choose(0);
    handOverDuring("-N00002", "ADMIN", "ADMIN001");
    window->mniChangePractice->trigger();
    // last(), since the list may still hold the first chart.
    EXPECT_EQ(window->ReceivedDocumentArguments.last(), "-N00002");
    EXPECT_EQ(stampOfActive(), "ADMIN");
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_FALSE(sys::windowExists(QStringLiteral("TformSKUserLogin")));
}

// A folder without practice data keeps the ways back: Change Practice, and Log in as another
// user, which then goes to a practice with users.
TEST_F(StartUpLogin, AFolderWithoutDataKeepsTheWaysToAPracticeAndItsUsers) {
    // An Empty practice is listed whose folder holds no data. The inner block destroys the
    // connection before the window starts.
    const QString empty = root.filePath(QStringLiteral("data/Empty"));
    QDir().mkpath(empty);
    {
        db::Connection c;
        c.setPath(root.filePath(QStringLiteral("data")));
        security_practice::addRow(c, "ZVDBList", {{"DataSet Name", "Empty"}, {"Data Path", empty}});
    }
    auto window = makeWindow({"", one, "ADMIN", "ADMIN001"});
    window->show();
    // OK answers the message that the data files do not exist.
    answer = QMessageBox::Ok; // "These data files do not exist."
    choose(1);
    window->mniChangePractice->trigger();
    ASSERT_FALSE(window->DataAvailable);
    // Both ways back stay visible even with DataAvailable false.
    EXPECT_TRUE(window->mniChangePractice->isVisible());
    EXPECT_TRUE(window->miLoginAsAnotherUser->isVisible());

    choose(0);
    dialogs->then([](QDialog& d) { typeLogin(d, "NURSE", "NURSE003"); });
    window->miLoginAsAnotherUser->trigger();
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_TRUE(window->DataAvailable);
    EXPECT_EQ(window->UserCode, "NURSE");
    // The level expected for NURSE's rights.
    EXPECT_EQ(CurrentAccessLevel, 3);
}

// --- the class: every road into the main window with the data functions on

namespace {

// LoggedIn means running with data and the road's user. Ended means Terminating or hidden. DataOff
// means still running without data.
enum class Outcome { LoggedIn, Ended, DataOff };

struct Road {
    // An empty r makes rightsOf the same as user, so only override roads pass a second name.
    Road(const char* n, QStringList a, std::function<void()> s,
         std::function<void(TformSKWMain&)> t, Outcome o, QString u = {}, QString r = {})
        : name(n), arguments(std::move(a)), startUp(std::move(s)), then(std::move(t)), outcome(o),
          user(std::move(u)), rightsOf(r.isEmpty() ? user : std::move(r)) {}
    const char* name;
    QStringList arguments;
    // Answers for the start-up, then what the user does in the window with its answers.
    std::function<void()> startUp;
    // Runs only if the start-up did not end. It queues answers first and then triggers the action
    // that opens the dialogs.
    std::function<void(TformSKWMain&)> then;
    Outcome outcome;
    QString user;     // the main window's user when logged in
    QString rightsOf; // whose rights are in force (a supervisor's in an override)
};

} // namespace

class LoginRoads : public StartUpLogin {
protected:
    // Each road starts with the practice remembered and the Empty practice listed. Every message
    // is logged, then answered by the first replies entry whose text it contains, taken in the
    // map's key order. Anything else gets Yes if offered, else Ok.
    void SetUp() override {
        StartUpLogin::SetUp();
        remember(one);
        const QString empty = root.filePath(QStringLiteral("data/Empty"));
        QDir().mkpath(empty);
        db::Connection c;
        c.setPath(root.filePath(QStringLiteral("data")));
        security_practice::addRow(c, "ZVDBList", {{"DataSet Name", "Empty"}, {"Data Path", empty}});
        wid::setMessageHandler([this](const wid::MessageRecord& m) {
            messages.push_back(m);
            for (const auto& [text, button] : replies)
                if (m.text.contains(text))
                    return button;
            return m.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    void TearDown() override {
        // The step hook is static, so it is cleared here; a throwing hook could otherwise reach
        // later tests.
        TformSKWMain::StartUpStepHook = {};
        StartUpLogin::TearDown();
    }

    // The login window's answers.
    void login(const QString& code, const QString& password) {
        // Captures by value, because the answer runs after login() has returned.
        dialogs->then([=](QDialog& d) { typeLogin(d, code, password); });
    }
    void press(const char* button) {
        dialogs->then([button](QDialog& d) { clickButton(d, button); });
    }
    // A refused login (the window stays), then a button or another login.
    void refusedThen(const QString& code, const QString& password, const char* button) {
        // A failing ASSERT inside the lambda returns only from the lambda; the button is then not
        // pressed, and the failure is recorded.
        dialogs->then([=](QDialog& d) {
            typeLogin(d, code, password);
            ASSERT_TRUE(d.isVisible());
            clickButton(d, button);
        });
    }
    // The second login goes into the same window, now with the right password.
    void refusedThenLogin(const QString& code, const QString& password, const QString& right) {
        dialogs->then([=](QDialog& d) {
            typeLogin(d, code, password);
            ASSERT_TRUE(d.isVisible());
            typeLogin(d, code, right);
        });
    }
    // Picks index 1 in Select Practice, which these roads use for the Empty practice added in
    // SetUp.
    void emptyFolder() { choose(1); }
    // A document with text, so that closing asks "Save now?".
    static void changedDocument(TformSKWMain& window) { typedDocument(window, "kept"); }

    // Whose rights: the level of that user, and the flags of that level.
    void expectRightsOf(const QString& code) {
        // Starts at -1, so a code missing from zvsec can match no access level. When several rows
        // match, the last one wins.
        int level = -1;
        for (const QVariantMap& row : security_practice::rows(one, "zvsec"))
            if (row.value("Code").toString().trimmed() == code)
                level = row.value("Access Level").toString().toInt();
        EXPECT_EQ(CurrentAccessLevel, level) << "the rights of " << code.toStdString();
        EXPECT_EQ(CurrentUserCode, code);
        // For each permission item, the expected flag is the column named after the level. For
        // level 3 that is "Level 3".
        for (const QVariantMap& row : security_practice::rows(one, "zvper")) {
            const int item = row.value("Item Number").toInt();
            EXPECT_EQ(PermissionFlag(item),
                      row.value(QStringLiteral("Level %1").arg(level)).toBool())
                << "item " << item;
        }
    }

    // The invariant, then the road's own outcome.
    void expectOutcome(TformSKWMain& window, const Road& road) {
        // A hidden window counts as ended as much as one that is Terminating.
        const bool ended = window.Terminating || !window.isVisible();
        TformSkwMainData* data = formSkwMainData();
        // Checked on every road, whatever its outcome: while running with data in a practice that
        // has users, someone must be in, at level 1 or more, and the user panel must show their
        // code.
        if (!ended && window.DataAvailable && data &&
            TformSKUserLogin::PracticeHasUsers(data->AdsConnection)) {
            EXPECT_FALSE(window.UserCode.isEmpty()) << "a practice with users and nobody in";
            EXPECT_GE(CurrentAccessLevel, 1);
            EXPECT_EQ(window.pnlUser->text(), window.UserCode);
        }
        switch (road.outcome) {
        case Outcome::Ended:
            EXPECT_TRUE(ended);
            break;
        case Outcome::DataOff:
            EXPECT_FALSE(ended);
            EXPECT_FALSE(window.DataAvailable);
            break;
        case Outcome::LoggedIn:
            // ASSERT, since the checks below are meaningless on a window that ended.
            ASSERT_FALSE(ended);
            EXPECT_TRUE(window.DataAvailable);
            EXPECT_TRUE(data->AdsConnection.connected());
            EXPECT_EQ(window.UserCode, road.user);
            expectRightsOf(road.rightsOf);
            break;
        }
    }

    // A supervisor's entry outlives the override: the next road starts with none.
    void forgetLoggedInUsers() {
        // Deletes the current row of zvusr in the data root until the table reports empty.
        db::Connection c;
        c.setPath(root.filePath(QStringLiteral("data")));
        db::Table loggedIn(&c);
        loggedIn.setTableName(QStringLiteral("zvusr"));
        loggedIn.open();
        for (loggedIn.first(); !loggedIn.isEmpty();)
            loggedIn.remove();
    }

    // Keyed by a substring of the message. Roads set entries to override the default Yes or Ok.
    std::map<QString, QMessageBox::StandardButton> replies;
};

// Each road is a full start-up with its own answers, followed by optional actions in the window.
// The same invariant and the road's outcome are checked, and the next road starts from a clean
// logged-in table.
TEST_F(LoginRoads, EveryRoadIntoThePracticeGoesThroughALoggedInUser) {
    const QString missing = root.filePath(QStringLiteral("data/missing"));
    const QStringList asNurse{"", one, "NURSE", "NURSE003"};
    const QStringList asAdmin{"", one, "ADMIN", "ADMIN001"};
    const auto none = [] {};
    const auto nothing = [](TformSKWMain&) {};
    QList<Road> roads{
        // Start-up without arguments: the login window with every answer.
        {"login", {}, [&] { login("ADMIN", "ADMIN001"); }, nothing, Outcome::LoggedIn, "ADMIN"},
        {"login wrong, Exit",
         {},
         [&] { refusedThen("ADMIN", "WRONG", "btnCancel"); },
         nothing,
         Outcome::Ended},
        {"login Exit", {}, [&] { press("btnCancel"); }, nothing, Outcome::Ended},
        {"login without program access, Exit",
         {},
         [&] { refusedThen("TEMP", "TEMP0005", "btnCancel"); },
         nothing,
         Outcome::Ended},
        // The login's Change with every answer.
        {"Change, Cancel",
         {},
         [&] {
             press("btnChangePractice");
             cancel();
         },
         nothing,
         Outcome::Ended},
        {"Change, practice, login",
         {},
         [&] {
             press("btnChangePractice");
             choose(0);
             login("NURSE", "NURSE003");
         },
         nothing,
         Outcome::LoggedIn,
         "NURSE"},
        {"Change, practice, Exit",
         {},
         [&] {
             press("btnChangePractice");
             choose(0);
             press("btnCancel");
         },
         nothing,
         Outcome::Ended},
        {"Change, practice, Change, Cancel",
         {},
         [&] {
             press("btnChangePractice");
             choose(0);
             press("btnChangePractice");
             cancel();
         },
         nothing,
         Outcome::Ended},
        {"Change, practice, Change, practice, login",
         {},
         [&] {
             press("btnChangePractice");
             choose(0);
             press("btnChangePractice");
             choose(0);
             login("ADMIN", "ADMIN001");
         },
         nothing,
         Outcome::LoggedIn,
         "ADMIN"},
        {"Change, folder without data",
         {},
         [&] {
             press("btnChangePractice");
             emptyFolder();
         },
         nothing,
         Outcome::DataOff},
        // A data path that is not there: Select Practice at once.
        {"missing folder, Cancel", {"", missing}, [&] { cancel(); }, nothing, Outcome::DataOff},
        {"missing folder, practice, login, login",
         {"", missing},
         [&] {
             // The ADMIN login is followed by a second login window, and NURSE, who answers that
             // one, is the road's user.
             choose(0);
             login("ADMIN", "ADMIN001");
             login("NURSE", "NURSE003");
         },
         nothing,
         Outcome::LoggedIn,
         "NURSE"},
        {"missing folder, practice, Change, Cancel",
         {"", missing},
         [&] {
             choose(0);
             press("btnChangePractice");
             cancel();
         },
         nothing,
         Outcome::Ended},
        // User and password on the command line, and "CS" third.
        {"arguments", asNurse, none, nothing, Outcome::LoggedIn, "NURSE"},
        {"arguments wrong, login",
         {"", one, "NURSE", "WRONG"},
         [&] { login("ADMIN", "ADMIN001"); },
         nothing,
         Outcome::LoggedIn,
         "ADMIN"},
        {"arguments wrong, Exit",
         {"", one, "NURSE", "WRONG"},
         [&] { press("btnCancel"); },
         nothing,
         Outcome::Ended},
        {"arguments without program access",
         {"", one, "TEMP", "TEMP0005"},
         [&] { press("btnOK"); },
         nothing,
         Outcome::Ended},
        {"arguments without program access, override",
         {"", one, "TEMP", "TEMP0005"},
         [&] {
             // TEMP lacks program access, and ADMIN's override lets TEMP in: the window's user is
             // TEMP, the rights are ADMIN's.
             press("btnOverride");
             login("ADMIN", "ADMIN001");
         },
         nothing,
         Outcome::LoggedIn,
         "TEMP",
         "ADMIN"},
        {"CS third, login",
         {"", one, "CS"},
         [&] { login("NURSE", "NURSE003"); },
         nothing,
         Outcome::LoggedIn,
         "NURSE"},
        {"CS third, Exit", {"", one, "CS"}, [&] { press("btnCancel"); }, nothing, Outcome::Ended},
        // Change Practice with every answer.
        {"Change Practice, Cancel", asNurse, none,
         [&](TformSKWMain& w) {
             // Cancelling Select Practice from the menu keeps the practice and NURSE in.
             cancel();
             w.mniChangePractice->trigger();
         },
         Outcome::LoggedIn, "NURSE"},
        {"Change Practice, practice, login", asNurse, none,
         [&](TformSKWMain& w) {
             choose(0);
             login("ADMIN", "ADMIN001");
             w.mniChangePractice->trigger();
         },
         Outcome::LoggedIn, "ADMIN"},
        {"Change Practice, practice, Exit", asNurse, none,
         [&](TformSKWMain& w) {
             choose(0);
             press("btnCancel");
             w.mniChangePractice->trigger();
         },
         Outcome::Ended},
        {"Change Practice, practice, Change, Cancel", asNurse, none,
         [&](TformSKWMain& w) {
             choose(0);
             press("btnChangePractice");
             cancel();
             w.mniChangePractice->trigger();
         },
         Outcome::Ended},
        {"Change Practice, folder without data", asNurse, none,
         [&](TformSKWMain& w) {
             emptyFolder();
             w.mniChangePractice->trigger();
         },
         Outcome::DataOff},
        // Log in as another user with every answer.
        {"another user", asNurse, none,
         [&](TformSKWMain& w) {
             login("ADMIN", "ADMIN001");
             w.miLoginAsAnotherUser->trigger();
         },
         Outcome::LoggedIn, "ADMIN"},
        {"another user wrong, Exit", asNurse, none,
         [&](TformSKWMain& w) {
             // A refused login and then Exit in "Log in as another user" leaves NURSE in, unlike
             // the same answers at start-up.
             refusedThen("ADMIN", "WRONG", "btnCancel");
             w.miLoginAsAnotherUser->trigger();
         },
         Outcome::LoggedIn, "NURSE"},
        {"another user, Exit", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnCancel");
             w.miLoginAsAnotherUser->trigger();
         },
         Outcome::LoggedIn, "NURSE"},
        {"another user without program access, Exit", asNurse, none,
         [&](TformSKWMain& w) {
             refusedThen("TEMP", "TEMP0005", "btnCancel");
             w.miLoginAsAnotherUser->trigger();
         },
         Outcome::LoggedIn, "NURSE"},
        {"another user, Change, Cancel", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnChangePractice");
             cancel();
             w.miLoginAsAnotherUser->trigger();
         },
         Outcome::LoggedIn, "NURSE"},
        {"another user, Change, practice, login", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnChangePractice");
             choose(0);
             login("ADMIN", "ADMIN001");
             w.miLoginAsAnotherUser->trigger();
         },
         Outcome::LoggedIn, "ADMIN"},
        // The idle lock with every answer of every box.
        {"lock, login", asNurse, none,
         [&](TformSKWMain& w) {
             login("NURSE", "NURSE003");
             w.LogOffIdleUser();
         },
         Outcome::LoggedIn, "NURSE"},
        {"lock wrong, login", asNurse, none,
         [&](TformSKWMain& w) {
             refusedThenLogin("NURSE", "WRONG", "NURSE003");
             w.LogOffIdleUser();
         },
         Outcome::LoggedIn, "NURSE"},
        {"lock, Exit Program, No, login", asNurse, none,
         [&](TformSKWMain& w) {
             // "No" to the Exit Program confirmation keeps the lock open for the login that
             // follows.
             replies["Any unsaved data"] = QMessageBox::No;
             dialogs->then([](QDialog& d) {
                 clickButton(d, "btnCancel");
                 ASSERT_TRUE(d.isVisible());
                 typeLogin(d, "NURSE", "NURSE003");
             });
             w.LogOffIdleUser();
         },
         Outcome::LoggedIn, "NURSE"},
        {"lock, Exit Program, Yes", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnCancel");
             w.LogOffIdleUser();
         },
         Outcome::Ended},
        {"lock, Exit Program, Yes, Save now Cancel, login", asAdmin, none,
         [&](TformSKWMain& w) {
             changedDocument(w);
             replies["Save now?"] = QMessageBox::Cancel;
             press("btnCancel");
             // The lock comes back after "Save now?" is cancelled. Its answer switches the reply
             // to No, so the close at the end of the road discards the document instead of asking
             // again.
             dialogs->then([this](QDialog& d) {
                 replies["Save now?"] = QMessageBox::No;
                 typeLogin(d, "ADMIN", "ADMIN001");
             });
             w.LogOffIdleUser();
         },
         Outcome::LoggedIn, "ADMIN"},
        {"lock, Exit Program, Yes, Save now No", asAdmin, none,
         [&](TformSKWMain& w) {
             changedDocument(w);
             replies["Save now?"] = QMessageBox::No;
             press("btnCancel");
             w.LogOffIdleUser();
         },
         Outcome::Ended},
        // The override and its exit.
        {"override", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnOverride");
             login("ADMIN", "ADMIN001");
             // FileNewItem leads to the override window, which ADMIN answers; NURSE stays the user
             // with ADMIN's rights.
             w.FileNewItem->trigger();
         },
         Outcome::LoggedIn, "NURSE", "ADMIN"},
        {"override login, Exit", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnOverride");
             press("btnCancel");
             w.FileNewItem->trigger();
         },
         Outcome::LoggedIn, "NURSE"},
        {"override, its exit", asNurse, none,
         [&](TformSKWMain& w) {
             press("btnOverride");
             login("ADMIN", "ADMIN001");
             w.FileNewItem->trigger();
             // Leaving the override is expected to end this road.
             w.miUndoOverride->trigger();
         },
         Outcome::Ended},
    };
    // An error at each step of the data start-up.
    for (const char* step :
         {"data module", "server type", "root data path", "data path", "check data path",
          "practice options", "logged-in users", "login", "user panel"})
        roads.append(Road{step,
                          {},
                          [&, step] {
                              // The "user panel" step comes after the login window, so that road
                              // queues a login first.
                              if (QLatin1String(step) == QLatin1String("user panel"))
                                  login("ADMIN", "ADMIN001");
                              // When the start-up reaches the named step, the hook throws an error
                              // carrying 7041 and the step's name. Every such road must end
                              // running without data.
                              TformSKWMain::StartUpStepHook = [step](const QString& at) {
                                  if (at == QLatin1String(step))
                                      throw std::runtime_error("Error 7041 at " + at.toStdString());
                              };
                          },
                          nothing,
                          Outcome::DataOff});

    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // A fresh answerer and no replies per road, so nothing queued for one road reaches the
        // next.
        dialogs = std::make_unique<DialogAnswerer>();
        replies.clear();
        road.startUp();
        auto window = makeWindow(road.arguments);
        // Cleared right after start-up, so the road's later actions are not hit by the thrown
        // error.
        TformSKWMain::StartUpStepHook = {};
        if (!window->Terminating) {
            window->show();
            road.then(*window);
        }
        expectOutcome(*window, road);
        EXPECT_TRUE(dialogs->allUsed());
        EXPECT_EQ(dialogs->unexpected(), 0);
        // The next road starts where nobody is logged in.
        window->close();
        window.reset();
        // Entries in zvusr outlive the window, so they are removed before the next road.
        forgetLoggedInUsers();
    }
}
