/*
 * Tests the restore path of the backup window against archives from its own writer, from Python's
 * zipfile, zip, 7z and prepared odd archives, checking the messages shown and a byte-level
 * snapshot of the target before and after each attempt. RestoreTest drives the window through the
 * fixture's open, answers and messages, and records whether the window closed and what was left in
 * its password field. KilledRestoreTest runs the restore program at RESTORE_CHILD_PATH, which
 * kills itself at a chosen commit step, then opens the window again and checks that the commit was
 * finished or undone and that no staging folder is left. The last tests drive StagedRestore
 * in-process, with a step hook that throws.
 */
#include "backup/main/backup_kind.h"
#include "backup/main/backup_lock_files.h"
#include "backup/main/files_in_use.h"
#include "backup/main/staged_restore.h"
#include "backup_fixture.h"
#include "library/controls/cp_vedit.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/zip_error.h"
#include "platform/system/error.h"
#include "tests/support/check_byte.h"
#include "tests/support/ordinary_user.h"

#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Every file and folder under folder with its bytes.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Keys are paths relative to folder, so snapshots of two different folders with the same
    // contents compare equal; hidden entries are included, so a staging folder left inside the
    // target shows as a difference.
    std::map<QString, QByteArray> files;
    // Subdirectories makes the walk recursive; NoDotAndDotDot keeps the walk from looping on "."
    // and "..".
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        QFile in(file);
        // A folder maps to the marker "<dir>" and a file that cannot be opened maps to "?", so an
        // empty folder, an unreadable file and a missing entry each compare as distinct states.
        files[QDir(folder).relativeFilePath(file)] =
            walk.fileInfo().isDir() ? QByteArray("<dir>")
                                    : (in.open(QIODevice::ReadOnly) ? in.readAll() : "?");
    }
    return files;
}

// Each name becomes one entry whose data is "content of " plus the name, which later tests read
// back to tell which entry landed where.
void makeArchive(const QString& path, const QStringList& names, const QString& password = {}) {
    zip::WriteOptions options;
    options.password = password;
    zip::ArchiveWriter writer(path, options);
    for (const QString& name : names) {
        // A trailing '/' marks a folder entry: the slash is cut off and the current time is given
        // as its date.
        if (name.endsWith('/'))
            writer.addDirectory(name.chopped(1), QDateTime::currentDateTime());
        else
            writer.addData(name, "content of " + name.toUtf8());
    }
    // close() runs before the archive is read, so the file on disk is complete by the time a test
    // opens it.
    writer.close();
}

// A wrong password that the check byte of the archive's first item lets through (one in 256
// does): only its data read through tells it is wrong.
QString wrongPasswordPassingTheCheck(const QString& archivePath) {
    // Only the archive's first item is used for the check byte, so callers give archives whose
    // first item is the marker table.
    const zip::Archive archive(archivePath);
    // The result can be empty; callers assert that it is not before using it.
    return wrongPassword(archivePath, archive.items().front(), true);
}

// A linear congruential generator with the well-known rand() constants, taking the top byte of
// each state: the same seed always gives the same bytes, and the output hardly compresses, so the
// data fills most of the archive.
QByteArray noise(int size, quint32 seed) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

} // namespace

// restore() opens a fresh window per call, so the state of one attempt does not carry into the
// next; the flags closed and passwordLeft hold the outcome of the last call only.
class RestoreTest : public BackupTest {
protected:
    // Restores archive into target through the window; returns the messages shown.
    QStringList restore(const QString& target, const QString& archive,
                        const QString& mode = "restore", const QString& password = {}) {
        // Cleared first so the returned list holds only what this restore showed.
        messages.clear();
        auto form = open({target, mode});
        // A window that failed to start would make every later step meaningless, so its startup
        // error is checked first.
        EXPECT_TRUE(form->StartupError().isEmpty());
        form->edPath->setText(archive);
        form->edPassword->setText(password);
        form->btnStartBR->click();
        // Read after the click, while form is still alive; the window is destroyed when form goes
        // out of scope at return.
        closed = !form->isVisible();
        // Tests after a wrong password expect this to be empty, i.e. the window clears the field.
        passwordLeft = form->edPassword->text();
        return messages;
    }
    // Another program keeps a shared lock on file (as the editor does on a table it has open).
    static void hold(QProcess& holder, const QString& file) {
        // cat waits on its standard input, so the shared lock lasts until the caller calls
        // closeWriteChannel and waits for the process to finish.
        holder.start("flock", {"-s", file, "cat"});
        // Polls in 10 ms steps for at most 10 seconds until the lock is visible; on timeout it
        // returns anyway, and the test's own assertions show the failure.
        QElapsedTimer waited;
        waited.start();
        while (!IsFileInUse(file) && waited.elapsed() < 10000)
            QThread::msleep(10);
    }
    // The exact text of the in-use message, including its "\r\r" separators, as the tests compare
    // it whole.
    static constexpr const char* ZvpatInUse =
        "The Restore operation can not complete because the following files are in use: "
        "\r\rzvpat.adt\n\r\rPlease exit all Clinova/Calendo Applications and try again.";
    // Set by restore(): true when the window was no longer visible after the start button was
    // clicked.
    bool closed = false;
    QString passwordLeft;
};

// Each case pairs an archive's entry names, the password it is written with and the password it is
// tested with, with the code TestBackupKind must return.
TEST_F(RestoreTest, KindOfEveryArchive) {
    struct Case {
        QStringList names;
        QString writtenWith;
        QString testedWith;
        int code;
        // These cases need a wrong password that gets past the check byte, so only reading the
        // data can reject it.
        bool checkPasses = false; // tested with a wrong password that passes the check byte
    };
    const Case cases[] = {
        {{"zvpat.adt", "zvtrn.adt"}, "", "", 1},
        {{"SharedData.add", "zvdblist.adt"}, "", "", 2},
        {{"Narrativ/", "Narrativ/a.skd"}, "", "", 3},
        {{"Narrativ/a.skd"}, "", "", 3},
        {{"zvpat.adt", "SharedData.add"}, "", "", 2},
        {{"other.adt", "sub/zvpat.adt"}, "", "", 0},
        {{"zvpat.adt"}, "pw", "pw", 11},
        {{"SharedData.add"}, "pw", "pw", 12},
        {{"Narrativ/", "Narrativ/a.skd"}, "pw", "pw", 13},
        {{"Narrativ/", "Narrativ/a.skd", "Letter/b.skd"}, "pw", "wrong", 23},
        {{"zvpat.adt"}, "pw", "wrong", 21},
        {{"zvpat.adt"}, "pw", "", 21, true},
        {{"SharedData.add"}, "pw", "wrong", 22},
        {{"zvpat.adt"}, "pw", "", 30},
        {{"Narrativ/", "Narrativ/a.skd"}, "pw", "", 30},
        {{"other.adt"}, "pw", "", 0},
        {{"zvpat.adt"}, "", "pw", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes its own numbered archive, so no case reads a file left by another.
        const QString archive = path(QString("kind%1.qzv").arg(n++));
        makeArchive(archive, c.names, c.writtenWith);
        const QString password =
            c.checkPasses ? wrongPasswordPassingTheCheck(archive) : c.testedWith;
        // Stops the test when no lucky password was found, since an empty password would test a
        // different case.
        ASSERT_FALSE(c.checkPasses && password.isEmpty());
        EXPECT_EQ(TestBackupKind(archive, password), c.code) << archive.toStdString();
    }
    write(path("text.qzv"), "not a zip at all");
    // A file that is not a zip at all is not given a code; TestBackupKind throws.
    EXPECT_THROW(TestBackupKind(path("text.qzv"), ""), zip::Error);
    // A link is never restored, so one named like a marker marks nothing.
    ASSERT_EQ(python(R"(
import stat, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    info = zipfile.ZipInfo('zvpat.adt')
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(info, '/etc/passwd')
)",
                     {path("link.qzv")}),
              0)
        << output.toStdString();
    // The link named like the marker table counts as no marker, giving the same code as an archive
    // without one.
    EXPECT_EQ(TestBackupKind(path("link.qzv"), ""), 0);
}

