/*
 * Tests the backup program's start-up. They check how the mode argument picks the window's
 * operation, captions, layout and help topic. They check that lock files in the data folder are
 * made on open and removed on close, and that a second copy, or a lock file that cannot be made,
 * stops start-up. They check how the archive path is filled in, remembered per data folder in the
 * registry, and split into folder and name. Most tests open forms through the fixture's open() on
 * a folder from makePractice() and find widgets by object name; the last test reads the debug
 * switch from an ini file.
 */
#include "backup/main/backup_lock_files.h"
#include "backup/main/debug_log.h"
#include "backup/main/file_list_box.h"
#include "backup/main/vaultix_app.h"
#include "backup_fixture.h"
#include "library/controls/cp_button.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Full path of the main lock file in a data folder; the tests expect it to exist while a form is
// open and to be gone once the form closes.
QString lockPath(const QString& folder) {
    return folder + "/" + BackupLockFiles::MainName;
}
// Path of the second lock file, which start-up fills with a sentence telling other programs the
// folder is busy.
QString messageLockPath(const QString& folder) {
    return folder + "/" + BackupLockFiles::MessageName;
}

} // namespace

// Each case pairs a mode argument with what the window must show for it.
TEST_F(BackupTest, EveryModeSetsItsWindow) {
    struct Case {
        QString mode;
        int operation;
        bool rootMode;
        QString caption;
        QString start;
        QString destinationLabel;
        bool splittingShown;
        int help;
    };
    // The mode word is matched without regard to case ("RBACKUP", "Restore" and "rrestore" all
    // work), and an empty mode acts as "view". An unknown word such as "whatever" gives operation
    // 1 and help topic 5, yet the backup caption, start text, label and splitting panel.
    const Case cases[] = {
        {"", 2, false, "Clinova View Backup", "&View Backup", "Backup File Path and Name", false,
         4},
        {"view", 2, false, "Clinova View Backup", "&View Backup", "Backup File Path and Name",
         false, 4},
        {"backup", 0, false, "Clinova Backup", "&Start Backup", "Destination File Path and Name",
         true, 3},
        {"RBACKUP", 0, true, "Clinova Backup Root Data", "&Start Backup",
         "Destination File Path and Name", true, 800},
        {"Restore", 1, false, "Clinova Restore", "&Start Restore", "Backup File Path and Name",
         false, 5},
        {"rrestore", 1, true, "Clinova Restore Root Data", "&Start Restore",
         "Backup File Path and Name", false, 801},
        {"whatever", 1, false, "Clinova Backup", "&Start Backup", "Destination File Path and Name",
         true, 5},
    };
    // All cases share one folder. A form that left its lock files behind would block the next
    // case, so the checks after close matter for the whole loop.
    const QString folder = makePractice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        auto form = open({folder, c.mode});
        EXPECT_EQ(form->OperationKind, c.operation);
        EXPECT_EQ(form->RootMode, c.rootMode);
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->findChild<TcpButton*>("btnStartBR")->text(), c.start);
        EXPECT_EQ(form->findChild<QLabel*>("lblDestination")->text(), c.destinationLabel);
        EXPECT_EQ(form->findChild<QFrame*>("pnDiskSplitting")->isVisible(), c.splittingShown);
        EXPECT_EQ(form->HelpTopic(), c.help);
        EXPECT_TRUE(QFileInfo::exists(lockPath(folder)));
        // The spy is attached after the form opens, so it counts only the click below; its one
        // argument must be the topic HelpTopic reports.
        QSignalSpy help(form.get(), &TfrmVaultix::helpRequested);
        form->findChild<TcpButton*>("btnHelp")->click();
        ASSERT_EQ(help.size(), 1);
        EXPECT_EQ(help.first().first().toInt(), c.help);
        // Closing the form, not destroying it, must already remove both lock files.
        form->close();
        EXPECT_FALSE(QFileInfo::exists(lockPath(folder)));
        EXPECT_FALSE(QFileInfo::exists(messageLockPath(folder)));
    }
}

