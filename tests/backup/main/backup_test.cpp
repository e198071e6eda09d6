/*
 * Drives the backup window end to end and judges the archives it writes with outside readers:
 * Python's zipfile, unzip, 7z and diff. Each test builds sample folders through BackupTest, sets
 * the window's fields, clicks Start, then checks the recorded messages and modal dialogs, the
 * entry names and flags Python lists, and whether extracted files match their sources. Password
 * tests cover confirmation, the bytes the password becomes, refusal of characters the archive
 * cannot hold, and a pasted control character; others cover archive naming, disc splitting, a
 * failed run and the report of items left out.
 */
#include "backup/main/backup_password.h"
#include "backup_fixture.h"
#include "library/controls/cp_meter.h"
#include "library/controls/cp_vedit.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/classic_cipher.h"
#include "platform/archive/zip_error.h"
#include "platform/system/clock.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <utility>

namespace {

// Names, comment and the presence of a Zip64 extra field on every entry, as Python reads them.
const char* ListScript = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(repr(z.comment))
for i in z.infolist():
    extra, ids = i.extra, set()
    while len(extra) >= 4:
        ident = int.from_bytes(extra[0:2], 'little'); size = int.from_bytes(extra[2:4], 'little')
        ids.add(ident); extra = extra[4 + size:]
    print(i.filename, 'zip64' if 1 in ids else 'no-zip64', 'enc' if i.flag_bits & 1 else 'plain')
)";

// Types text as a keyboard of another alphabet sends it (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text) {
    // Each character goes as its own press and release, with Key_unknown and the character as the
    // event text, so the edit inserts the text itself.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent delivers at once to this widget, whatever holds the focus.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

TEST_F(BackupTest, PracticeBackupTakesEverySubfolderButTemporaryAndLockFiles) {
    const QString folder = makePractice();
    // Temporary, "._" and .LOK files, one of them in a subfolder, are meant to stay out; the
    // hidden file is meant to go in.
    write(folder + "/work.tmp", "t");
    write(folder + "/old._", "t");
    write(folder + "/sub/x.LOK", "t");
    write(folder + "/.hidden", "h");
    const QString archive = path("bk/practice.qzv");
    QDir().mkpath(path("bk"));
    backUp(folder, archive);
    EXPECT_TRUE(messages.contains("Backup complete.")) << messages.join("|").toStdString();

    ASSERT_EQ(python(ListScript, {archive}), 0) << output.toStdString();
    // ListScript prints the repr of the archive comment first, so output must open with the
    // comment shown here.
    EXPECT_TRUE(output.startsWith("b'Practice Data\\r\\n27'"));
    // " zip64" after a name means the entry carries the Zip64 extra field, header id 1. Folder
    // entries end in '/'.
    for (const char* name : {"zvpat.adt", "zvtrn.adt", "SkwData/", "SkwData/Letter/",
                             "SkwData/Letter/a.skd", ".hidden", "sub/"})
        EXPECT_TRUE(output.contains(QString(name) + " zip64")) << name;
    // "no-zip64" anywhere means some entry lacks the field.
    for (const char* name : {"work.tmp", "old._", "x.LOK", "_LpLock", "no-zip64"})
        EXPECT_FALSE(output.contains(name)) << name;

    // unzip -tq checks every entry quietly; exit code 0 means all passed.
    ASSERT_EQ(run("unzip", {"-tq", archive}), 0) << output.toStdString();
    QDir().mkpath(path("out"));
    ASSERT_EQ(run("unzip", {"-q", archive, "-d", path("out")}), 0);
    // The left-out files are deleted from the source, so diff -r compares only what the archive
    // should hold.
    for (const char* excluded : {"work.tmp", "old._", "sub/x.LOK"})
        QFile::remove(folder + "/" + excluded);
    // diff -r exits with 0 only when both trees have the same files with the same contents.
    EXPECT_EQ(run("diff", {"-r", folder, path("out")}), 0) << output.toStdString();
}