// Checks RestoreRefusal for each (code, root mode, documents target) triple; an empty message is
// expected where the restore goes ahead.
TEST_F(RestoreTest, RefusalMessagesByKindAndMode) {
    const QString invalid = "The selected backup file is invalid.";
    const QString practice =
        "The selected file is a practice backup.  Please select a root backup file.";
    const QString rootFile =
        "The selected file is a root backup.  Please select a practice backup file.";
    struct Case {
        int code;
        bool root;
        bool documents;
        QString message;
    };
    const Case cases[] = {
        {0, false, false, invalid},
        {1, false, false, ""},
        {1, true, false, practice},
        {11, true, false, practice},
        {2, false, false, rootFile},
        {12, true, false, ""},
        {3, false, true, ""},
        {13, false, true, ""},
        {3, false, false, invalid},
        {3, true, true, invalid},
        {13, true, false, invalid},
        {1, false, true, invalid},
        {11, false, true, invalid},
        {2, true, true, invalid},
        {0, false, true, invalid},
        {20, false, false, "The password is invalid."},
        {21, true, false, "The password is invalid."},
        {24, false, true, "The password is invalid."},
        {30, false, false, "A password is required."},
    };
    // The code is streamed into the failure output, so a mismatch names the case.
    for (const Case& c : cases)
        EXPECT_EQ(RestoreRefusal(c.code, c.root, c.documents), c.message) << c.code;
    // A path ending in the documents folder's name counts as a documents folder, even in lower
    // case; the practice folder above it does not.
    EXPECT_TRUE(IsDocumentsFolder("/x/prac/skwdata/"));
    EXPECT_FALSE(IsDocumentsFolder("/x/prac/"));
}

