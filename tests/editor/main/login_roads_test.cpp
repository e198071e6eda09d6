// Every road into the main window with the data functions on goes through a logged-in user.
#include "data_start_up_fixture.h"
#include "editor/documents/form_child.h"
#include "platform/richtext/editor.h"
#include "platform/system/window_directory.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

void clickChange(QDialog& dialog) {
    clickButton(dialog, "btnChangePractice");
}

} // namespace

TEST_F(StartUpLogin, CancelInSelectPracticeFromTheLoginsChangeEndsTheProgram) {
    remember(one);
    dialogs->then(clickChange);
    cancel();
    auto window = makeWindow();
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
    damage(QDir(one).filePath(QStringLiteral("zvopt.adt")));
    auto window = makeWindow();
    window->show();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages[0].text.contains("7041")) << messages[0].text.toStdString();
    EXPECT_FALSE(window->Terminating);
    EXPECT_FALSE(window->DataAvailable);
    EXPECT_FALSE(formSkwMainData()->AdsConnection.connected());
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
    EXPECT_EQ(dialogs->answered() + dialogs->unexpected(), 0) << "no login over a closed practice";
}

// "Exit Program" in the lock, then Cancel in a document's "Save now?": back to the lock, still
// locked. The window keeps its state, and after the login the documents' questions come in
// front of the program, not behind the lock window.
TEST_F(StartUpLogin, TheIdleLockHoldsUntilTheUserLogsInOrTheProgramEnds) {
    auto window = makeWindow({"", one, "ADMIN", "ADMIN001"});
    window->showMaximized();
    TformChild* child = window->NewDocument();
    ASSERT_NE(child, nullptr);
    QTest::keyClicks(child->wpLetter, "kept");
    int saveQuestions = 0;
    bool lockOnScreenAtSave = true;
    wid::setMessageHandler([&](const wid::MessageRecord& m) {
        messages.push_back(m);
        if (!m.text.contains("Save now?"))
            return QMessageBox::Yes;
        lockOnScreenAtSave = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            lockOnScreenAtSave |= top->objectName() == "formSKUserLogin" && top->isVisible();
        return ++saveQuestions == 1 ? QMessageBox::Cancel : QMessageBox::No;
    });
    dialogs->then([](QDialog& d) { clickButton(d, "btnCancel"); }); // Exit Program, Yes
    dialogs->then([](QDialog& d) {
        EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), "Exit Program");
        d.findChild<QLineEdit*>(QStringLiteral("edPassWord"))->setText("ADMIN001");
        clickButton(d, "btnOK");
    });
    window->LogOffIdleUser();
    EXPECT_TRUE(dialogs->allUsed()) << "the lock came back after Cancel";
    EXPECT_EQ(dialogs->unexpected(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->UserCode, "ADMIN");
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(saveQuestions, 2);
    EXPECT_FALSE(lockOnScreenAtSave);
    EXPECT_FALSE(window->isMinimized());
}

// A second start during a login other than the start-up's waits for the user who logs in.
TEST_F(StartUpLogin, ASecondStartWaitsForTheLoginOfEveryRoad) {
    remember(one);
    auto window = makeWindow({"", one, "NURSE", "NURSE003"});
    window->show();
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
        return child ? child->wpLetter->document().plainText().section(' ', 0, 0) : QString();
    };

    handOverDuring("-N00001", "ADMIN", "ADMIN001");
    window->miLoginAsAnotherUser->trigger();
    EXPECT_EQ(window->ReceivedDocumentArguments, QStringList{"-N00001"});
    EXPECT_EQ(stampOfActive(), "ADMIN");

    window->CloseAllDocuments();
    choose(0);
    handOverDuring("-N00002", "ADMIN", "ADMIN001");
    window->mniChangePractice->trigger();
    EXPECT_EQ(window->ReceivedDocumentArguments.last(), "-N00002");
    EXPECT_EQ(stampOfActive(), "ADMIN");
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_FALSE(sys::windowExists(QStringLiteral("TformSKUserLogin")));
}

// A folder without practice data keeps the ways back: Change Practice, and Log in as another
// user, which then goes to a practice with users.
TEST_F(StartUpLogin, AFolderWithoutDataKeepsTheWaysToAPracticeAndItsUsers) {
    const QString empty = root.filePath(QStringLiteral("data/Empty"));
    QDir().mkpath(empty);
    {
        db::Connection c;
        c.setPath(root.filePath(QStringLiteral("data")));
        security_practice::addRow(c, "ZVDBList", {{"DataSet Name", "Empty"}, {"Data Path", empty}});
    }
    auto window = makeWindow({"", one, "ADMIN", "ADMIN001"});
    window->show();
    answer = QMessageBox::Ok; // "These data files do not exist."
    choose(1);
    window->mniChangePractice->trigger();
    ASSERT_FALSE(window->DataAvailable);
    EXPECT_TRUE(window->mniChangePractice->isVisible());
    EXPECT_TRUE(window->miLoginAsAnotherUser->isVisible());

    choose(0);
    dialogs->then([](QDialog& d) { typeLogin(d, "NURSE", "NURSE003"); });
    window->miLoginAsAnotherUser->trigger();
    EXPECT_TRUE(dialogs->allUsed());
    EXPECT_TRUE(window->DataAvailable);
    EXPECT_EQ(window->UserCode, "NURSE");
    EXPECT_EQ(CurrentAccessLevel, 3);
}
