/*
 * Tests the parts of the backup window one at a time: command-line parsing, fitting text into
 * controls, the backup file list, the folder dialog, registry key naming, focus notices from the
 * list, and the archive callbacks that become prompts and meter updates. Each test uses helpers
 * from the BackupTest fixture. makePractice creates a practice data folder and open builds the
 * window from a command line. messages collects the text of every message box shown, and answers
 * queues the buttons that those boxes return, in order. onModal receives each modal dialog and
 * decides its result, so no dialog waits for a user.
 */
#include "backup/main/backup_command_line.h"
#include "backup/main/file_list_box.h"
#include "backup/main/fit_text.h"
#include "backup/main/folder_dialog.h"
#include "backup/main/registry_store.h"
#include "backup/main/vaultix_events.h"
#include "backup_fixture.h"
#include "library/controls/cp_focus.h"
#include "library/controls/cp_meter.h"
#include "platform/archive/archive_writer.h"
#include "platform/system/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

// parse adds a trailing slash to the data path, upper-cases the mode and turns backslashes in the
// destination into slashes, so "C:\\Bk" becomes "C:/Bk". AUTO turns on both unattended running and
// lock files.
TEST_F(BackupTest, CommandLineArguments) {
    const QString data = makePractice();
    // The four positions are data folder, mode, destination and password.
    BackupCommandLine line = BackupCommandLine::parse({data, "auto", "C:\\Bk", "pw"});
    EXPECT_EQ(line.dataPath, data + "/");
    EXPECT_EQ(line.modeText, "AUTO");
    EXPECT_TRUE(line.unattended);
    EXPECT_TRUE(line.lockFiles);
    EXPECT_EQ(line.destination, "C:/Bk");
    EXPECT_EQ(line.password, "pw");

    // AutoIgnore is still parsed as an unattended mode, but it keeps lockFiles off. A fifth
    // argument makes the whole list lose its password.
    line = BackupCommandLine::parse({data, "AutoIgnore", "", "pw", "extra"});
    EXPECT_FALSE(line.lockFiles);
    EXPECT_TRUE(line.password.isEmpty()); // only exactly four arguments carry a password

    // The editor's spelling of the documents folder finds the real one.
    QDir().mkpath(data + "/SkwData");
    // "skwdata" matches the existing "SkwData" folder regardless of case, and the trailing
    // backslash is normalised. In the plain backup mode the destination "x" is discarded, so only
    // the automatic modes keep one.
    line = BackupCommandLine::parse({data + "\\skwdata\\", "backup", "x", "y"});
    EXPECT_EQ(line.dataPath, data + "/SkwData/");
    EXPECT_TRUE(line.destination.isEmpty());
    EXPECT_EQ(line.operationKind, BackupCommandLine::Backup);
}

// FitTextToControl writes the text when it fits the control's width. Otherwise it writes the
// fallback and puts the full text in the tooltip. FitStatusText chooses that fallback from the
// mode: RBACKUP gives "Backing up files..." and RESTORE gives "Restoring data...".
TEST_F(BackupTest, FitTextFallsBackToTheStatusText) {
    QWidget form;
    auto* label = new QLabel(&form);
    // At 60 pixels wide, "short" fits but the long path below does not.
    label->resize(60, 16);
    FitTextToControl(&form, label, "short", FitStatusText("BACKUP"));
    EXPECT_EQ(label->text(), "short");
    const QString wide = "/a/rather/long/path/name/that/does/not/fit.skd";
    FitTextToControl(&form, label, wide, FitStatusText("RBACKUP"));
    EXPECT_EQ(label->text(), "Backing up files...");
    FitTextToControl(&form, label, wide, FitStatusText("RESTORE"));
    EXPECT_EQ(label->text(), "Restoring data...");
    EXPECT_EQ(label->toolTip(), wide);
    // Once a text fits again, the tooltip left by an earlier fallback is cleared.
    FitTextToControl(&form, label, "short", FitStatusText("BACKUP"));
    EXPECT_EQ(label->toolTip(), "");

    // A check box gets the full text even at 20 pixels wide, and a push button keeps its own
    // caption. Only the label is given the fallback.
    auto* check = new QCheckBox(&form);
    check->resize(20, 16);
    FitTextToControl(&form, check, wide, "x");
    EXPECT_EQ(check->text(), wide);
    auto* button = new QPushButton("keep", &form);
    FitTextToControl(&form, button, wide, "x");
    EXPECT_EQ(button->text(), "keep");
}