TEST_F(BackupTest, RootBackupTakesOnlyTheTopFolder) {
    const QString folder = makeRoot();
    const QString archive = path("root.qzv");
    // RBACKUP mode takes only the top folder's files, so sub/deep.adt must be absent.
    backUp(folder, archive, "RBACKUP");
    ASSERT_EQ(python(ListScript, {archive}), 0);
    EXPECT_TRUE(output.startsWith("b'Root Data\\r\\n27'"));
    EXPECT_TRUE(output.contains("SharedData.add zip64"));
    EXPECT_TRUE(output.contains("zvdblist.adt zip64"));
    // "sub" covers both the folder entry and the file inside it.
    EXPECT_FALSE(output.contains("sub"));
}

TEST_F(BackupTest, PasswordProtectsTheArchiveForEveryReader) {
    const QString archive = path("secret.qzv");
    backUp(makePractice(), archive, "backup", "pw");
    ASSERT_EQ(python(ListScript, {archive}), 0);
    // ListScript prints "enc" when bit 0 of the entry's general purpose flags is set.
    EXPECT_TRUE(output.contains("zvpat.adt zip64 enc"));
    EXPECT_EQ(run("unzip", {"-tq", "-P", "pw", archive}), 0) << output.toStdString();
    EXPECT_EQ(run("7z", {"t", "-ppw", archive}), 0) << output.toStdString();
    // A wrong password must fail in both readers, not only the right one pass.
    EXPECT_NE(run("unzip", {"-tq", "-P", "wrong", archive}), 0);
    EXPECT_NE(run("7z", {"t", "-pwrong", archive}), 0);
}

TEST_F(BackupTest, PasswordBytesAreCp1252) {
    // A password with one non-ASCII Latin-1 character, which cp1252 holds as a single byte.
    const QString password = QString::fromLatin1("s3cr\xe9t");
    const QString archive = path("secret.qzv");
    backUp(makePractice(), archive, "backup", password);
    // The script encodes the password as cp1252 and runs testzip, which returns None when every
    // entry checks; an exception prints "refused".
    const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1]); z.setpassword(sys.argv[2].encode('cp1252'))\n"
        "try:\n    bad = z.testzip()\nexcept Exception:\n    bad = 'refused'\n"
        "print(bad)\n";
    ASSERT_EQ(python(script, {archive, password}), 0) << output.toStdString();
    EXPECT_EQ(output.trimmed(), "None");
    // The exit code is ignored here: a wrong password must print anything but None.
    python(script, {archive, "nope"});
    EXPECT_NE(output.trimmed(), "None");
}

TEST_F(BackupTest, ArchiveNamesGetTheirExtension) {
    // The fixed clock makes the name built from the date predictable.
    const sys::FixedClock clock(QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
    const QString folder = makePractice();
    QDir().mkpath(path("bk"));
    struct Case {
        QString typed;
        QString written;
    };
    // A folder gets a name from the clock's date plus .qzv; another extension gets .qzv added;
    // .QZV in capitals is kept; a name with .qzv inside but ending otherwise is kept as typed.
    const Case cases[] = {{"bk/", "bk/zv03-07-2025.qzv"},
                          {"bk/plain.zip", "bk/plain.zip.qzv"},
                          {"bk/Upper.QZV", "bk/Upper.QZV"},
                          {"bk/a.qzv.old", "bk/a.qzv.old"}};
    auto form = open({folder, "backup"});
    for (const Case& c : cases) {
        form->edPath->setText(path(c.typed));
        form->btnStartBR->click();
        EXPECT_TRUE(QFileInfo::exists(path(c.written))) << c.typed.toStdString();
        // The path edit is left showing the name actually written.
        EXPECT_EQ(form->edPath->text(), path(c.written));
    }
}

TEST_F(BackupTest, PasswordIsConfirmedOnlyInBackupMode) {
    const QString folder = makePractice();
    auto form = open({folder, "backup"});
    form->edPath->setText(path("a.qzv"));
    form->edPassword->setText("one");
    confirmWith = "two";
    form->btnStartBR->click();
    // A mismatch gives exactly one message, writes no archive and clears the password field.
    EXPECT_EQ(messages, QStringList{"The passwords you typed did not match! Try again."});
    EXPECT_FALSE(QFileInfo::exists(path("a.qzv"))); // no unencrypted archive instead
    EXPECT_TRUE(form->edPassword->text().isEmpty());

    // The same password twice is asked once.
    form->edPassword->setText("one");
    confirmWith = "one";
    // edPasswordAfterExit is called as the field's exit would be; with a matching confirmation it
    // stores the password and returns true.
    EXPECT_TRUE(form->edPasswordAfterExit());
    modals.clear();
    form->btnStartBR->click();
    // After the exit confirmed the password, Start asks no second time.
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_EQ(form->StoredPassword, "one");
    // Leaving the field empty keeps the stored password.
    form->edPassword->clear();
    EXPECT_TRUE(form->edPasswordAfterExit());
    EXPECT_EQ(form->StoredPassword, "one");
    form.reset();

    // RBACKUP mode writes the archive with a password but shows no confirmation dialog.
    auto root = open({makeRoot(), "RBACKUP"});
    root->edPath->setText(path("r.qzv"));
    root->edPassword->setText("pw");
    modals.clear();
    root->btnStartBR->click();
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("r.qzv")));
}

