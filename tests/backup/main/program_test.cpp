// The program as the editor and unattended callers run it: a process with a command line.
#include "backup/main/backup_lock_files.h"
#include "backup/main/files_in_use.h"
#include "backup_fixture.h"
#include "platform/system/date_text.h"
#include "tests/support/ordinary_user.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

// Runs a copy of the program held in prog/, so the files it reads and writes beside itself stay in
// the test folder. These include ads.ini, the debug log and archives written with no destination.
class ProgramTest : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        program = path("prog/Vaultix");
        ASSERT_TRUE(QFile::copy(VAULTIX_PATH, program));
    }

    // Runs the program; standard error and output go to output.
    int vaultix(const QStringList& arguments) { return run(program, arguments, path("home")); }
    // The same as an ordinary user, whom permissions stop (root they do not), after
    // openToUser().
    int vaultixAsUser(const QStringList& arguments) {
        // When the tests do not need an ordinary user, the program runs directly. Otherwise
        // setpriv starts it with OrdinaryUser::command() in front.
        if (!OrdinaryUser::needed())
            return vaultix(arguments);
        return run("setpriv", OrdinaryUser::command() << program << arguments, path("home"));
    }
    // Gives group and others read and write access to everything under root, plus entry into its
    // folders, so the ordinary user can reach the test files. A later chmod can still take access
    // away from single items.
    void openToUser() { ASSERT_EQ(run("chmod", {"-R", "go+rwX", root.path()}), 0); }

    // AUTO names its archive "zv" plus today's date as two-digit month, day and year joined by
    // underscores. AUTOIGNORE, below, joins month, day and four-digit year with hyphens.
    static QString autoName() { return "zv" + QDate::currentDate().toString("MM_dd_yy") + ".qzv"; }
    static QString ignoreName() {
        return "zv" + QDate::currentDate().toString("MM-dd-yyyy") + ".qzv";
    }

    QString program;
};

TEST_F(ProgramTest, AutoWritesADatedArchiveAndRemovesItsLockFiles) {
    const QString data = makePractice();
    QDir().mkpath(path("dest"));
    // The destination is given without a trailing slash. Success means exit code 0 and nothing on
    // either output stream.
    ASSERT_EQ(vaultix({data, "AUTO", path("dest"), "pw"}), 0) << output.toStdString();
    EXPECT_TRUE(output.isEmpty());
    const QString archive = path("dest/" + autoName()); // joined with a separator
    ASSERT_TRUE(QFileInfo::exists(archive));
    // unzip checks that the archive is intact and that it opens with the password "pw".
    EXPECT_EQ(run("unzip", {"-tq", "-P", "pw", archive}), 0) << output.toStdString();
    // After an AUTO run, the lock file and the message file are both gone.
    EXPECT_FALSE(QFileInfo::exists(data + "/" + BackupLockFiles::MainName));
    EXPECT_FALSE(QFileInfo::exists(data + "/" + BackupLockFiles::MessageName));

    // Five arguments: no password; no destination: the program folder.
    ASSERT_EQ(vaultix({data, "auto", "", "pw", "5"}), 0) << output.toStdString();
    // No -P is given, so the test passes only if the archive needs no password.
    EXPECT_EQ(run("unzip", {"-tq", path("prog/" + autoName())}), 0) << output.toStdString();
}