// Restore and view place the drive box at different heights and give the source label different
// words. Resetting the restore form frees the folder's locks before the view form opens on it.
TEST_F(BackupTest, RestoreAndViewLayouts) {
    const QString folder = makePractice();
    auto restore = open({folder, "restore"});
    EXPECT_EQ(restore->findChild<QFrame*>("pnldrivebox")->y(), 188);
    EXPECT_EQ(restore->findChild<QFrame*>("bvlStatus")->y(), 346);
    EXPECT_EQ(restore->findChild<QLabel*>("lblSourcePath")->text(), "Destination Path");
    EXPECT_EQ(restore->findChild<QLabel*>("lblBackupProgress")->text(), "Restore Progress");
    restore.reset();

    auto view = open({folder});
    EXPECT_EQ(view->findChild<QFrame*>("pnldrivebox")->y(), 236);
    EXPECT_EQ(view->findChild<QLabel*>("lblSourcePath")->text(), "Data Path");
    // Three files are written, but only the .qzv and .qzh ones are expected in the list, so the
    // list keeps just those extensions.
    write(path("bk/a.qzv"), "x");
    write(path("bk/b.qzh"), "x");
    write(path("bk/c.zip"), "x");
    // Setting the path text alone fills the list from that file's folder.
    view->edPath->setText(path("bk/a.qzv"));
    auto* list = view->findChild<tcpFileListBox*>("flbBackup");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "a.qzv");
    EXPECT_EQ(list->item(1)->text(), "b.qzh");
}

// The folder a run reads or writes is named in every mode, however deep it lies: cut in the
// middle where the label is too narrow, whole in the tooltip.
TEST_F(BackupTest, EveryModeNamesItsFolder) {
    // A deep path with a trailing slash, long enough that the label cannot show it whole.
    const QString folder = makePractice("DemoData/Northgate Family Practice/SkwData") + "/";
    const QString caption[][2] = {
        {"restore", "Destination Path"}, {"", "Data Path"}, {"backup", "Source Path"}};
    for (const auto& [mode, label] : caption) {
        SCOPED_TRACE(mode.toStdString());
        auto form = open({folder, mode});
        // Waits until the window is exposed, so the label has its laid-out width before its text
        // is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_EQ(form->findChild<QLabel*>("lblSourcePath")->text(), label);
        const auto* shown = form->findChild<QLabel*>("labSourcePath");
        const QString text = shown->text();
        // Together, the four checks below prove that the middle is cut. The first four characters
        // and the last folder remain, with U+2026 between them, and the result fits the label's
        // contents rect.
        EXPECT_TRUE(text.startsWith(folder.left(4))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("/SkwData/")) << text.toStdString();
        EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(text), shown->contentsRect().width());
        EXPECT_EQ(shown->toolTip(), folder);
    }
}

// The first copy writes the sentence into the message lock file. A second form on the same folder
// gets an error naming the main lock file.
TEST_F(BackupTest, LockFilesHoldTheSentenceAndRefuseASecondCopy) {
    const QString folder = makePractice();
    auto first = open({folder, "backup"});
    ASSERT_TRUE(first->StartupError().isEmpty());
    EXPECT_EQ(read(messageLockPath(folder)),
              "Backup in progress.  Please select another practice.");

    auto second = open({folder, "restore"});
    EXPECT_TRUE(second->StartupError().contains("_LpLock.lok"))
        << second->StartupError().toStdString();
    second.reset(); // must not take the first copy's files with it
    EXPECT_TRUE(QFileInfo::exists(lockPath(folder)));
    EXPECT_TRUE(QFileInfo::exists(messageLockPath(folder)));

    // Destroying the copy that made the lock files removes both of them.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(lockPath(folder)));
    EXPECT_FALSE(QFileInfo::exists(messageLockPath(folder)));
}

// A folder that does not exist cannot take the lock file, so the error begins "Cannot create
// file".
TEST_F(BackupTest, LockFileThatCannotBeMadeStopsStartUp) {
    auto missing = open({path("no/such/folder"), "backup"});
    EXPECT_TRUE(missing->StartupError().startsWith("Cannot create file"));
    EXPECT_EQ(missing->windowTitle(), "Clinova Backup"); // start-up went no further

    // A planted link is not followed.
    const QString folder = makePractice();
    write(path("elsewhere.txt"), "precious");
    // The main lock file's name is taken in advance by a symbolic link to another file. Start-up
    // must report an error and leave that file's contents as they were.
    ASSERT_TRUE(QFile::link(path("elsewhere.txt"), lockPath(folder)));
    auto linked = open({folder, "backup"});
    EXPECT_FALSE(linked->StartupError().isEmpty());
    EXPECT_EQ(read(path("elsewhere.txt")), "precious");
}