// The target holds an older table, a table the backup lacks, an index file, a text file and an
// older letter, so the test shows which kinds of file a practice restore replaces, removes or
// keeps.
TEST_F(RestoreTest, PracticeRestoreReplacesTheDatabaseFiles) {
    const QString source = makePractice("source");
    QDir().mkpath(path("bk"));
    backUp(source, path("bk/p.qzv"));
    const QString target = path("target");
    write(target + "/zvpat.adt", "older patients");
    write(target + "/gone.adt", "a table the backup does not hold");
    write(target + "/zvat.idx", "audit");
    write(target + "/notes.txt", "not a database file");
    write(target + "/SkwData/Letter/a.skd", "older letter");

    // Two messages with the default answers: the confirmation naming archive and target, then
    // completion.
    EXPECT_EQ(restore(target, path("bk/p.qzv")),
              (QStringList{"About to restore file p.qzv\ninto the folder\n" + target + "/",
                           "Restore complete."}));
    // Tables and index files the backup does not hold are removed, not left beside the restored
    // ones.
    EXPECT_FALSE(QFileInfo::exists(target + "/gone.adt"));
    EXPECT_FALSE(QFileInfo::exists(target + "/zvat.idx"));
    // A file that is not a database file is kept.
    EXPECT_EQ(read(target + "/notes.txt"), "not a database file");
    // Removed only so the following diff -r can require the target to equal the source exactly.
    QFile::remove(target + "/notes.txt");
    EXPECT_EQ(run("diff", {"-r", source, target}), 0) << output.toStdString();
    // Nothing of the staging is left beside or inside the target.
    EXPECT_EQ(QDir(root.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter("restore")
                  .size(),
              0);
}

// The entry in a subfolder shows that a root restore takes only top-level files; the old memo file
// shows it removes the old ones.
TEST_F(RestoreTest, RootRestoreTakesOnlyTopFiles) {
    makeArchive(path("r.qzv"), {"SharedData.add", "zvdblist.adt", "sub/deep.adt"});
    const QString target = path("rootdata");
    write(target + "/SharedData.am", "old memo");
    // "RRESTORE" selects the root mode of the window.
    EXPECT_EQ(restore(target, path("r.qzv"), "RRESTORE").last(), "Restore complete.");
    EXPECT_TRUE(QFileInfo::exists(target + "/zvdblist.adt"));
    EXPECT_FALSE(QFileInfo::exists(target + "/sub"));
    EXPECT_FALSE(QFileInfo::exists(target + "/SharedData.am"));
}

// A documents backup must be refused both by a practice folder and by a root folder, leaving the
// practice unchanged and the window open.
TEST_F(RestoreTest, DocumentsGoOnlyIntoADocumentsFolder) {
    const QString documents = makeDocuments();
    backUp(documents, path("docs.qzv"));
    const QString practice = makePractice("practice");
    const auto before = snapshot(practice);
    EXPECT_EQ(restore(practice, path("docs.qzv")),
              QStringList{"The selected backup file is invalid."});
    EXPECT_FALSE(closed);
    EXPECT_EQ(restore(makeRoot(), path("docs.qzv"), "RRESTORE"),
              QStringList{"The selected backup file is invalid."});
    EXPECT_EQ(snapshot(practice), before);

    // The target's last component is the documents folder name, which IsDocumentsFolder accepts;
    // an older letter in it is placed to show that a documents restore keeps files the archive
    // lacks.
    const QString other = path("other/skwdata");
    write(other + "/Letter/old.skd", "stays");
    EXPECT_EQ(restore(other, path("docs.qzv")).last(), "Restore complete.");
    EXPECT_EQ(read(other + "/Narrativ/n1.skd"), "{\\rtf1 narrative}");
    EXPECT_EQ(read(other + "/Letter/old.skd"), "stays");
}

TEST_F(RestoreTest, WrongKindsAndPasswordsChangeNothing) {
    // Writes an encrypted practice backup with the password "pw".
    backUp(makePractice("source"), path("enc.qzv"), "backup", "pw");
    makeArchive(path("root.qzv"), {"SharedData.add"});
    const QString target = makePractice("target");
    const QString rootTarget = makeRoot("roottarget");
    const auto before = snapshot(target);

    // An encrypted archive tried with no password is refused before anything is asked.
    EXPECT_EQ(restore(target, path("enc.qzv")), QStringList{"A password is required."});
    EXPECT_EQ(restore(target, path("enc.qzv"), "restore", "bad"),
              QStringList{"The password is invalid."});
    // The wrong password is cleared from the field so it is not tried again by accident.
    EXPECT_TRUE(passwordLeft.isEmpty());
    // Also when the password gets past the check byte and only the data tells.
    makeArchive(path("one.qzv"), {"zvpat.adt"}, "pw");
    const QString lucky = wrongPasswordPassingTheCheck(path("one.qzv"));
    ASSERT_FALSE(lucky.isEmpty());
    EXPECT_EQ(restore(target, path("one.qzv"), "restore", lucky),
              QStringList{"The password is invalid."});
    // A root backup offered to a practice restore is refused with the root message.
    EXPECT_EQ(
        restore(target, path("root.qzv")),
        QStringList{"The selected file is a root backup.  Please select a practice backup file."});
    // The right password is given here, so the refusal comes from the kind alone.
    EXPECT_EQ(
        restore(rootTarget, path("enc.qzv"), "RRESTORE", "pw"),
        QStringList{"The selected file is a practice backup.  Please select a root backup file."});
    EXPECT_EQ(
        restore(target, path("missing.qzv")),
        QStringList{
            "Cannot find backup file missing.qzv. Please enter the correct file name and path."});
    write(path("text.qzv"), "not a zip");
    // A file that is not a zip gives exactly one message; its text is not compared.
    EXPECT_EQ(restore(target, path("text.qzv")).size(), 1);
    // Cancel at the last question.
    answers = {QMessageBox::Cancel};
    EXPECT_EQ(restore(target, path("enc.qzv"), "restore", "pw"),
              QStringList{"About to restore file enc.qzv\ninto the folder\n" + target + "/"});
    EXPECT_FALSE(closed);
    // The snapshot still equals the one taken before any attempt, so none of the refused attempts
    // above changed the target.
    EXPECT_EQ(snapshot(target), before);

    // The same archive and password restore once the confirmation is answered with the default,
    // which shows the refusals above were not caused by the archive.
    EXPECT_EQ(restore(target, path("enc.qzv"), "restore", "pw").last(), "Restore complete.");
}

TEST_F(RestoreTest, DamagedArchiveNeverPassesAndChangesNothing) {
    const QString source = path("source");
    // 200000 noise bytes make zvpat.adt most of the archive, so the byte flipped at the middle of
    // the file falls in its data and the check finds a CRC error in that item.
    write(source + "/zvpat.adt", noise(200000, 3));
    write(source + "/zvtrn.adt", "t");
    backUp(source, path("d.qzv"));
    QByteArray bytes = read(path("d.qzv"));
    // XOR with 0x55 changes that byte, whatever its value.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    write(path("d.qzv"), bytes);

    const QString target = makePractice("target");
    const auto before = snapshot(target);
    EXPECT_EQ(
        restore(target, path("d.qzv")),
        (QStringList{"About to restore file d.qzv\ninto the folder\n" + target + "/",
                     "The backup file did not pass the test.\n\nCRC error in \"zvpat.adt\"."}));
    // After a failed test of the archive the window closes, unlike after a refusal by kind or
    // password.
    EXPECT_TRUE(closed);
    EXPECT_EQ(snapshot(target), before);
}

// A refusal says what is wrong and with which item.
TEST_F(RestoreTest, RefusalsNameTheItem) {
    // The script writes a harmless marker table first, then an entry with the name given as the
    // second argument.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('zvpat.adt', 'p')
    z.writestr(sys.argv[2], 'evil')
)";
    makeOddArchives();
    // The target lies one folder down so that "../evil.adt" would land in path("deep"), which the
    // last check looks at.
    const QString target = makePractice("deep/target");
    const auto before = snapshot(target);
    const QString failed = "The backup file did not pass the test.\n\n";
    int n = 0;
    for (const QString& entry : {QString("../evil.adt"), QString("/abs.adt")}) {
        const QString archive = path(QString("unsafe%1.qzv").arg(n++));
        ASSERT_EQ(python(script, {archive, entry}), 0) << output.toStdString();
        // Told apart from a damaged archive, with the name.
        EXPECT_EQ(restore(target, archive).last(),
                  failed + "The archive holds an unsafe item \"" + entry + "\".");
        EXPECT_EQ(snapshot(target), before);
    }
    // An unsupported compression method is named together with the item it is used on.
    EXPECT_EQ(restore(target, path("odd/method-9.zip")).last(),
              failed + "The item \"packed.bin\" uses the compression method Deflate64, which is "
                       "not supported.");
    EXPECT_EQ(restore(target, path("odd/method-99.zip")).last(),
              failed + "The item \"packed.bin\" uses AES encryption, which is not supported.");
    // The kind test meets it first when the marker item itself is AES-encrypted.
    ASSERT_EQ(
        run("7z", {"a", "-tzip", "-mem=AES256", "-ppw", path("aes.zip"), "zvpat.adt"}, target), 0)
        << output.toStdString();
    // Only one message: the refusal comes from the kind test before the confirmation is shown.
    EXPECT_EQ(restore(target, path("aes.zip"), "restore", "pw"),
              QStringList{"The item \"zvpat.adt\" uses AES encryption, which is not supported."});
    // A directory that cannot be read consistently is not restored in part.
    const QStringList damaged = restore(target, path("odd/junk.zip"));
    ASSERT_EQ(damaged.size(), 1);
    // Only the start of the message is compared, since the offset at its end depends on the
    // prepared archive.
    EXPECT_TRUE(damaged[0].startsWith("The archive \"" + path("odd/junk.zip") +
                                      "\" is damaged.\nThere is no entry 3 of the central "
                                      "directory (at offset "))
        << damaged[0].toStdString();
    EXPECT_EQ(snapshot(target), before);
    EXPECT_FALSE(QFileInfo::exists(path("deep/evil.adt")));
}

// Archives that other tools write or damage in ways Info-ZIP still reads: a directory count
// that is wrong, folder bits on files, links, a self-extractor's stub, a comment cut short.
// Each restores the files unzip extracts; links are never made, and the message names them.
TEST_F(RestoreTest, OddArchivesRestoreWhatInfoZipExtracts) {
    for (const QString& archive : makeOddArchives()) {
        SCOPED_TRACE(archive.toStdString());
        const QString name = QFileInfo(archive).baseName();
        const QString expected = path("unzip-" + name);
        // unzip's exit code is not checked, as it warns on these archives; what it extracts is
        // taken as the expected result.
        run("unzip", {"-q", "-d", expected, archive}); // warns, and still extracts everything
        // Links are deleted from unzip's result, since the restore never makes them.
        run("find", {expected, "-type", "l", "-delete"});
        // Gives the owner read access everywhere, so diff can read every file unzip made.
        run("chmod", {"-R", "u+rwX", expected});
        ASSERT_TRUE(QFileInfo::exists(expected + "/zvpat.adt"));

        const QString target = path("t-" + name);
        QDir().mkpath(target);
        // Only the archive with links adds a list naming each link entry it left out.
        EXPECT_EQ(restore(target, archive).last(),
                  name == "links" ? "Restore complete.\n\nThese entries are symbolic links and "
                                    "were not restored:\nto-table\ndocs/up\nout"
                                  : "Restore complete.");
        EXPECT_EQ(run("diff", {"-r", expected, target}), 0) << output.toStdString();
    }

    // Over an existing practice a file stays a file and takes the entry's bytes.
    const QString practice = makePractice("practice");
    write(practice + "/data.bin", "old");
    EXPECT_EQ(restore(practice, path("odd/folder-bits.zip")).last(), "Restore complete.");
    EXPECT_EQ(read(practice + "/data.bin"), "payload");
    EXPECT_EQ(read(practice + "/emptybit"), "");
    EXPECT_TRUE(QFileInfo(practice + "/emptybit").isFile());
}

