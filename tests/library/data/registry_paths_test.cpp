/*
 * Covers how tcpRegistry reads, stores and clears the remembered root data path and current
 * practice. When no root is set, it asks for one through the database browse dialog. Dialogs are
 * scripted with dialogs.then, message box replies are set through answer, and shown messages are
 * collected in messages. The last case checks that keys held while a TcpDataModule is built clear
 * the remembered paths.
 */
#include "connection_fixture.h"
#include "library/controls/cp_button.h"
#include "library/data/browse_db_list.h"
#include "library/data/cp_registry.h"
#include "library/data/key_state.h"

#include <QFileInfo>
#include <QTest>

class RegistryPaths : public ConnectionTest {};

TEST_F(RegistryPaths, RememberedValuesAreReadAndCleared) {
    tcpRegistry reg;
    setRegistryValue("Root Data Path", QStringLiteral("C:"));
    // A bare drive gets a backslash added, while other roots come back as stored.
    EXPECT_EQ(reg.GetRootDataPath(), "C:\\");
    setRegistryValue("Root Data Path", QStringLiteral("\\data\\root"));
    EXPECT_EQ(reg.GetRootDataPath(), "\\data\\root");
    reg.SetCurrentDataPath(QStringLiteral("\\data\\one\\"));
    EXPECT_EQ(registryValue("Current Practice"), "\\data\\one\\");
    // The practice is stored with its trailing backslash but read back without it.
    EXPECT_EQ(reg.GetCurrentDataPath(), "\\data\\one");
    reg.ClearCurrentDataPath();
    reg.ClearRootDataPath();
    EXPECT_EQ(registryValue("Current Practice"), QString());
    EXPECT_EQ(registryValue("Root Data Path"), QString());
    // None of these reads or clears opens a dialog.
    EXPECT_EQ(dialogs.answered() + dialogs.unexpected(), 0);
}

TEST_F(RegistryPaths, AnEmptyRootAsksUntilConfirmedOrCancelled) {
    tcpRegistry reg;
    dialogs.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Find Clinova Database");
        clickButton(dialog, "btnCancel");
    });
    // An empty root opens the browse dialog, and cancelling it leaves the root empty.
    EXPECT_EQ(reg.GetRootDataPath(), QString());
    EXPECT_TRUE(dialogs.allUsed());

    // Typed with forward slashes, stored with backslashes; the practice is forgotten.
    const QString root = path("root");
    QDir().mkpath(root);
    // The empty zvdblist.adt file marks the folder as an existing root, so no create question is
    // asked.
    QFile(QDir(root).filePath(QStringLiteral("zvdblist.adt"))).open(QIODevice::WriteOnly);
    setRegistryValue("Current Practice", QStringLiteral("/old"));
    dialogs.then([&](QDialog& dialog) {
        static_cast<TFormDBBrowse&>(dialog).SetPath(root + "/");
        clickButton(dialog, "btnOK");
    });
    QString stored = root;
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The trailing slash is dropped and forward slashes become backslashes, both in the result and
    // in the registry. Choosing a root also clears the current practice.
    EXPECT_EQ(reg.GetRootDataPath(), stored);
    EXPECT_EQ(registryValue("Root Data Path"), stored);
    EXPECT_EQ(registryValue("Current Practice"), QString());
    EXPECT_TRUE(messages.empty()); // the list is there: no question
}

TEST_F(RegistryPaths, ANewRootFolderIsMadeOnlyAfterYes) {
    tcpRegistry reg;
    const QString wanted = path("new/root");
    dialogs.then([&](QDialog& dialog) {
        static_cast<TFormDBBrowse&>(dialog).SetPath(wanted);
        answer = QMessageBox::No;
        clickButton(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible()); // No keeps the dialog open, with nothing made
        EXPECT_FALSE(QFileInfo::exists(path("new")));
        answer = QMessageBox::Yes;
        clickButton(dialog, "btnOK");
    });
    // Two messages are recorded, the first being the create question. After Yes, the nested
    // folders are made and the root is stored in outside form.
    EXPECT_TRUE(reg.BrowseRootDataPath(QString()));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "This is not an existing root data directory.  Do you want to "
                                "create a new one?");
    EXPECT_TRUE(QFileInfo(wanted).isDir());
    EXPECT_EQ(sys::fromOutsidePath(registryValue("Root Data Path")), wanted);
}

TEST_F(RegistryPaths, AFolderThatCannotBeMadeKeepsTheDialogOpen) {
    tcpRegistry reg;
    QFile(path("file")).open(QIODevice::WriteOnly); // a file where a folder would go
    answer = QMessageBox::Yes;
    dialogs.then([&](QDialog& dialog) {
        static_cast<TFormDBBrowse&>(dialog).SetPath(path("file/root"));
        clickButton(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        clickButton(dialog, "btnCancel");
    });
    // After Yes the folder cannot be made, so the rights message follows the question and the
    // dialog stays open. Cancelling then returns false and stores nothing.
    EXPECT_FALSE(reg.BrowseRootDataPath(QString()));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "You do not have rights to this path.");
    EXPECT_EQ(registryValue("Root Data Path"), QString());
}

TEST_F(RegistryPaths, HeldKeysClearTheRememberedPaths) {
    struct Case {
        QList<int> held;
        bool rootKept;
        bool practiceKept;
    };
    // No held key keeps both values, F8 clears only the practice, and F7 clears both.
    for (const Case& c : {Case{{}, true, true}, Case{{Qt::Key_F8}, true, false},
                          Case{{Qt::Key_F7}, false, false}}) {
        setRegistryValue("Root Data Path", QStringLiteral("/root"));
        setRegistryValue("Current Practice", QStringLiteral("/practice"));
        SetHeldKeysForTesting(c.held);
        TcpDataModule module;
        // nullopt hands key queries back to the window system once the module is built.
        SetHeldKeysForTesting(std::nullopt);
        EXPECT_EQ(registryValue("Root Data Path").isEmpty(), !c.rootKept);
        EXPECT_EQ(registryValue("Current Practice").isEmpty(), !c.practiceKept);
    }
    EXPECT_FALSE(IsKeyHeld(Qt::Key_F7)); // headless: the window system cannot tell
}