// A backup killed where the file system cannot keep an unfinished file nameless (a USB stick, a
// network share) leaves it under a temporary name: the next backup removes it, but never one
// that a running backup is writing, nor another program's file.
TEST_F(ProgramTest, UnfinishedArchivesOfAKilledBackupGoWithTheNext) {
    const QString data = makePractice();
    // These files stay: a .tmp file that is not named after an archive, and a .qzv temporary file
    // that another process holds locked.
    const QStringList left{"notes.Ab12Cd.tmp", "zv01_03_26.qzv.Xy34Zw.tmp"};
    // Only a temporary file named after a .qzv archive is removed. The .zip one below is in the
    // expected list, so it is kept.
    write(path("dest/zv01_02_26.qzv.Ab12Cd.tmp"), "half an archive");
    write(path("dest/zv01_02_26.zip.Ab12Cd.tmp"), "another kind of archive");
    for (const QString& name : left)
        write(path("dest/" + name), "kept");
    QProcess writer; // another backup at work
    // flock holds an exclusive lock on the file while cat waits for input. Closing cat's input
    // below ends it and releases the lock.
    writer.start("flock", {"-x", path("dest/" + left[1]), "cat"});
    QElapsedTimer waited;
    waited.start();
    // flock starts asynchronously, so the test waits up to 10 seconds for the lock before running
    // the program.
    while (!IsFileInUse(path("dest/" + left[1])) && waited.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_TRUE(IsFileInUse(path("dest/" + left[1])));

    // With three arguments there is no password.
    ASSERT_EQ(vaultix({data, "AUTO", path("dest")}), 0) << output.toStdString();
    QStringList expected = left + QStringList{autoName(), "zv01_02_26.zip.Ab12Cd.tmp"};
    // Hidden is included so that hidden leftovers would also upset the comparison.
    QStringList found = QDir(path("dest")).entryList(QDir::Files | QDir::Hidden);
    expected.sort();
    found.sort();
    EXPECT_EQ(found.join(" "), expected.join(" "));
    writer.closeWriteChannel();
    writer.waitForFinished();
}

// Without these variables there is no display to connect to. The AUTO run must still exit with 0
// within 60 seconds and write its archive.
TEST_F(ProgramTest, UnattendedRunNeedsNoDisplay) {
    const QString data = makePractice();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(program, {data, "auto", path("prog")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_TRUE(QFileInfo::exists(path("prog/" + autoName())));
}

// The interactive backup window creates the main lock file at startup. The loop polls for it for
// up to about 10 seconds.
TEST_F(ProgramTest, LockFilesGoWhenTheProgramIsStopped) {
    const QString data = makePractice();
    const QString lock = data + "/" + BackupLockFiles::MainName;
    QProcess window;
    window.start(program, {data, "backup"});
    ASSERT_TRUE(window.waitForStarted());
    for (int i = 0; i < 1000 && !QFileInfo::exists(lock); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(lock));
    // terminate sends SIGTERM. The program must remove both lock files when it is stopped this
    // way.
    window.terminate();
    ASSERT_TRUE(window.waitForFinished(30000));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(data + "/" + BackupLockFiles::MessageName));
}

// AUTOIGNORE leaves an existing message file exactly as it found it, and still writes its
// hyphen-dated archive.
TEST_F(ProgramTest, AutoIgnoreLeavesLockFilesAlone) {
    const QString data = makePractice();
    write(data + "/" + BackupLockFiles::MessageName, "someone else's");
    ASSERT_EQ(vaultix({data, "AUTOIGNORE", path("prog")}), 0) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("prog/" + ignoreName())));
    EXPECT_EQ(read(data + "/" + BackupLockFiles::MessageName), "someone else's");
}

TEST_F(ProgramTest, UnattendedFailuresGoToStandardErrorWithExitCode) {
    // A data folder that does not exist ends the run with exit code 1 and an error on the output.
    EXPECT_EQ(vaultix({path("missing"), "AUTO", path("prog")}), 1);
    EXPECT_TRUE(output.contains("Cannot create file")) << output.toStdString();

    const QString data = makePractice();
    // A destination folder that does not exist fails with the "Vaultix: " prefix, and no part of
    // its path is created.
    EXPECT_EQ(vaultix({data, "AUTOIGNORE", path("no/such/folder/")}), 1);
    EXPECT_TRUE(output.startsWith("Vaultix: ")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("no")));

    // Another copy holds the folder.
    QProcess holder;
    // The exclusive lock on the main lock file plays the part of another running copy.
    holder.start("flock", {"-x", data + "/" + BackupLockFiles::MainName, "cat"});
    ASSERT_TRUE(holder.waitForStarted());
    int code = 0;
    // flock may not hold the lock yet when the first run starts, so the program is run up to 200
    // times until it is refused.
    for (int i = 0; i < 200 && code != 1; ++i)
        code = vaultix({data, "AUTO", path("prog")});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("in use by another copy")) << output.toStdString();
    holder.closeWriteChannel();
    holder.waitForFinished();
    EXPECT_TRUE(QFileInfo::exists(data + "/" + BackupLockFiles::MainName)); // not ours to delete
}