TEST_F(BackupTest, LeavingThePasswordFieldAsksForTheConfirmation) {
    auto form = open({makePractice(), "backup"});
    // Qt sends focus events only within the active window, so the window is made active before the
    // focus moves.
    QApplication::setActiveWindow(form.get());
    form->edPassword->setFocus(Qt::TabFocusReason);
    form->edPassword->setText("typed");
    confirmWith = "typed";
    // Moving the focus to Close leaves the password field; processEvents lets any queued handling
    // of that run before the checks.
    form->btnClose->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(modals, QStringList{"formPassword"});
    EXPECT_EQ(form->StoredPassword, "typed");
}

// Clicking Start straight from the password field leaves the field while Start asks: one
// confirmation, not one for each.
TEST_F(BackupTest, StartFromThePasswordFieldAsksOnce) {
    auto form = open({makePractice(), "backup"});
    form->edPath->setText(path("once.qzv"));
    form->edPassword->setText("typed");
    bool exited = false;
    // std::exchange makes the nested exit happen only on the first dialog, as one real focus
    // change would.
    onModal = [&](QDialog& dialog) {
        if (!std::exchange(exited, true))
            form->edPasswordAfterExit(); // the field's exit, arriving while the dialog is open
        dialog.findChild<QLineEdit*>("edConfirmPassword")->setText("typed");
        return int(QDialog::Accepted);
    };
    form->btnStartBR->click();
    // Only one confirmation dialog is recorded, and the backup still completes.
    EXPECT_EQ(modals, QStringList{"formPassword"});
    EXPECT_EQ(messages, QStringList{"Backup complete."});
    EXPECT_EQ(run("unzip", {"-tq", "-P", "typed", path("once.qzv")}), 0) << output.toStdString();
}

TEST_F(BackupTest, FailedBackupLeavesTheOldArchive) {
    write(path("bk/keep.qzv"), "old archive");
    // The practice folder does not exist yet, so start-up reports an error.
    auto form = open({path("practice"), "backup"}); // lock files fail: no such folder
    ASSERT_FALSE(form->StartupError().isEmpty());

    const QString folder = makePractice();
    auto good = open({folder, "backup"});
    good->edPath->setText(path("bk/new.qzv"));
    good->btnStartBR->click();
    // The good run ends at 100 percent, so the 0 checked below shows the meters were reset by the
    // failure.
    ASSERT_EQ(good->meterAllFiles->Percent(), 100);
    messages.clear();
    // Changed after start-up, so Start meets a data folder that is no longer there.
    good->DataPath = path("gone/"); // the data folder went away after start-up
    good->edPath->setText(path("bk/keep.qzv"));
    good->btnStartBR->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(good->meterAllFiles->Percent(), 0); // a failure never shows as done
    EXPECT_EQ(good->meterOneFile->Percent(), 0);
    EXPECT_TRUE(messages[0].contains("gone")) << messages[0].toStdString();
    EXPECT_EQ(read(path("bk/keep.qzv")), "old archive");
    // Busy cleared and both buttons enabled: the window can be used again.
    EXPECT_FALSE(good->Busy);
    EXPECT_TRUE(good->btnStartBR->isEnabled());
    EXPECT_TRUE(good->btnClose->isEnabled());
}