// RunVaultix shows the start-up error as one message and returns exit code 1.
TEST_F(BackupTest, ProgramEndsAfterShowingTheLockFileError) {
    EXPECT_EQ(RunVaultix({path("no/such/folder"), "backup"}), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot create file")) << messages[0].toStdString();
}

// Closing the form stores the path text under the value "edPath.Text" in a key that embeds the
// absolute data folder path. Reopening the same folder, even in another mode, restores the text
// and takes ArchiveName from its file name part; a different folder does not see it.
TEST_F(BackupTest, ArchivePathIsRememberedPerDataFolder) {
    const QString one = makePractice("one");
    const QString two = makePractice("two");
    {
        auto form = open({one, "backup"});
        form->edPath->setText(path("bk/one.qzv"));
        form->close();
    }
    const sys::Registry registry;
    QString key = "Software\\Jorvane\\Backup" + QDir(one).absolutePath() + "\\TformMain";
    EXPECT_EQ(registry.readString(key, "edPath.Text").value_or(""), path("bk/one.qzv"));

    auto again = open({one, "restore"});
    EXPECT_EQ(again->edPath->text(), path("bk/one.qzv"));
    EXPECT_EQ(again->ArchiveName, "one.qzv");
    auto other = open({two, "backup"});
    EXPECT_NE(other->edPath->text(), path("bk/one.qzv"));
}

// The pinned clock makes the default name "zv" plus month, day and two-digit year joined by
// underscores: zv03_07_25.qzv. It goes into the home folder's Documents folder when that exists,
// and into the home folder itself otherwise.
TEST_F(BackupTest, FirstShowFillsTheDefaultPath) {
    const sys::FixedClock clock(QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
    const QString folder = makePractice();
    auto form = open({folder, "backup"});
    EXPECT_EQ(form->ArchiveName, "zv03_07_25.qzv");
    EXPECT_EQ(form->edPath->text(), path("home/zv03_07_25.qzv")); // no Documents folder yet
    form.reset();
    // Documents is made only after the first form is gone, so the second open shows that the
    // folder is looked up again on each start-up.
    QDir().mkpath(path("home/Documents"));
    form = open({folder, "backup"});
    EXPECT_EQ(form->edPath->text(), path("home/Documents/zv03_07_25.qzv"));
}

// A dot in a folder name is not taken for an extension. "Data.old/x" splits into folder Data.old/
// and name x, while an existing folder on its own gives that folder with a slash and an empty
// name.
TEST_F(BackupTest, PathBoxSplitsFolderAndName) {
    QDir().mkpath(path("Data.old"));
    QDir().mkpath(path("plain"));
    auto form = open({makePractice(), "backup"});
    form->edPath->setText(path("Data.old/x"));
    EXPECT_EQ(form->ArchiveDir, path("Data.old") + "/");
    EXPECT_EQ(form->ArchiveName, "x");
    form->edPath->setText(path("plain"));
    EXPECT_EQ(form->ArchiveDir, path("plain") + "/");
    EXPECT_EQ(form->ArchiveName, "");
    // A folder that does not exist keeps the last values and empties the list.
    form->edPath->setText(path("missing/y.qzv"));
    EXPECT_EQ(form->ArchiveDir, path("plain") + "/");
    EXPECT_EQ(form->findChild<tcpFileListBox*>("flbBackup")->count(), 0);
}

// Only the exact text "True" turns logging on; "true" and "1" leave it off.
TEST_F(BackupTest, DebugSwitchIsExactlyTrue) {
    for (const auto& [value, on] :
         {std::pair{QByteArray("True"), true}, {"true", false}, {"1", false}}) {
        // The ini file is written with CRLF line ends under a [DEBUGGING] section.
        write(path("prog/ads.ini"), "[DEBUGGING]\r\nTurnOn=" + value + "\r\n");
        ReadDebugSwitch();
        EXPECT_EQ(DebugLogOn(), on) << value.constData();
    }
    // With the ini file gone, the next read turns logging off again, so each ReadDebugSwitch call
    // sets the state afresh.
    QFile::remove(path("prog/ads.ini"));
    ReadDebugSwitch();
    EXPECT_FALSE(DebugLogOn());
}