// Names that Info-ZIP and 7-Zip make two files of come back as two files: bytes flagged UTF-8
// that are not UTF-8, and '\\' in a name written on Unix.
TEST_F(RestoreTest, TwinNamesRestoreAsTwoFilesAsInfoZipAndSevenZipMakeThem) {
    makeOddArchives();
    // Each archive is compared against both unzip's and 7z's extraction, so both tools must agree
    // with the restore.
    for (const QString name : {"twins", "backslash-unix"}) {
        SCOPED_TRACE(name.toStdString());
        const QString archive = path("odd/" + name + ".zip");
        const QString target = path("t-" + name);
        QDir().mkpath(target);
        EXPECT_EQ(restore(target, archive).last(), "Restore complete.");
        ASSERT_EQ(run("unzip", {"-q", "-d", path("unzip-" + name), archive}), 0);
        ASSERT_EQ(run("7z", {"x", "-o" + path("7z-" + name), archive}), 0);
        // Each tool's extraction is the expected result, so the restored folder must match both.
        for (const QString& judge : {path("unzip-" + name), path("7z-" + name)})
            EXPECT_EQ(run("diff", {"-r", judge, target}), 0) << output.toStdString();
        run("rm", {"-rf", target, path("unzip-" + name), path("7z-" + name)}); // Qt cannot
    }
}