TEST_F(BackupTest, DiskSplittingPresetsAndCustomSizes) {
    auto form = open({makePractice(), "backup"});
    auto* combo = form->findChild<QComboBox*>("cbDiscSplitting");
    auto* box = form->findChild<QLineEdit*>("txtVolSizeInKB");
    struct Case {
        int index;
        QString text;
        quint64 bytes;
        bool editable;
    };
    // Each preset index sets the KB text and a volume size of that number times 1024, with the box
    // read-only; index 6 starts from 1440 but is editable; index 0 means no splitting and size 0.
    const Case cases[] = {{1, "4700000", 4700000ull * 1024, false},
                          {2, "650000", 650000ull * 1024, false},
                          {3, "200000", 200000ull * 1024, false},
                          {4, "100000", 100000ull * 1024, false},
                          {5, "1440", 1440 * 1024, false},
                          {6, "1440", 1440 * 1024, true},
                          {0, "0", 0, false}};
    for (const Case& c : cases) {
        combo->setCurrentIndex(c.index);
        EXPECT_EQ(box->text(), c.text) << c.index;
        EXPECT_EQ(form->Splitting.volumeSize(), c.bytes) << c.index;
        EXPECT_EQ(box->isReadOnly(), !c.editable) << c.index;
    }

    combo->setCurrentIndex(6);
    box->clear();
    QTest::keyClicks(box, "9x99 9999");
    EXPECT_EQ(box->text(), "4700000");
    box->setText("10");
    // 10 KB is raised to the floor: 64 × 1024 = 65536 bytes.
    EXPECT_EQ(form->Splitting.volumeSize(), 64u * 1024); // at least 64 KiB
    box->setText("128");
    // Text with a non-digit is turned back, so 128 stays.
    box->setText("12a");
    EXPECT_EQ(box->text(), "128");
    EXPECT_EQ(form->Splitting.volumeSize(), 128u * 1024);
}

TEST_F(BackupTest, SplitBackupWritesVolumesThatSevenZipReads) {
    const QString folder = path("big");
    QByteArray noise;
    quint32 seed = 7;
    // A linear congruential sequence, taking the top byte of each step, gives 300000 bytes
    // unlikely to shrink much; at 100 KiB per volume, 300000 / 102400 ≈ 2.93, so three volumes.
    for (int i = 0; i < 300000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.append(char(seed >> 24));
    }
    write(folder + "/zvpat.adt", noise);
    write(folder + "/zvtrn.adt", "t");
    auto form = open({folder, "backup"});
    form->findChild<QComboBox*>("cbDiscSplitting")->setCurrentIndex(6);
    form->findChild<QLineEdit*>("txtVolSizeInKB")->setText("100");
    QDir().mkpath(path("set"));
    form->edPath->setText(path("set/split.qzv"));
    form->btnStartBR->click();
    for (const char* volume : {"set/split.z01", "set/split.z02", "set/split.qzv"})
        EXPECT_TRUE(QFileInfo::exists(path(volume))) << volume;
    // A volume may not exceed 100 × 1024 = 102400 bytes.
    EXPECT_LE(QFileInfo(path("set/split.z01")).size(), 100 * 1024);

    QDir().mkpath(path("judge"));
    // The copies give the last volume a .zip name next to the .zNN volumes, the naming under which
    // 7z opens the set.
    for (const QString& name : QDir(path("set")).entryList(QDir::Files))
        QFile::copy(path("set/" + name),
                    path("judge/" + (name.endsWith(".qzv") ? QString("split.zip") : name)));
    EXPECT_EQ(run("7z", {"t", path("judge/split.zip")}), 0) << output.toStdString();
}