// The list shows only .qzv files, so c.txt is left out and the count is 2. FileName returns the
// full path of the selection. A missing folder makes SetDirectory return false and empties both
// the list and FileName.
TEST_F(BackupTest, FileListBoxFollowsItsFolder) {
    write(path("bk/b.qzv"), "");
    write(path("bk/A.qzv"), "");
    write(path("bk/c.txt"), "");
    tcpFileListBox list;
    EXPECT_TRUE(list.SetDirectory(path("bk")));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "A.qzv");
    EXPECT_TRUE(list.SelectFile("b.qzv"));
    EXPECT_EQ(list.FileName(), path("bk/b.qzv"));
    EXPECT_FALSE(list.SetDirectory(path("nowhere")));
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.FileName().isEmpty());
}

// The list's tooltip names the kind of the selected file. A zip holding zvpat.adt is a practice
// backup, and a file that is not a zip is invalid. Selecting an invalid file raises no message
// box.
TEST_F(BackupTest, KindHintOfTheSelectedFile) {
    const QString folder = makePractice();
    QDir().mkpath(path("bk"));
    {
        // The block ends the writer's life before the window opens the archive.
        zip::ArchiveWriter writer(path("bk/p.qzv"));
        writer.addData("zvpat.adt", "p");
        writer.close();
    }
    write(path("bk/q.qzv"), "not a zip");
    auto form = open({folder, "restore"});
    form->edPath->setText(path("bk/p.qzv"));
    auto* list = form->findChild<tcpFileListBox*>("flbBackup");
    ASSERT_TRUE(list->SelectFile("p.qzv"));
    EXPECT_EQ(list->toolTip(), "p.qzv: Practice Backup");
    ASSERT_TRUE(list->SelectFile("q.qzv"));
    EXPECT_EQ(list->toolTip(), "q.qzv: Invalid Backup");
    EXPECT_TRUE(messages.isEmpty());
    // The click handler copies the list's selection into edPath. The list then reports that same
    // file.
    form->flbBackupClick();
    EXPECT_EQ(form->edPath->text(), path("bk/q.qzv"));
    EXPECT_EQ(list->FileName(), path("bk/q.qzv"));
}

namespace {
// The key press goes straight to the widget, whatever has focus. No key release follows it.
void press(QWidget* widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}
} // namespace