// Entries that would land on one path, however their names come to it, refuse the restore by
// their names before the practice is touched.
TEST_F(RestoreTest, EntriesLandingOnOnePathRefuseTheRestore) {
    makeOddArchives();
    const QString target = makePractice("target");
    const auto before = snapshot(target);
    const QString failed = "The backup file did not pass the test.\n\n";
    // Each pair is a prepared archive and the refusal expected for it; entries are named by their
    // place in the archive, as names alone can be identical.
    const std::pair<const char*, const char*> cases[] = {
        {"clash-twice",
         R"(The items "Letter/a.skd" (entry 2) and "Letter/a.skd" (entry 3) would be extracted )"
         R"(to one file.)"},
        {"clash-slashes",
         R"(The items "Letter/a.skd" (entry 2) and "Letter//a.skd" (entry 3) would be extracted )"
         R"(to one file.)"},
        {"clash-dot", R"(The items "notes.txt" (entry 2) and "./notes.txt" (entry 3) would be )"
                      R"(extracted to one file.)"},
        {"clash-dos", R"(The items "Letter/a.skd" (entry 2) and "Letter/a.skd" (entry 3) would )"
                      R"(be extracted to one file.)"},
        {"clash-unicode", R"(The items "a.txt" (entry 2) and "a.txt" (entry 3) would be )"
                          R"(extracted to one file.)"},
        {"clash-folder",
         R"(The item "docs" (entry 2) is a file where "docs/a.skd" (entry 3) needs a folder.)"},
        {"clash-folder-entry",
         R"(The item "docs" (entry 3) is a file where "docs/" (entry 2) needs a folder.)"},
    };
    for (const auto& [name, refusal] : cases) {
        SCOPED_TRACE(name);
        // Two messages each time: the confirmation is shown, then the refusal, and the snapshot
        // shows the practice untouched.
        EXPECT_EQ(restore(target, path(QString("odd/%1.zip").arg(name))),
                  (QStringList{"About to restore file " + QString(name) +
                                   ".zip\ninto the folder\n" + target + "/",
                               failed + refusal}));
        EXPECT_EQ(snapshot(target), before);
    }
    // Refused restores leave no staging folder beside the target.
    EXPECT_TRUE(QDir(root.path())
                    .entryList({".vaultix-staging-*"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

// An entry without a name is left out and named by its place, as links are; bytes of an entry
// that look like a Zip64 locator do not make the archive one.
TEST_F(RestoreTest, NamelessEntriesAreNamedAndLookalikeLocatorsIgnored) {
    makeOddArchives();
    const QString target = makePractice("target");
    // Entry 2 has no name; the restore goes on, leaves it out and lists it by its place.
    EXPECT_EQ(restore(target, path("odd/nameless.zip")).last(),
              "Restore complete.\n\nThese entries have no name and were not restored:\nentry 2");
    // The entry after the nameless one is restored, so skipping it did not shift or stop the later
    // entries.
    EXPECT_EQ(read(target + "/after.txt"), "after");
    EXPECT_EQ(restore(target, path("odd/locator-0.zip")).last(), "Restore complete.");
    // The entry's name holds the locator bytes, yet it is restored as a plain file under notes.
    EXPECT_EQ(read(target + "/notes/PK\x06\x07"), "odd name");
}

TEST_F(RestoreTest, FileInUseIsListedAndNothingChanges) {
    backUp(makePractice("source"), path("p.qzv"));
    const QString target = makePractice("target");
    const auto before = snapshot(target);
    QProcess holder;
    // zvpat.adt is held under a shared lock by flock; zvtrn.adt is not, so only the held file must
    // be listed.
    hold(holder, target + "/zvpat.adt");
    ASSERT_TRUE(IsFileInUse(target + "/zvpat.adt"));
    EXPECT_FALSE(IsFileInUse(target + "/zvtrn.adt"));

    const QStringList shown = restore(target, path("p.qzv"));
    // Two messages: the confirmation, then the list of files in use.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], ZvpatInUse);
    EXPECT_TRUE(closed);
    // Closing cat's input ends flock and releases the lock before the snapshot is taken.
    holder.closeWriteChannel();
    holder.waitForFinished();
    EXPECT_EQ(snapshot(target), before);
}

// The lock list of the kernel answers for names it finds as they are; a file spelled in other
// letters is still looked at.
TEST_F(RestoreTest, FileInUseIsFoundInAnyLetterCase) {
    backUp(makePractice("source"), path("p.qzv"));
    const QString target = makePractice("target");
    // The table is renamed to upper case before the snapshot, so the snapshot holds that spelling.
    ASSERT_TRUE(QFile::rename(target + "/zvpat.adt", target + "/ZVPAT.adt"));
    const auto before = snapshot(target);
    QProcess holder;
    hold(holder, target + "/ZVPAT.adt");

    const QStringList shown = restore(target, path("p.qzv"));
    ASSERT_EQ(shown.size(), 2);
    // The in-use message names the table in lower case, the same as when its name on disk matches.
    EXPECT_EQ(shown[1], ZvpatInUse);
    holder.closeWriteChannel();
    holder.waitForFinished();
    EXPECT_EQ(snapshot(target), before);
}

// A program that opens a table while the archive comes out (another workstation starting up)
// would keep working on the file the restore replaces: the restore stops instead.
TEST_F(RestoreTest, FileOpenedDuringExtractionStopsTheRestore) {
    backUp(makePractice("source"), path("p.qzv"));
    const QString target = makePractice("target");
    const auto before = snapshot(target);
    QProcess holder;
    // Keeps the fixture's handler so the wrapper still answers every question and records every
    // message as before.
    const wid::MessageHandler answer = wid::currentMessageHandler();
    wid::setMessageHandler([&](const wid::MessageRecord& record) {
        if (record.text.startsWith("About to restore file")) // the first in-use check follows
            QTimer::singleShot(0, [&] { hold(holder, target + "/zvpat.adt"); });
        return answer(record);
    });

    const QStringList shown = restore(target, path("p.qzv"));
    ASSERT_EQ(shown.size(), 2) << shown.join(" | ").toStdString();
    // The file locked after the confirmation is reported the same way as one locked from the
    // start.
    EXPECT_EQ(shown[1], ZvpatInUse);
    EXPECT_TRUE(closed);
    holder.closeWriteChannel();
    holder.waitForFinished();
    EXPECT_EQ(snapshot(target), before);
    // The stopped restore has removed its staging folder as well.
    EXPECT_TRUE(QDir(root.path())
                    .entryList({".vaultix-staging-*"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

TEST_F(RestoreTest, FolderInTheWayUndoesEverything) {
    backUp(makePractice("source"), path("p.qzv"));
    const QString target = makePractice("target");
    // A folder named like a table stands where the restore needs a file, so the commit cannot
    // replace it.
    QDir().mkpath(target + "/odd.adt");
    const auto before = snapshot(target);
    EXPECT_EQ(
        restore(target, path("p.qzv")).last(),
        "Files in this path could not be overwritten. Try restoring to a different directory.");
    // Nothing is left changed after the failure.
    EXPECT_EQ(snapshot(target), before);
}

TEST_F(RestoreTest, MissingDataFolderIsCreatedOnRequest) {
    backUp(makePractice("source"), path("p.qzv"));
    auto form = open({makePractice("target"), "restore"});
    // DataPath is set after the window opens, so the target is a folder that does not exist yet.
    form->DataPath = path("fresh/data/");
    form->edPath->setText(path("p.qzv"));
    messages.clear();
    // Ok confirms the restore; No refuses to create the missing folder, after which the window
    // closes and nothing is created.
    answers = {QMessageBox::Ok, QMessageBox::No};
    form->btnStartBR->click();
    EXPECT_EQ(messages.last(),
              path("fresh/data/") + "does not exist. Do you want to create it now?");
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(path("fresh")));

    // The second window sets no answers, so its questions get the fixture's answers once the list
    // above is used up, and the missing folder is created and restored into.
    auto again = open({makePractice("target2"), "restore"});
    again->DataPath = path("fresh/data/");
    again->edPath->setText(path("p.qzv"));
    again->btnStartBR->click();
    EXPECT_EQ(messages.last(), "Restore complete.");
    EXPECT_EQ(run("diff", {"-r", path("source"), path("fresh/data")}), 0) << output.toStdString();
}

TEST_F(RestoreTest, ArchivesOfOtherToolsRestore) {
    const QString source = path("src");
    // 150000 noise bytes give a table large enough to cross a 64k volume of the split case.
    write(source + "/zvpat.adt", noise(150000, 11));
    write(source + "/zvtrn.adt", "transactions");
    write(source + "/SkwData/Letter/a.skd", "letter");
    QDir().mkpath(path("arch"));
    struct Case {
        QString name;
        QString program;
        QStringList arguments;
        QString password;
    };
    const QString a = path("arch/");
    // Each case lists the program and arguments that write the archive from inside the source
    // folder, and the password to restore with.
    const Case cases[] = {
        {"zip9.zip", "zip", {"-q", "-r", "-9", a + "zip9.zip", "."}, ""},
        {"zipP.zip", "zip", {"-q", "-r", "-P", "pw", a + "zipP.zip", "."}, "pw"},
        {"zipfz.zip", "zip", {"-q", "-r", "-fz", a + "zipfz.zip", "."}, ""},
        {"seven.zip",
         "7z",
         {"a", "-tzip", "-mem=ZipCrypto", "-mx=9", "-ppw", a + "seven.zip", "*"},
         "pw"},
        {"split.zip", "zip", {"-q", "-r", "-s", "64k", a + "split.zip", "."}, ""},
        {"py.zip",
         "python3",
         {"-c",
          "import os, sys, zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for d, _, files in os.walk('.'):\n"
          "        for f in files:\n"
          "            p = os.path.join(d, f)[2:]\n"
          "            with open(p, 'rb') as i, z.open(p, 'w', force_zip64=True) as o:\n"
          "                o.write(i.read())\n",
          a + "py.zip"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(run(c.program, c.arguments, source), 0) << output.toStdString();
        // The target is named by the archive's name before the first '.', so each case gets its
        // own folder.
        const QString target = path("t-" + c.name.section('.', 0, 0));
        // An older table in each target shows the restore replaces it.
        write(target + "/zvpat.adt", "old");
        EXPECT_EQ(restore(target, a + c.name, "restore", c.password).last(), "Restore complete.")
            << messages.join("|").toStdString();
        EXPECT_EQ(run("diff", {"-r", source, target}), 0) << output.toStdString();
    }
    // The split case wrote a second volume, so the set of volumes was restored and not a single
    // file.
    EXPECT_TRUE(QFileInfo::exists(a + "split.z01"));
}

TEST_F(RestoreTest, WrongPasswordOnDocumentsIsToldAndTheWindowStays) {
    const QString documents = makeDocuments();
    backUp(documents, path("docs.qzv"), "backup", "right");
    // The target lies in a folder named SkwData, so the archive's kind fits it and only the
    // password is wrong.
    const QString target = makeDocuments("other/SkwData");
    write(target + "/Letter/l1.skd", "newer letter");
    const auto before = snapshot(target);
    EXPECT_EQ(restore(target, path("docs.qzv"), "restore", "wrong"),
              QStringList{"The password is invalid."});
    // After a wrong password the window stays open and the field is cleared.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(passwordLeft.isEmpty());
    EXPECT_EQ(snapshot(target), before);
}

TEST_F(RestoreTest, OurSplitSetRestores) {
    const QString source = path("source");
    // 250000 noise bytes with 64 KB volumes give several volumes; the check below requires a
    // set.z03.
    write(source + "/zvpat.adt", noise(250000, 5));
    write(source + "/Notes/n.skd", "note");
    auto form = open({source, "backup"});
    // Index 6 of the splitting box and a volume size of 64 KB make the backup write fixed-size
    // volumes.
    form->findChild<QComboBox*>("cbDiscSplitting")->setCurrentIndex(6);
    form->findChild<QLineEdit*>("txtVolSizeInKB")->setText("64");
    form->edPath->setText(path("set.qzv"));
    form->edPassword->setText("pw");
    // Answers the password confirmation the backup asks for.
    confirmWith = "pw";
    form->btnStartBR->click();
    // Destroys the backup window before the restore opens its own.
    form.reset();
    ASSERT_TRUE(QFileInfo::exists(path("set.z03")));
    QDir().mkpath(path("t"));
    EXPECT_EQ(restore(path("t"), path("set.qzv"), "restore", "pw").last(), "Restore complete.");
    EXPECT_EQ(run("diff", {"-r", source, path("t")}), 0) << output.toStdString();
}

TEST_F(RestoreTest, AnExistingNameInAnotherCaseIsReplacedByItsOnlyMatch) {
    makeArchive(path("p.qzv"), {"zvpat.adt", "SkwData/Letter/a.skd", "SkwData/NewFolder/x.skd",
                                "SkwData/NewFolder/deeper/y.skd"});
    const QString target = path("target");
    // Old spellings differing in case only: a table and a letter in other letter cases, and a
    // letter the archive lacks.
    write(target + "/ZVPAT.ADT", "old");
    write(target + "/skwdata/letter/A.SKD", "old letter");
    write(target + "/skwdata/letter/keep.skd", "kept");
    EXPECT_EQ(restore(target, path("p.qzv")).last(), "Restore complete.");
    // The old ZVPAT.ADT goes, and the archive's zvpat.adt keeps its own name; the existing skwdata
    // folder keeps its name too.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"skwdata", "zvpat.adt"})); // old tables go, new ones keep their names
    EXPECT_EQ(read(target + "/zvpat.adt"), "content of zvpat.adt");
    // A.SKD was replaced by the archive's a.skd inside the existing letter folder, and keep.skd is
    // kept.
    EXPECT_EQ(QDir(target + "/skwdata/letter").entryList(QDir::Files),
              (QStringList{"a.skd", "keep.skd"}));
    EXPECT_EQ(read(target + "/skwdata/letter/a.skd"), "content of SkwData/Letter/a.skd");
    // A folder the practice lacks is made inside the existing lower-case folder with the archive's
    // spelling.
    EXPECT_EQ(read(target + "/skwdata/NewFolder/deeper/y.skd"),
              "content of SkwData/NewFolder/deeper/y.skd");
}

TEST_F(RestoreTest, LateFailureSwapsReplacedFilesBack) {
    makeArchive(path("p.qzv"),
                {"zvpat.adt", "SkwData/Letter/a.skd", "SkwData/New/n.skd", "zz.txt"});
    const QString target = path("target");
    write(target + "/zvpat.adt", "old table");
    write(target + "/SkwData/Letter/a.skd", "old letter");
    // The folder stands where the archive's last file goes, so the failure comes after the earlier
    // files were replaced, and each of them must be put back.
    QDir().mkpath(target + "/zz.txt"); // a folder where the archive has a file: found last
    const auto before = snapshot(target);
    EXPECT_EQ(restore(target, path("p.qzv")).last(),
              "Files in this path could not be overwritten. Try restoring to a different "
              "directory.");
    EXPECT_EQ(snapshot(target), before);
}

// Names are case-sensitive here: entries that differ in letter case only are distinct files,
// each with its own bytes, into an empty folder and over one that holds a third spelling.
TEST_F(RestoreTest, NamesThatDifferInCaseOnlyKeepTheirOwnBytes) {
    // Writes names that differ only in letter case, at the top level and inside a folder.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ['zvpat.adt', 'report.txt', 'Report.TXT', 'Notes/a.skd', 'Notes/A.SKD']:
        z.writestr(name, 'bytes of ' + name)
)";
    ASSERT_EQ(python(script, {path("case.qzv")}), 0) << output.toStdString();
    const QStringList names{"zvpat.adt", "report.txt", "Report.TXT", "Notes/a.skd", "Notes/A.SKD"};
    QDir().mkpath(path("empty"));
    QDir().mkpath(path("unzipped"));
    // unzip's extraction of the same archive is the expected result for the empty target.
    ASSERT_EQ(run("unzip", {"-q", path("case.qzv"), "-d", path("unzipped")}), 0);
    for (const QString& target : {path("empty"), path("existing")}) {
        SCOPED_TRACE(target.toStdString());
        if (target == path("existing")) {
            // The existing target gets a third spelling of the report and a lower-case notes
            // folder with a file of its own.
            write(target + "/REPORT.txt", "third spelling: no single entry matches it");
            write(target + "/notes/keep.skd", "kept");
        }
        EXPECT_EQ(restore(target, path("case.qzv")).last(), "Restore complete.")
            << messages.join("|").toStdString();
        // An existing folder that differs in letter case only takes the entries in.
        const QString folder = target == path("existing") ? "notes/" : "Notes/";
        for (const QString& name : names)
            EXPECT_EQ(read(target + "/" + QString(name).replace("Notes/", folder)),
                      "bytes of " + name.toUtf8())
                << name.toStdString();
    }
    // The empty target must equal unzip's extraction exactly.
    EXPECT_EQ(run("diff", {"-r", path("unzipped"), path("empty")}), 0) << output.toStdString();
    // The third spelling matches neither entry on its own, so it is kept and not replaced.
    EXPECT_EQ(read(path("existing/REPORT.txt")), "third spelling: no single entry matches it");
    EXPECT_EQ(read(path("existing/notes/keep.skd")), "kept");
}

// A restore killed at any instant of its commit: the next start of the program leaves the
// practice wholly restored, and no staging folder behind.
class KilledRestoreTest : public RestoreTest {
protected:
    // The source differs from every target made by makeTarget, so each restored file shows
    // plainly.
    void SetUp() override {
        RestoreTest::SetUp();
        // Report.txt differs from the target's REPORT.TXT in case only.
        write(path("source/zvpat.adt"), "new patients");
        write(path("source/zvtrn.adt"), "new transactions");
        write(path("source/SkwData/Letter/a.skd"), "new letter");
        write(path("source/SkwData/Notes/n.skd"), "new note");
        write(path("source/Report.txt"), "new report");
        backUp(path("source"), path("p.qzv"));
    }
    // The practice as it was before each attempt.
    QString makeTarget() {
        // Removes any target left by an earlier attempt, so each run starts from the same
        // practice.
        run("rm", {"-rf", path("target")});
        const QString target = path("target");
        write(target + "/zvpat.adt", "old patients");
        // The index file matches the child's "*.adi" pattern, and gone.adt matches "*.adt" while
        // being absent from the backup.
        write(target + "/zvpat.adi", "old index");
        write(target + "/gone.adt", "a table the backup does not hold");
        write(target + "/REPORT.TXT", "old report");
        write(target + "/SkwData/Letter/a.skd", "old letter");
        write(target + "/SkwData/Letter/keep.skd", "kept");
        return target;
    }
    // Runs the child; true when it was killed.
    bool killedAt(const QString& step) {
        // The child gets the archive, the target and the step at which it kills itself.
        QProcess child;
        child.start(RESTORE_CHILD_PATH, {path("p.qzv"), path("target"), step});
        EXPECT_TRUE(child.waitForFinished(60000));
        // A kill by SIGKILL counts as a crash exit; a normal return or exit code does not.
        return child.exitStatus() == QProcess::CrashExit;
    }
    // Runs the child on target as an ordinary user (permissions do not stop root), who may
    // write everywhere but in the folder closed.
    int restoreAsUser(const QString& target, const QString& step, const QString& closed) {
        // When the test runs as root, the child is run through setpriv as an ordinary user,
        // because root is not stopped by the 0555 folder.
        QString program = RESTORE_CHILD_PATH;
        QStringList command{path("p.qzv"), target, step};
        // Gives every user access to the whole test root before the one folder is closed.
        EXPECT_EQ(run("chmod", {"-R", "go+rwX", root.path()}), 0);
        EXPECT_EQ(run("chmod", {"0555", closed}), 0);
        if (OrdinaryUser::needed()) {
            command = OrdinaryUser::command() << program << command;
            program = "setpriv";
        }
        // The exit code of the child is returned as it is; the test expects 3 when no staging
        // folder can be made.
        const int code = run(program, command);
        // output is saved and restored around the last chmod, so callers see the child's output.
        const QString said = output;
        // The folder is opened again so the fixture can remove it afterward.
        run("chmod", {"0755", closed});
        output = said;
        return code;
    }
    QStringList stagingFolders() {
        // Staging folders are looked for beside the target in the test root, with hidden entries
        // included.
        return QDir(root.path()).entryList({".vaultix-staging-*"}, QDir::AllEntries | QDir::Hidden);
    }
    void nextStart() {
        // Opening the window is the next start; it must finish or undo a commit left half done
        // without a startup error.
        auto form = open({path("target"), "restore"});
        EXPECT_TRUE(form->StartupError().isEmpty()) << form->StartupError().toStdString();
    }
};

TEST_F(KilledRestoreTest, EveryStepOfTheCommitIsFinishedAtTheNextStart) {
    makeTarget();
    // Step 99999 is never reached, so this run finishes and gives the snapshot every interrupted
    // run must end up as.
    ASSERT_FALSE(killedAt("99999"));
    const auto restored = snapshot(path("target"));
    EXPECT_EQ(read(path("target/zvpat.adt")), "new patients");
    EXPECT_FALSE(QFileInfo::exists(path("target/gone.adt")));

    int step = 0;
    // Each pass kills the child at the next step; the first step it survives is past the last move
    // and ends the loop.
    for (; step < 100; ++step) {
        SCOPED_TRACE(step);
        makeTarget();
        if (!killedAt(QString::number(step)))
            break; // past the last move
        // A kill during the commit leaves exactly one staging folder, which the next start must
        // clear.
        ASSERT_EQ(stagingFolders().size(), 1);
        nextStart();
        EXPECT_EQ(snapshot(path("target")), restored);
        EXPECT_TRUE(stagingFolders().isEmpty()) << stagingFolders().join(' ').toStdString();
    }
    // More than eight steps were killed before the child survived one.
    EXPECT_GT(step, 8); // every move was tried
}

// A folder whose every entry the archive replaces is swapped with its new self in one step;
// killed at any step, the next start finishes that too.
TEST_F(KilledRestoreTest, AFolderReplacedWholeSurvivesAKillAtEveryStep) {
    // The old note makes SkwData/Notes a folder whose every entry the archive replaces.
    const auto prepare = [&] { write(makeTarget() + "/SkwData/Notes/n.skd", "old note"); };
    prepare();
    ASSERT_FALSE(killedAt("99999"));
    const auto restored = snapshot(path("target"));
    EXPECT_EQ(read(path("target/SkwData/Notes/n.skd")), "new note");
    // keep.skd lies in SkwData/Letter, which the archive does not replace whole, so it is kept.
    EXPECT_EQ(read(path("target/SkwData/Letter/keep.skd")), "kept");
    for (int step = 0; step < 100; ++step) {
        SCOPED_TRACE(step);
        prepare();
        if (!killedAt(QString::number(step)))
            break; // past the last move
        nextStart();
        EXPECT_EQ(snapshot(path("target")), restored);
        EXPECT_TRUE(stagingFolders().isEmpty()) << stagingFolders().join(' ').toStdString();
    }
}

// A folder with extended attributes (an access list) stays the folder it is: its files are
// replaced one by one.
TEST_F(KilledRestoreTest, AFolderWithExtendedAttributesKeepsThem) {
    // The path is kept encoded, as setxattr and getxattr take bytes.
    const QByteArray notes = QFile::encodeName(makeTarget() + "/SkwData/Notes");
    write(QFile::decodeName(notes) + "/n.skd", "old note");
    // The skip happens before any restore runs, on a file system without user attributes.
    if (::setxattr(notes.constData(), "user.practice", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    ASSERT_FALSE(killedAt("99999"));
    EXPECT_EQ(read(path("target/SkwData/Notes/n.skd")), "new note");
    char value[16] = {};
    // The attribute is still on the folder at the same path, so the folder itself was not replaced
    // by another one.
    EXPECT_EQ(::getxattr(notes.constData(), "user.practice", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

TEST_F(KilledRestoreTest, StagingLeftBeforeTheCommitGoesOnlyWhenNobodyHoldsIt) {
    const QString target = makeTarget();
    const auto before = snapshot(target);
    // Step -1 kills the child after extraction, before the commit starts.
    ASSERT_TRUE(killedAt("-1"));
    ASSERT_EQ(stagingFolders().size(), 1);
    nextStart();
    // The next start removes the staging folder and leaves the practice as it was before.
    EXPECT_EQ(snapshot(target), before);
    EXPECT_TRUE(stagingFolders().isEmpty());

    QProcess holder;
    holder.start(RESTORE_CHILD_PATH, {path("p.qzv"), target, "hold"});
    // The child prints "holding" once it holds its staging folder; waiting for that output makes
    // the check run while it is held.
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    nextStart();
    // A staging folder held by a running restore is left in place.
    EXPECT_EQ(stagingFolders().size(), 1); // another restore is at work in it
    holder.kill();
    holder.waitForFinished();
    // Once its holder is dead the same staging folder is removed at the next start.
    nextStart();
    EXPECT_TRUE(stagingFolders().isEmpty());
    EXPECT_EQ(snapshot(target), before);
}

// The staging lies beside the folder, never in it, and a backup never takes one.
TEST_F(KilledRestoreTest, StagingIsNeverInsideTheFolderNorInABackup) {
    const QString target = makeTarget();
    QProcess holder;
    // The restore targets the documents folder inside the practice, so its staging lies beside it
    // inside the practice.
    holder.start(RESTORE_CHILD_PATH, {path("p.qzv"), target + "/SkwData", "hold"});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    const QStringList inside =
        QDir(target).entryList({".vaultix-staging-*"}, QDir::AllEntries | QDir::Hidden);
    ASSERT_EQ(inside.size(), 1); // the documents folder's staging lies in the practice
    // The backup of the practice is taken while that staging folder exists.
    backUp(target, path("while.qzv"));
    holder.kill();
    holder.waitForFinished();
    // unzip -Z1 lists the backup's entry names one per line, without extracting.
    ASSERT_EQ(run("unzip", {"-Z1", path("while.qzv")}), 0);
    EXPECT_FALSE(output.contains("vaultix")) << output.toStdString();
    // The practice's own documents are still in the backup, so leaving out the staging folder did
    // not leave out its neighbours.
    EXPECT_TRUE(output.contains("SkwData/Letter/keep.skd"));
}

// A zip of a folder that held stale lock files: they are not restored, nor do they make the
// program's own lock look like a file in use.
TEST_F(RestoreTest, LockFilesInAnArchiveAreLeftOut) {
    // The script writes a table plus lock files at the top level and in SkwData, one of them with
    // data.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('zvpat.adt', 'patients')
    z.writestr('_LpLock.lok', '')
    z.writestr('_lplockm.LOK', 'stale sentence')
    z.writestr('SkwData/_LpLock.lok', '')
)";
    ASSERT_EQ(python(script, {path("locks.qzv")}), 0) << output.toStdString();
    const QString target = makePractice("target");
    EXPECT_EQ(restore(target, path("locks.qzv")).last(), "Restore complete.")
        << messages.join("|").toStdString();
    EXPECT_EQ(read(target + "/zvpat.adt"), "patients");
    EXPECT_FALSE(QFileInfo::exists(target + "/_lplockm.LOK"));
    EXPECT_FALSE(QFileInfo::exists(target + "/SkwData/_LpLock.lok"));
    // restore() destroys the window on return, taking the window's own lock file with it.
    EXPECT_FALSE(QFileInfo::exists(target + "/_LpLock.lok")); // ours went with the window
}

// The disaster: the practice folder is gone and the administrator starts the restore into it
// from the command line.
TEST_F(RestoreTest, RestoreFromTheCommandLineIntoAMissingFolder) {
    backUp(makePractice("source"), path("p.qzv"));
    const QString missing = path("gone/practice");
    // The window opens on a folder whose parent does not exist either, and opening it creates
    // nothing.
    auto form = open({missing, "restore"});
    ASSERT_TRUE(form->StartupError().isEmpty()) << form->StartupError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("gone")));
    form->edPath->setText(path("p.qzv"));
    messages.clear();
    // Ok confirms the restore; Yes agrees to create the missing folder.
    answers = {QMessageBox::Ok, QMessageBox::Yes};
    form->btnStartBR->click();
    EXPECT_EQ(messages,
              (QStringList{"About to restore file p.qzv\ninto the folder\n" + missing + "/",
                           missing + "/does not exist. Do you want to create it now?",
                           "Restore complete."}));
    // While the window is open its lock file lies in the new folder.
    EXPECT_TRUE(QFileInfo::exists(missing + "/" + BackupLockFiles::MainName));
    form.reset();
    // Destroying the window removes the lock, so the diff below compares only restored files.
    EXPECT_FALSE(QFileInfo::exists(missing + "/" + BackupLockFiles::MainName));
    EXPECT_EQ(run("diff", {"-r", path("source"), missing}), 0) << output.toStdString();
}

// Tables kept from other users stay so; run by root, the files belong to the practice's owner.
TEST_F(RestoreTest, ModesComeBackAndRootGivesFilesToTheFoldersOwner) {
    const QString source = makePractice("source");
    // lstat with the file-type bits masked off gives the permission and special bits only.
    const auto mode = [](const QString& file) {
        struct stat info {};
        ::lstat(QFile::encodeName(file).constData(), &info);
        return info.st_mode & 07777;
    };
    ::chmod(QFile::encodeName(source + "/zvpat.adt").constData(), 0600);
    ::chmod(QFile::encodeName(source + "/readme.txt").constData(), 0640);
    ::chmod(QFile::encodeName(source + "/SkwData/Letter").constData(), 0700);
    backUp(source, path("p.qzv"));
    // Reads the mode stored in the archive: the upper 16 bits of the external attributes of
    // zvpat.adt.
    ASSERT_EQ(python("import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "print(oct(z.getinfo('zvpat.adt').external_attr >> 16))\n",
                     {path("p.qzv")}),
              0);
    // The regular-file type with mode 0600, as printed by Python's oct.
    EXPECT_EQ(output.trimmed(), "0o100600");

    for (const QString& target : {path("fresh"), makePractice("existing")}) {
        SCOPED_TRACE(target.toStdString());
        QDir().mkpath(target);
        // Only when run as root the target is given to uid and gid 65534, so the test can show the
        // restored files follow the folder's owner.
        if (::geteuid() == 0) {
            ASSERT_EQ(run("chown", {"-R", "65534:65534", target}), 0);
        }
        EXPECT_EQ(restore(target, path("p.qzv")).last(), "Restore complete.");
        // Modes come back as they were, both into a fresh folder and over an existing practice.
        EXPECT_EQ(mode(target + "/zvpat.adt"), 0600u);
        EXPECT_EQ(mode(target + "/readme.txt"), 0640u);
        EXPECT_EQ(mode(target + "/SkwData/Letter"), 0700u);
        if (::geteuid() == 0) {
            struct stat info {};
            ::lstat(QFile::encodeName(target + "/SkwData/Letter/a.skd").constData(), &info);
            EXPECT_EQ(info.st_uid, 65534u);
            EXPECT_EQ(info.st_gid, 65534u);
        }
    }
}

// When the interrupted commit cannot be finished (something took a place it needs since), the
// next start undoes it: the practice is wholly the old one again.
TEST_F(KilledRestoreTest, AnUnfinishableCommitIsUndone) {
    const QString target = makeTarget();
    auto before = snapshot(target);
    // Killed at step 3, the commit is left half done.
    ASSERT_TRUE(killedAt("3"));
    // A file now stands where the commit needs the new SkwData/Notes folder, so the commit cannot
    // be finished.
    write(target + "/SkwData/Notes", "in the way of the new folder");
    // The expected state is the old practice plus the file placed since the kill, which the undo
    // leaves alone.
    before["SkwData/Notes"] = "in the way of the new folder";
    nextStart();
    EXPECT_EQ(snapshot(target), before);
    EXPECT_TRUE(stagingFolders().isEmpty());
}

// With no room beside the folder the restore is refused; it never stages inside the folder,
// where the next backup would take a copy of the practice.
// A practice reached through a link (a drive of its own mounted elsewhere) is staged beside its
// real folder, on its own drive, not beside the link.
TEST_F(KilledRestoreTest, ALinkedFolderIsStagedBesideItsRealFolder) {
    const QString target = makeTarget();
    QDir().mkpath(path("links"));
    // The practice is reached through a link in a links folder, which the ordinary user cannot
    // write.
    ASSERT_TRUE(QFile::link(target, path("links/practice")));
    // An exit code of 0 shows the child was not refused and did not die at step 99; the restore
    // went through its staging beside the real folder.
    EXPECT_EQ(restoreAsUser(path("links/practice"), "99", path("links")), 0)
        << output.toStdString(); // no room beside the link
    // The real folder is wholly restored, with the file the archive lacks kept.
    EXPECT_EQ(read(target + "/zvpat.adt"), "new patients");
    EXPECT_EQ(read(target + "/SkwData/Letter/keep.skd"), "kept");
    EXPECT_TRUE(stagingFolders().isEmpty());
}

TEST_F(KilledRestoreTest, NoRoomBesideTheFolderRefusesTheRestore) {
    const QString target = makeTarget();
    QDir().mkpath(path("closed"));
    const QString inside = path("closed/practice");
    // A copy of the practice inside a closed folder leaves no room beside it.
    ASSERT_EQ(run("cp", {"-r", target, inside}), 0);
    // Step -1 is never reached here; the child exits with 3 while making its staging folder.
    EXPECT_EQ(restoreAsUser(inside, "-1", path("closed")), 3);
    EXPECT_TRUE(output.contains("A restore needs room beside")) << output.toStdString();
    // The refused restore did not fall back to staging inside the practice.
    EXPECT_TRUE(QDir(inside).entryList({".vaultix*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A move that fails half-way through the commit undoes the moves made before it.
TEST_F(KilledRestoreTest, AFailedMoveUndoesTheCommitAtOnce) {
    const QString target = makeTarget();
    const auto before = snapshot(target);
    // A throw at each of steps 1 to 5 fails the commit at a different point.
    for (int failing = 1; failing < 6; ++failing) {
        SCOPED_TRACE(failing);
        {
            // The block ends before the checks, so the StagedRestore is destroyed before the
            // snapshot and the staging list are taken.
            StagedRestore staged(target);
            zip::Archive(path("p.qzv")).extractAll(staged.stagingFolder());
            // The hook is static, so it affects every StagedRestore until it is reset.
            StagedRestore::setStepHook([failing](int step) {
                if (step == failing)
                    throw sys::Error("the disk went away");
            });
            // The error from the hook comes out of commit after the moves made so far are undone.
            EXPECT_THROW(staged.commit({"*.adt"}, true), sys::Error);
            // Reset so the throwing hook does not reach the next pass or another test.
            StagedRestore::setStepHook({});
        }
        // Each pass starts from the untouched target, since every failed commit put it back.
        EXPECT_EQ(snapshot(target), before);
        EXPECT_TRUE(stagingFolders().isEmpty());
    }
}