TEST_F(ProgramTest, AutoRefusesAPasswordOutsideCp1252) {
    const QString data = makePractice();
    // Cyrillic letters cannot be encoded in Windows-1252. The run exits with 1, names the encoding
    // and writes no archive.
    EXPECT_EQ(vaultix({data, "AUTO", path("prog"), QString::fromUtf8("пароль")}), 1);
    EXPECT_TRUE(output.contains("Windows-1252")) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("prog/" + autoName())));
}

// An unattended backup takes only a password that can be typed into the restore window as it
// is, so that every archive it writes, the window restores.
TEST_F(ProgramTest, AutoTakesOnlyPasswordsTheRestoreWindowIsGiven) {
    const QString data = makePractice();
    const auto listing = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList dataBefore = listing(data);
    const QString dest = path("dest");
    QDir().mkpath(dest);
    // Each case gives a mode, a refused password and the words its error message must contain.
    struct Refused {
        const char* mode;
        QString password;
        const char* reason;
    };
    // The refused passwords break these rules: longer than 30 characters (31 and 42); a space, tab
    // or no-break space at either end; a tab or other control character inside.
    const Refused refused[] = {
        {"AUTO", QString(31, 'x'), "at most 30 characters"},
        {"AUTOIGNORE", "a 42-character password of a scheduled job", "at most 30 characters"},
        {"AUTO", " secret ", "begin or end with a blank"},
        {"AUTOIGNORE", "secret ", "begin or end with a blank"},
        {"AUTO", "\tsecret", "begin or end with a blank"},
        {"AUTO", QString::fromUtf8("secret\u00a0"), "begin or end with a blank"},
        {"AUTO", "sec\tret", "control character"},
        {"AUTOIGNORE", "sec\x01ret", "control character"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.password.toStdString());
        // A refusal must exit with 1, state the reason and never echo the password. It must leave
        // the destination empty and the data folder exactly as before, lock files included.
        EXPECT_EQ(vaultix({data, c.mode, dest + "/", c.password}), 1);
        EXPECT_TRUE(output.startsWith("Vaultix: ")) << output.toStdString();
        EXPECT_TRUE(output.contains(c.reason)) << output.toStdString();
        EXPECT_FALSE(output.contains(c.password)); // a secret is never repeated
        EXPECT_TRUE(listing(dest).isEmpty()) << listing(dest).join(' ').toStdString();
        EXPECT_EQ(listing(data), dataBefore);
    }

    const QString limit = "Sprin9field clinic, 3rd floor!"; // 30 characters, inner blanks
    ASSERT_EQ(limit.size(), 30);
    // Exactly 30 characters with inner spaces is accepted and encrypts the archive.
    ASSERT_EQ(vaultix({data, "AUTO", dest + "/", limit}), 0) << output.toStdString();
    const QString archive = dest + "/" + autoName();
    EXPECT_EQ(run("unzip", {"-tq", "-P", limit, archive}), 0) << output.toStdString();

    const QString target = path("target");
    QDir().mkpath(target);
    {
        // The archive path and password are typed with simulated mouse and key clicks, so the
        // password goes through the same edit box a user types into. Restore must confirm the file
        // and folder, then report completion.
        auto form = open({target, "restore"});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->edPath, Qt::LeftButton);
        form->edPath->selectAll();
        QTest::keyClicks(form->edPath, archive);
        QTest::mouseClick(form->edPassword, Qt::LeftButton);
        QTest::keyClicks(form->edPassword, limit);
        messages.clear();
        QTest::mouseClick(form->btnStartBR, Qt::LeftButton);
        EXPECT_EQ(messages, (QStringList{"About to restore file " + autoName() +
                                             "\ninto the folder\n" + target + "/",
                                         "Restore complete."}));
    }
    // diff -r returning 0 shows the restored folder matches the data folder.
    EXPECT_EQ(run("diff", {"-r", data, target}), 0) << output.toStdString();
}