TEST_F(BackupTest, KeyboardWorksTheWindow) {
    const QString folder = makePractice();
    write(path("bk/a.qzv"), "");
    write(path("bk/b.qzv"), "");
    auto form = open({folder, "restore"});
    const QRect screen = form->screen()->availableGeometry();
    // The window opens centred on the available screen, to within 8 pixels of Manhattan distance.
    EXPECT_LE((form->geometry().center() - screen.center()).manhattanLength(), 8);

    // Arrowing through the list takes the file, as a click does.
    form->edPath->setText(path("bk/a.qzv"));
    auto* list = form->findChild<tcpFileListBox*>("flbBackup");
    EXPECT_EQ(list->FileName(), path("bk/a.qzv")); // the list shows what the box names
    // Down moves the selection from a.qzv to b.qzv, and the window takes the new file into edPath.
    press(list, Qt::Key_Down);
    EXPECT_EQ(form->edPath->text(), path("bk/b.qzv"));
    EXPECT_EQ(list->FileName(), path("bk/b.qzv"));

    // After a run the focus is on Start again, not on Help.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->btnStartBR->setFocus();
    {
        // The archive is a valid zip but has no practice file, so Start reports it as invalid.
        zip::ArchiveWriter writer(path("bk/other.qzv"));
        writer.addData("other.txt", "not a backup");
        writer.close();
    }
    form->edPath->setText(path("bk/other.qzv"));
    form->btnStartBR->click();
    EXPECT_EQ(messages.last(), "The selected backup file is invalid.");
    EXPECT_EQ(QApplication::focusWidget(), form->btnStartBR);

    // Escape is Close, but not while Close is disabled.
    form->btnClose->setEnabled(false);
    // Escape sent to the edit box reaches the window's Close handling only while Close is enabled.
    press(form->edPath, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    form->btnClose->setEnabled(true);
    press(form->edPath, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // The window is destroyed before pending events run, so its posted notices arrive after it is
    // gone.
    form.reset();
    QCoreApplication::processEvents(); // the focus notices of the closed window
}

// Find opens a file dialog titled "Selection". Choosing a folder writes that folder with a
// trailing slash into edPath, clears ArchiveName and leaves Start enabled.
TEST_F(BackupTest, FindChoosesAFolderAndDropsTheName) {
    QDir().mkpath(path("chosen"));
    auto form = open({makePractice(), "backup"});
    form->edPath->setText(path("old/name.qzv"));
    QString title;
    // The dialog is not shown; this callback picks the "chosen" folder and reports Accepted.
    onModal = [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        title = files.windowTitle();
        files.setDirectory(path("chosen"));
        files.selectFile(path("chosen"));
        return int(QDialog::Accepted);
    };
    form->findChild<QToolButton*>("sbtnFind")->click();
    EXPECT_EQ(title, "Selection");
    EXPECT_EQ(form->edPath->text(), path("chosen") + "/");
    EXPECT_TRUE(form->ArchiveName.isEmpty());
    EXPECT_TRUE(form->btnStartBR->isEnabled());

    // With a Directory that does not exist, the dialog opens in the current directory. Rejecting
    // it makes Execute return false.
    TFolderDialog dialog;
    dialog.Directory = path("no/such");
    onModal = [&](QDialog& d) {
        title = static_cast<QFileDialog&>(d).directory().absolutePath();
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(title, QDir::currentPath());
    EXPECT_EQ(dialog.Version(), "1.0.2.0");
}

// SetKeyName drops the leading backslash and the trailing separator, and turns slashes into
// backslashes. WriteString stores the value under KeyName plus the section. Reading it back with
// different letter case still finds it. A missing value gives the default passed in.
TEST_F(BackupTest, RegistryStoreKeyLevels) {
    tcpRegistryStore store;
    store.SetKeyName("\\Software\\Jorvane\\Backup/home/me/data/");
    EXPECT_EQ(store.KeyName(), "Software\\Jorvane\\Backup\\home\\me\\data");
    store.WriteString("TformMain", "edPath.Text", "x");
    EXPECT_EQ(sys::Registry().readString("software\\jorvane\\backup\\home\\me\\data\\tformmain",
                                         "EDPATH.TEXT"),
              "x");
    EXPECT_EQ(store.ReadString("TformMain", "missing", "d"), "d");
}

// Focus in and focus out each post one CpFocusEvent. Its lParam carries the list's address on
// entering and 1 on leaving.
TEST_F(BackupTest, FileListPostsTheFocusNotification) {
    tcpFileListBox list;
    list.show();
    int entered = 0;
    int left = 0;
    struct Watcher : QObject {
        int* entered;
        int* left;
        const QObject* list;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == CpFocusEvent::eventType()) {
                const auto lParam = static_cast<CpFocusEvent*>(event)->lParam();
                ++*(lParam == 1 ? left : entered);
                EXPECT_TRUE(lParam == 1 || lParam == quintptr(list));
            }
            // Returning false lets every event go on to its target.
            return false;
        }
    } watcher;
    watcher.entered = &entered;
    watcher.left = &left;
    watcher.list = &list;
    qApp->installEventFilter(&watcher);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&list, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&list, &out);
    // The posted notices are delivered only here, so the counts are checked after this call.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

// With the Ask policy, each archive callback becomes a message box in the program's words. The
// replies come from answers, in order.
TEST_F(BackupTest, ArchiveEventsAskInTheProgramsWords) {
    auto form = open({makePractice(), "backup"});
    VaultixEvents events(*form, VaultixEvents::FailurePolicy::Ask);
    using Kind = zip::ArchiveEvents::VolumeKind;
    answers = {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok};
    // The replies Ok, Cancel, Ok, Ok give false, true, false, false, so a volume request returns
    // true only for Cancel. A blank volume is named by its number, the first and last by their
    // names, and a middle one by both.
    EXPECT_FALSE(events.volumeRequest(Kind::Blank, 3, "a.z03"));
    EXPECT_TRUE(events.volumeRequest(Kind::First, 1, "a.z01"));
    EXPECT_FALSE(events.volumeRequest(Kind::Middle, 2, "a.z02"));
    EXPECT_FALSE(events.volumeRequest(Kind::Last, 4, "a.qzv"));
    EXPECT_EQ(messages,
              (QStringList{
                  "Please insert disk for volume #3 of the set or press ok.",
                  "Please insert the first disk containing volume a.z01 of the set or press ok.",
                  "Please insert disk #2 containing volume a.z02 of the set or press ok.",
                  "Please insert the last disk containing volume a.qzv of the set or press ok.",
              }));
    messages.clear();
    EXPECT_TRUE(events.diskFull(2));
    EXPECT_EQ(messages, QStringList{"The volume is full."});

    using Action = zip::ArchiveEvents::FailureAction;
    // Abort, Retry and Ignore each map to the matching FailureAction. The error text appears in
    // quotes inside the question.
    const std::pair<QMessageBox::StandardButton, Action> choices[] = {
        {QMessageBox::Abort, Action::Abort},
        {QMessageBox::Retry, Action::Retry},
        {QMessageBox::Ignore, Action::Ignore}};
    for (const auto& [button, action] : choices) {
        messages.clear();
        answers = {button};
        EXPECT_EQ(events.fileFailure("x.adt", "Cannot read the file \"x.adt\"."), action);
        EXPECT_EQ(messages, QStringList{"An error occured, \"Cannot read the file \"x.adt\".\" Do "
                                        "you wish to retry, ignore or abort?"});
    }

    // The password callback hands back StoredPassword and shows no prompt.
    form->StoredPassword = "stored";
    QString password;
    EXPECT_TRUE(events.password("x.adt", password));
    EXPECT_EQ(password, "stored");
    // While nothing is cancelled, progress callbacks return false.
    EXPECT_FALSE(events.fileProgress("first.adt", 1));
    EXPECT_FALSE(events.fileProgress("short.adt", 2.5)); // halves go to the even neighbour
    // 2.5 rounds to 2 here, and 3.5 rounds to 4 below.
    EXPECT_EQ(form->meterOneFile->Value(), 2);
    // The label names the last item when the window next handles its events.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->labStatus->text(), "short.adt");
    // Once CancelRequested is set, every progress callback returns true.
    form->CancelRequested = true;
    EXPECT_TRUE(events.overallProgress(3.5));
    EXPECT_EQ(form->meterAllFiles->Value(), 4);
    // A 200-character name does not fit. The label shows the backup status text instead and keeps
    // the name in its tooltip.
    EXPECT_TRUE(events.fileProgress(QString(200, 'n'), 50));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->labStatus->text(), "Backing up files...");
    EXPECT_EQ(form->labStatus->toolTip(), QString(200, 'n'));
    // The status of the step after the last item stays on the label.
    EXPECT_TRUE(events.fileProgress("last.adt", 60));
    form->labStatus->setText("Extracting Files");
    QCoreApplication::processEvents();
    EXPECT_EQ(form->labStatus->text(), "Extracting Files");

    // An unattended run shows nothing, so it fits no text and draws no meter; cancel holds.
    form->Unattended = true;
    EXPECT_TRUE(events.fileProgress("other.adt", 80));
    EXPECT_TRUE(events.overallProgress(90));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->labStatus->text(), "Extracting Files");
    // The meters keep 60 and 4, the values from the last attended calls.
    EXPECT_EQ(form->meterOneFile->Value(), 60);
    EXPECT_EQ(form->meterAllFiles->Value(), 4);
}