// A password the archive cannot hold as it is would be weakened into '?'s that other passwords
// match too: every mode refuses it, typed into the real field, and writes nothing.
TEST_F(BackupTest, PasswordOutsideCp1252IsRefusedNeverSubstituted) {
    // The refusal text is taken from the archive library, so every mode must show the same
    // message.
    const QString refusal = zip::unusablePasswordMessage();
    const QString folder = makePractice();
    const QString archive = path("bk/p.qzv");
    QDir().mkpath(path("bk"));
    {
        auto form = open({folder, "backup"});
        form->edPath->setText(archive);
        form->edPassword->setFocus();
        typeText(form->edPassword, QString::fromUtf8("пароль"));
        messages.clear();
        // A real mouse click, so the password field loses focus as it would when a user clicks
        // Start.
        QTest::mouseClick(form->btnStartBR, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{refusal});
        EXPECT_TRUE(modals.isEmpty()); // refused before any confirmation
        EXPECT_FALSE(QFileInfo::exists(archive));
        // A refused password is also cleared from the field.
        EXPECT_TRUE(form->edPassword->text().isEmpty());
    }
    // The archive an earlier version wrote with "??????" in its place opens with neither.
    zip::WriteOptions options;
    // An archive written straight through the library with six question marks as its password.
    options.password = "??????";
    {
        zip::ArchiveWriter writer(archive, options);
        writer.addData("zvpat.adt", "patients");
        writer.close();
    }
    // Restore mode and the empty mode must both refuse, without touching the target folder or
    // opening a viewer.
    for (const char* mode : {"restore", ""}) {
        SCOPED_TRACE(mode);
        const QString target = makePractice("target");
        const QByteArray before = read(target + "/zvpat.adt");
        auto form = open({target, mode});
        form->edPath->setText(archive);
        form->edPassword->setFocus();
        typeText(form->edPassword, QString::fromUtf8("секрет"));
        ASSERT_EQ(form->edPassword->text(), QString::fromUtf8("секрет"));
        messages.clear();
        modals.clear();
        QTest::mouseClick(form->btnStartBR, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{refusal});
        EXPECT_TRUE(modals.isEmpty()); // no viewer
        EXPECT_EQ(read(target + "/zvpat.adt"), before);
        // Refusal leaves the window open for another try.
        EXPECT_TRUE(form->isVisible());
    }
    options.password = QString::fromUtf8("пароль");
    // The writer throws zip::Error from its constructor for such a password, and no file is left
    // behind.
    EXPECT_THROW(zip::ArchiveWriter(path("bk/other.qzv"), options), zip::Error);
    zip::Archive reader(archive);
    EXPECT_THROW(reader.setPassword(QString::fromUtf8("секрет")), zip::Error);
    // testPassword answers false for such a password rather than throwing.
    EXPECT_FALSE(reader.testPassword(reader.items()[0], QString::fromUtf8("секрет")));
    EXPECT_FALSE(QFileInfo::exists(path("bk/other.qzv")));
}

// The window's password box keeps the rule the command line keeps: a password pasted with a
// tab inside, which no key can type, is refused as an unattended backup refuses it.
TEST_F(BackupTest, PastedPasswordPassesTheRuleOfTheCommandLine) {
    const QString archive = path("bk/p.qzv");
    QDir().mkpath(path("bk"));
    auto form = open({makePractice(), "backup"});
    form->edPath->setText(archive);
    form->edPassword->setFocus();
    // A tab reaches the field only by pasting; Ctrl+V pastes the clipboard into the focused edit.
    QApplication::clipboard()->setText("sec\tret");
    QTest::keyClick(form->edPassword, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form->edPassword->text(), "sec\tret");
    messages.clear();
    QTest::mouseClick(form->btnStartBR, Qt::LeftButton);
    // The message must equal BackupPasswordRefusal for the same text, the rule an unattended
    // backup applies.
    EXPECT_EQ(messages, QStringList{BackupPasswordRefusal("sec\tret")});
    EXPECT_TRUE(messages[0].contains("control character"));
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(form->edPassword->text().isEmpty());
}

TEST_F(BackupTest, CompletionNamesWhatIsLeftOut) {
    const QString folder = makePractice();
    // On Unix QFile::link makes a symbolic link; here it points back at a table in the same
    // practice.
    ASSERT_TRUE(QFile::link(folder + "/zvpat.adt", folder + "/SkwData/link.skd"));
    backUp(folder, path("p.qzv"));
    // The completion message lists the link as left out and not followed, after a blank line.
    EXPECT_EQ(messages.last(), "Backup complete.\n\nThese items are not in the backup:\n"
                               "SkwData/link.skd (a link, not followed)");
}