// Links, unreadable files and folders and names that are not UTF-8: each is either in the
// archive byte for byte or named, and the run says so with exit code 2. Run as an ordinary
// user, since permissions do not stop root.
TEST_F(ProgramTest, NothingIsLeftOutInSilence) {
    const QString data = makePractice();
    const QByteArray native = QFile::encodeName(data);
    // These names are bytes that are not valid UTF-8.
    const QByteArray oddName = "caf\xe9.txt", oddFolder = "r\xe9sum\xe9";
    ::mkdir((native + "/Notes").constData(), 0755);
    ::mkdir((native + "/Notes/" + oddFolder).constData(), 0755);
    // Raw POSIX calls create the files under their exact byte names.
    for (const QByteArray& file : {native + "/" + oddName, native + "/Notes/" + oddFolder + "/x"}) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << file.constData();
        ASSERT_EQ(::write(fd, "odd", 3), 3);
        ::close(fd);
    }
    ::mkdir((native + "/Notes/" + oddFolder + "/empty").constData(), 0755);
    // The two links, the unreadable folder and file and the pipe each cover a kind of entry that
    // cannot simply be copied into the archive.
    ASSERT_TRUE(QFile::link(data + "/zvpat.adt", data + "/link.adt"));
    ASSERT_TRUE(QFile::link(data + "/SkwData", data + "/linkdir"));
    write(data + "/private/secret.adt", "s");
    write(data + "/locked.adt", "l");
    ::mkfifo((native + "/pipe.adt").constData(), 0644);
    openToUser();
    // This chmod runs after openToUser, so the recursive permission change does not undo it.
    ASSERT_EQ(run("chmod", {"0", data + "/private", data + "/locked.adt"}), 0);

    // Exit code 2 means the archive was written but some entries were left out. Each one is named
    // in the output with its reason.
    ASSERT_EQ(vaultixAsUser({data, "AUTO", path("prog")}), 2) << output.toStdString();
    for (const char* named : {"link.adt (a link, not followed)", "linkdir (a link, not followed)",
                              "private/ (a folder that cannot be read)",
                              "locked.adt (cannot be read)", "pipe.adt (not a regular file)"})
        EXPECT_TRUE(output.contains(named)) << named << "\n" << output.toStdString();

    const QString archive = path("prog/" + autoName());
    EXPECT_EQ(run("unzip", {"-tq", archive}), 0) << output.toStdString();
    // Both unzip and 7z must find the archive intact.
    EXPECT_EQ(run("7z", {"t", archive}), 0) << output.toStdString();
    // Info-ZIP lists the stored bytes; Python reads the name without the UTF-8 flag.
    QProcess unzip;
    unzip.start("unzip", {"-Z1", archive});
    ASSERT_TRUE(unzip.waitForFinished());
    const QList<QByteArray> listed = unzip.readAllStandardOutput().split('\n');
    // The odd names are stored byte for byte, and the link is not stored as a file.
    EXPECT_TRUE(listed.contains(oddName));
    EXPECT_TRUE(listed.contains("Notes/" + oddFolder + "/x"));
    EXPECT_FALSE(listed.contains("link.adt"));
    // zipfile decodes names without the UTF-8 flag as cp437, so the stored name is looked up that
    // way. The script prints the flag bit, which must be 0, and the file's contents.
    EXPECT_EQ(python("import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                     "i = z.getinfo('caf\\u00e9.txt'.encode('cp1252').decode('cp437'))\n"
                     "print(i.flag_bits & 0x800, z.read(i))\n",
                     {archive}),
              0)
        << output.toStdString();
    EXPECT_EQ(output.trimmed(), "0 b'odd'");

    // They come back byte for byte.
    QDir().mkpath(path("out"));
    ASSERT_EQ(run("unzip", {"-q", archive, "-d", path("out")}), 0);
    const QByteArray out = QFile::encodeName(path("out"));
    for (const QByteArray& file : {out + "/" + oddName, out + "/Notes/" + oddFolder + "/x"})
        EXPECT_EQ(::access(file.constData(), F_OK), 0) << file.constData();
    // And through our own restore.
    QDir().mkpath(path("back"));
    auto form = open({path("back"), "restore"});
    form->edPath->setText(archive);
    form->btnStartBR->click();
    EXPECT_EQ(messages.last(), "Restore complete.");
    const QByteArray back = QFile::encodeName(path("back"));
    for (const QByteArray& file : {back + "/" + oddName, back + "/Notes/" + oddFolder + "/x"})
        EXPECT_EQ(::access(file.constData(), F_OK), 0) << file.constData();
    // Restore leaves no .vaultix temporary entries behind in the target folder.
    EXPECT_TRUE(
        QDir(path("back")).entryList({".vaultix*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // Qt cannot remove what it cannot name.
    run("chmod", {"-R", "u+rwX", root.path()});
    run("rm", {"-rf", data, path("out"), path("back")});
}

// A practice folder whose files cannot be listed is refused: an empty archive would pass for
// its backup.
TEST_F(ProgramTest, AutoRefusesAFolderThatCannotBeListed) {
    const QString data = makePractice();
    openToUser();
    // Mode 0333 lets files be created in the folder but does not let it be read. The run must
    // fail, naming the folder with a trailing slash, and write no archive.
    ASSERT_EQ(run("chmod", {"0333", data}), 0); // the lock files can be made, not the list
    EXPECT_EQ(vaultixAsUser({data, "AUTO", path("prog")}), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("Vaultix: Cannot read the file \"" + data + "/\"."))
        << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("prog/" + autoName())));
    // Restores the folder's permissions so the fixture can remove it.
    run("chmod", {"0755", data});
}

TEST_F(ProgramTest, DebugLogFollowsTheBackup) {
    // An ads.ini beside the program, with TurnOn=True under [DEBUGGING], makes the program write
    // zVaultixDBG.log in its own folder.
    write(path("prog/ads.ini"), "[DEBUGGING]\r\nTurnOn=True\r\n");
    const QString data = makePractice();
    ASSERT_EQ(vaultix({data, "AUTO", path("prog")}), 0) << output.toStdString();
    const QString log = QString::fromLatin1(read(path("prog/zVaultixDBG.log")));
    // Entries are separated by CRLF, a space and CRLF. A successful AUTO run writes 8 of them.
    // Each starts with a space and the date in M/d/yyyy form.
    const QStringList entries = log.split("\r\n \r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 8) << log.toStdString();
    EXPECT_TRUE(entries[0].contains("DoBackup: "));
    EXPECT_TRUE(entries[1].contains("DoBackup 2 BackupFileName: " + path("prog/" + autoName())));
    EXPECT_TRUE(entries[7].contains(" DoBackup Completed - "));
    EXPECT_TRUE(entries[0].startsWith(" " + QDate::currentDate().toString("M/d/yyyy")));

    // A failed run adds a "DoBackup Failed" entry to the same log.
    EXPECT_EQ(vaultix({data, "AUTO", path("nowhere/")}), 1);
    EXPECT_TRUE(
        QString::fromLatin1(read(path("prog/zVaultixDBG.log"))).contains(" DoBackup Failed: "));
}
