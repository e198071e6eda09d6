/*
 * Tests zip::ArchiveWriter by writing the data folder and judging the result with unzip, 7z,
 * Python's zipfile through PythonJudge, and zip::Archive. writeArchive is the usual path:
 * construct with options, set the comment, add a folder, close. The cases cover passwords and
 * their byte encoding, identical bytes whatever the thread count, files that change between
 * listing and reading, selection masks, split volumes, and keeping the old archive on cancel.
 * Cancel, disk full and unreadable files are driven by small zip::ArchiveEvents subclasses whose
 * return values steer the writer.
 */
#include "archive_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_events.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/zip_error.h"
#include "tests/support/ordinary_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both comments hold \r\n, so they must survive as raw bytes; the judge prints them in hex for an
// exact comparison.
const QByteArray PracticeComment("Practice Data\r\n27");
const QByteArray RootComment("Root Data\r\n27");

// Python's zipfile as a judge: testzip() with an optional password (cp1252 bytes), then the
// comment bytes in hex and whether every entry carries a Zip64 extra field.
const char* PythonJudge = R"(
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
if len(sys.argv) > 2:
    z.setpassword(sys.argv[2].encode('cp1252'))
bad = z.testzip()
if bad is not None:
    print('bad', bad)
    sys.exit(1)
def has_zip64(extra):
    while len(extra) >= 4:
        tag, size = struct.unpack('<HH', extra[:4])
        if tag == 1:
            return True
        extra = extra[4 + size:]
    return False
print('comment', z.comment.hex())
print('zip64', all(has_zip64(i.extra) for i in z.infolist()))
print('stored', ' '.join(sorted(i.filename for i in z.infolist()
                                if i.compress_type == zipfile.ZIP_STORED and not i.is_dir())))
)";

// Returns the path it was given, so a test can write and name the archive in one statement.
QString writeArchive(const QString& archive, const QString& folder, const QByteArray& comment,
                     const zip::WriteOptions& options = {}) {
    zip::ArchiveWriter writer(archive, options);
    writer.setComment(comment);
    writer.addFiles(folder);
    writer.close();
    return archive;
}

class CancellingEvents : public zip::ArchiveEvents {
public:
    // Answers false only while reported progress is zero and true once any progress is reported;
    // the cancel test expects this to end writing with Cancelled.
    bool overallProgress(double percent) override { return percent > 0; }
};

} // namespace

class ArchiveWriterTest : public ArchiveFixture {};

TEST_F(ArchiveWriterTest, JudgesAcceptWhatWeWriteWithAndWithoutPassword) {
    struct Case {
        QString password;
        QByteArray comment;
    };
    // One case without a password and one with, each with its own comment, so comments are checked
    // in both encrypted and plain archives.
    for (const Case& c : {Case{{}, PracticeComment}, Case{"Secret27", RootComment}}) {
        SCOPED_TRACE(c.password.toStdString());
        zip::WriteOptions options;
        options.password = c.password;
        const QString archive = writeArchive(path("backup.qzv"), source(), c.comment, options);
        // The word "none" keeps the unzip and 7z command lines the same shape for the unencrypted
        // case.
        const QString given = c.password.isEmpty() ? QStringLiteral("none") : c.password;

        QString out;
        EXPECT_EQ(run("unzip", {"-P", given, "-tq", archive}, &out), 0) << out.toStdString();
        EXPECT_EQ(run("7z", {"t", "-p" + given, archive}, &out), 0) << out.toStdString();
        QStringList pythonArguments{archive};
        if (!c.password.isEmpty())
            pythonArguments << c.password;
        ASSERT_EQ(python(PythonJudge, pythonArguments, &out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("comment " + QString::fromLatin1(c.comment.toHex())))
            << out.toStdString();
        // Every entry, small ones included, must carry a Zip64 extra field.
        EXPECT_TRUE(out.contains("zip64 True")) << out.toStdString();

        // unzip of the archive gives the data folder back, byte for byte.
        const QString unpacked = path("unzipped");
        QDir(unpacked).removeRecursively();
        ASSERT_EQ(run("unzip", {"-q", "-P", given, archive, "-d", unpacked}, &out), 0)
            << out.toStdString();
        // diff -r gives an outside comparison of names and bytes, independent of the fixture's
        // tree().
        EXPECT_EQ(run("diff", {"-r", source(), unpacked}, &out), 0) << out.toStdString();

        // All three judges must reject a wrong password, proving the entries really are encrypted.
        if (!c.password.isEmpty()) {
            EXPECT_NE(run("unzip", {"-P", "wrong", "-tq", archive}, &out), 0);
            EXPECT_NE(run("7z", {"t", "-pwrong", archive}, &out), 0);
            EXPECT_NE(python(PythonJudge, {archive, "wrong"}, &out), 0);
        }
    }
}

// Files larger than a deflate piece are deflated in pieces on several threads: the archive is
// the same byte for byte whatever the number of threads, and the judges read it back. The sizes
// fall on, just past and just short of piece boundaries.
TEST_F(ArchiveWriterTest, PiecesOnThreadsGiveTheSameArchiveAsOneThread) {
    const QString folder = path("large");
    QByteArray text;
    // Repetitive text just over 3 MiB + 7 bytes compresses well, so deflated pieces differ clearly
    // from stored ones.
    while (text.size() < 3 * 1024 * 1024 + 7)
        text += "Patient " + QByteArray::number(text.size() % 9973) + " seen on 12/13/2026. ";
    // One piece is 1 MiB: exact is 2 pieces, over is 2 pieces + 1 byte, under is 1 byte short of
    // one piece.
    const qint64 piece = 1024 * 1024;
    writeFile(folder + "/exact.adt", text.left(2 * piece));
    writeFile(folder + "/over.adt", text.left(2 * piece + 1));
    writeFile(folder + "/under.adt", text.left(piece - 1));
    // One piece of text, half a piece of random bytes, then all the text, so compressible and
    // incompressible data meet off piece boundaries.
    writeFile(folder + "/mixed.adt", text.left(piece) + randomBytes(piece / 2, 7) + text);
    writeFile(folder + "/empty.adt", {});
    // A scan does not shrink, and an empty file has nothing to shrink: both stored, as zip does.
    writeFile(folder + "/scan.jpg", randomBytes(2 * piece + 3, 8));
    // Small files whole, in batches on the workers, with folders and a small scan among them.
    for (int i = 0; i < 150; ++i)
        writeFile(folder + QStringLiteral("/small/%1/%2.skd").arg(i / 60).arg(i),
                  text.mid(i * 997, i * 131));
    writeFile(folder + "/small/1/scan.jpg", randomBytes(100 * 1024, 9));

    QByteArray first;
    // The first run, with one thread, sets the reference bytes; runs with 3 and 8 threads must
    // match it exactly.
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        zip::WriteOptions options;
        options.threads = threads;
        const QString archive = writeArchive(path(QStringLiteral("t%1.qzv").arg(threads)), folder,
                                             PracticeComment, options);
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (first.isEmpty())
            first = bytes;
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes of archive.
        EXPECT_TRUE(bytes == first);
    }
    const QString archive = path("t8.qzv");
    QString out;
    EXPECT_EQ(run("7z", {"t", archive}, &out), 0) << out.toStdString();
    ASSERT_EQ(python(PythonJudge, {archive}, &out), 0) << out.toStdString();
    // Only the empty files and the random scans are stored; everything else, mixed.adt included,
    // is deflated.
    EXPECT_TRUE(out.contains("stored empty.adt scan.jpg small/0/0.skd small/1/scan.jpg\n"))
        << out.toStdString();
    const QString unpacked = path("unzipped");
    ASSERT_EQ(run("unzip", {"-q", archive, "-d", unpacked}, &out), 0) << out.toStdString();
    expectSameTree(unpacked, folder);

    // Encrypted, the pieces pass through the cipher in order.
    zip::WriteOptions secret;
    secret.password = QStringLiteral("Secret27");
    // The same folder encrypted must still pass the judges and our own reader with the same
    // stored/deflated split.
    writeArchive(path("secret.qzv"), folder, PracticeComment, secret);
    EXPECT_EQ(run("unzip", {"-P", "Secret27", "-tq", path("secret.qzv")}, &out), 0)
        << out.toStdString();
    ASSERT_EQ(python(PythonJudge, {path("secret.qzv"), "Secret27"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("stored empty.adt scan.jpg small/0/0.skd small/1/scan.jpg\n"))
        << out.toStdString();
    zip::Archive reader(path("secret.qzv"));
    reader.setPassword(QStringLiteral("Secret27"));
    reader.extractAll(path("ours"));
    expectSameTree(path("ours"), folder);
}

// Small files are read on the workers some time after they are listed: one that has grown past
// a piece, gone, or become a link or a FIFO by then is read in its turn as any other file, with
// the failure event for what cannot be read, and the entries keep their order.
TEST_F(ArchiveWriterTest, SmallFileChangedAfterTheListingIsReadInItsTurn) {
    const QString folder = path("letters");
    for (const char* name : {"a.skd", "b.skd", "c.skd", "d.skd", "e.skd"})
        writeFile(folder + "/" + name, QByteArray("Letter ") + name);
    // Records each failed name and answers Ignore, so writing goes on past files that cannot be
    // read.
    struct Ignore : zip::ArchiveEvents {
        QStringList failed;
        FailureAction fileFailure(const QString& name, const QString&) override {
            failed << name;
            return FailureAction::Ignore;
        }
    } ignore;
    zip::ArchiveWriter writer(path("a.qzv"), {}, &ignore);
    // addFiles only lists the folder here; the changes below happen before the small files are
    // read.
    writer.addFiles(folder);
    // Listed, not read yet: a batch of a few letters goes to the workers when it is taken.
    QByteArray grown;
    while (grown.size() < 2 * 1024 * 1024 + 5)
        grown += "Follow up on " + QByteArray::number(grown.size() % 7919) + " in two weeks. ";
    // b.skd now exceeds two pieces and must still be archived in full with its new content.
    writeFile(folder + "/b.skd", grown);
    ASSERT_TRUE(QFile::remove(folder + "/c.skd"));
    ASSERT_TRUE(QFile::remove(folder + "/d.skd"));
    // d.skd becomes a symbolic link to a.skd; it is reported as unreadable rather than followed.
    ASSERT_EQ(::symlink("a.skd", QFile::encodeName(folder + "/d.skd").constData()), 0);
    ASSERT_TRUE(QFile::remove(folder + "/e.skd")); // a FIFO must not hold the backup up
    // Opening a FIFO for reading could wait for a writer that never comes, so it must be reported,
    // not read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/e.skd").constData(), 0600), 0);
    writer.close();
    // Failures come in listing order, each with the failure event and a skipped-files entry.
    EXPECT_EQ(ignore.failed, (QStringList{"c.skd", "d.skd", "e.skd"}));
    EXPECT_EQ(writer.skippedFiles(),
              (QStringList{"c.skd (cannot be read)", "d.skd (cannot be read)",
                           "e.skd (cannot be read)"}));

    const QString archive = path("a.qzv");
    QString out;
    EXPECT_EQ(run("7z", {"t", archive}, &out), 0) << out.toStdString();
    ASSERT_EQ(python(PythonJudge, {archive}, &out), 0) << out.toStdString();
    // unzip -Z1 prints only the names, one per line; a.skd and b.skd must remain, in that order.
    ASSERT_EQ(run("unzip", {"-Z1", archive}, &out), 0) << out.toStdString();
    EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts), (QStringList{"a.skd", "b.skd"}));
    ASSERT_EQ(run("unzip", {"-q", archive, "-d", path("unzipped")}, &out), 0) << out.toStdString();
    // The link and the FIFO are removed from the data folder so that it matches what unzip
    // restored.
    for (const char* name : {"/d.skd", "/e.skd"})
        ASSERT_TRUE(QFile::remove(folder + name));
    expectSameTree(path("unzipped"), folder);
}

TEST_F(ArchiveWriterTest, PasswordBytesAreCp1252) {
    zip::WriteOptions options;
    // A password with characters outside ASCII: the judge encodes it as cp1252, so its success
    // shows the writer used the same bytes.
    options.password = QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                         "e");
    const QString archive = writeArchive(path("a.qzv"), source(), PracticeComment, options);
    QString out;
    EXPECT_EQ(python(PythonJudge, {archive, options.password}, &out), 0) << out.toStdString();

    zip::Archive reader(archive);
    zip::Item item;
    ASSERT_TRUE(reader.findFirst("zvpat.adt", item));
    EXPECT_TRUE(item.encrypted);
    EXPECT_TRUE(reader.testPassword(item, options.password));
    // A plain-ASCII near spelling must not pass the check.
    EXPECT_FALSE(reader.testPassword(item, "Grosse"));
}

TEST_F(ArchiveWriterTest, RoundTripKeepsNamesContentCommentAndItemDetails) {
    const QString archive = writeArchive(path("a.qzv"), source(), RootComment);
    zip::Archive reader(archive);
    EXPECT_EQ(reader.comment(), RootComment);

    zip::Item item;
    QStringList names;
    // "*.*" also matches names without a dot, so this walks every item, folders included.
    for (bool found = reader.findFirst("*.*", item); found; found = reader.findNext(item))
        names << item.name;
    EXPECT_TRUE(names.contains(QString::fromUtf8("SkwData/Letter/\xc3\x9c"
                                                 "berweisung.skd")));
    // The folder is listed without a trailing '/'.
    EXPECT_TRUE(names.contains("SkwData/Template"));

    ASSERT_TRUE(reader.findFirst("ZVPAT.ADT", item)); // names match without regard to case
    QFile original(source() + "/zvpat.adt");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(item.size, quint64(original.size()));
    // zvpat.adt compresses, so it must be deflated rather than stored.
    EXPECT_LT(item.compressedSize, item.size);
    EXPECT_FALSE(item.encrypted);
    const QDateTime modified = QFileInfo(original).lastModified();
    // Zip times have two-second resolution, so up to 2 seconds of difference is allowed.
    EXPECT_LE(std::abs(item.modified().secsTo(modified)), 2);
    EXPECT_EQ(reader.read(item), original.readAll());

    // Folders only when the attribute set admits them.
    EXPECT_FALSE(reader.findFirst("SkwData/Template", item, zip::ReadOnly | zip::ArchiveBit));
    ASSERT_TRUE(reader.findFirst("SkwData/Template", item));
    EXPECT_TRUE(item.directory);

    const QString restored = path("restored");
    reader.extractAll(restored);
    expectSameTree(restored, source());
}

TEST_F(ArchiveWriterTest, SelectionTakesMasksExclusionsAndRecursion) {
    // A lock file, a temp file and an .ad_ file are added beside the data folder's own files.
    writeFile(source() + "/_LpLock.lok", "");
    writeFile(source() + "/old.tmp", "x");
    writeFile(source() + "/zvpat.ad_", "x");
    zip::FileSelection root;
    // "*._" needs the name to end in "._", so zvpat.ad_, ending in "d_", is kept, while
    // _LpLock.lok and old.tmp are excluded.
    root.excludeMasks = {"*._", "*.tmp", "*.lok"};
    // Without recursion only top-level files are taken, so no folders or nested files appear in
    // the result.
    root.recurse = false;
    root.attributes = 0x28A3;
    zip::ArchiveWriter writer(path("root.qzv"));
    writer.addFiles(source(), root);
    writer.close();
    zip::Archive reader(path("root.qzv"));
    QStringList names;
    for (const zip::Item& item : reader.items())
        names << item.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"empty.txt", "random.bin", "zvpat.ad_", "zvpat.adt"}));
}

TEST_F(ArchiveWriterTest, SplitSetIsNamedAndSizedAndPassesSevenZip) {
    for (int i = 0; i < 5; ++i)
        writeFile(source() + QString("/big%1.bin").arg(i), randomBytes(60000, 100 + i));
    zip::WriteOptions options;
    options.volumeSize = 64 * 1024;
    options.password = "Secret27";
    const QString archive = writeArchive(path("set.qzv"), source(), PracticeComment, options);

    const QStringList volumes = QDir(path(".")).entryList({"set.*"}, QDir::Files, QDir::Name);
    ASSERT_GE(volumes.size(), 5);
    // Sorted by name, set.qzv comes first and the rest follow as set.z01, set.z02 and so on.
    EXPECT_EQ(volumes.first(), "set.qzv");
    for (int i = 1; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i], QString("set.z%1").arg(i, 2, 10, QChar('0')));
        // Each .zNN volume is filled to between 60 KiB and the 64 KiB limit.
        EXPECT_GE(QFileInfo(path(volumes[i])).size(), 60 * 1024) << volumes[i].toStdString();
        EXPECT_LE(QFileInfo(path(volumes[i])).size(), 64 * 1024);
    }

    // 7z is given a copy named set.zip, the extension it expects beside the .zNN volumes.
    ASSERT_TRUE(QFile::copy(archive, path("set.zip")));
    QString out;
    EXPECT_EQ(run("7z", {"t", "-pSecret27", path("set.zip")}, &out), 0) << out.toStdString();

    zip::Archive reader(archive);
    reader.setPassword("Secret27");
    // The reader counts one volume for each file written.
    EXPECT_EQ(reader.volumeCount(), volumes.size());
    EXPECT_EQ(reader.comment(), PracticeComment);
    reader.extractAll(path("restored"));
    expectSameTree(path("restored"), source());
}

TEST_F(ArchiveWriterTest, SplittingThatNeedsOneVolumeGivesAPlainArchive) {
    zip::WriteOptions options;
    options.volumeSize = 64 * 1024;
    const QString archive = writeArchive(path("one.qzv"), source(), PracticeComment, options);
    // The data folder fits in one 64 KiB volume, so no .z01 is made and the single file is an
    // ordinary archive.
    EXPECT_FALSE(QFileInfo::exists(path("one.z01")));
    QString out;
    EXPECT_EQ(run("unzip", {"-tq", archive}, &out), 0) << out.toStdString();
    EXPECT_EQ(run("7z", {"t", archive}, &out), 0) << out.toStdString();
    EXPECT_EQ(python(PythonJudge, {archive}, &out), 0) << out.toStdString();
}

TEST_F(ArchiveWriterTest, ReplacesTheOldArchiveOnlyWhenComplete) {
    const QString archive = path("a.qzv");
    writeFile(archive, "old archive");
    CancellingEvents cancel;
    try {
        zip::ArchiveWriter writer(archive, {}, &cancel);
        writer.addFiles(source());
        writer.close();
        // Reached only if no exception was thrown.
        FAIL() << "no cancel";
    } catch (const zip::Error& e) {
        EXPECT_EQ(e.code(), zip::ErrorCode::Cancelled);
    }
    QFile old(archive);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The cancelled write must leave the old file untouched and no *.tmp file beside it.
    EXPECT_EQ(old.readAll(), "old archive");
    EXPECT_EQ(QDir(path(".")).entryList({"*.tmp"}, QDir::Files), QStringList());

    // A complete write then does replace the old file.
    writeArchive(archive, source(), PracticeComment);
    EXPECT_EQ(zip::Archive(archive).comment(), PracticeComment);
}

// A volume that takes no more (here: a file size limit) asks the disk-full event, which may
// make room and go on, or cancel.
TEST_F(ArchiveWriterTest, FullVolumeAsksTheDiskFullEvent) {
    // 300000 random bytes make the archive pass the 100000-byte limit set below.
    writeFile(source() + "/big.bin", randomBytes(300000, 5));
    struct Limit : zip::ArchiveEvents {
        int asked = 0;
        bool cancel = true;
        // Returning true ends writing with DiskFull; returning false after lifting the limit lets
        // writing go on.
        bool diskFull(int volume) override {
            ++asked;
            EXPECT_EQ(volume, 1);
            if (!cancel)
                set(RLIM_INFINITY);
            return cancel;
        }
        static void set(rlim_t size) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = size;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    } events;
    // With SIGXFSZ ignored, passing the size limit makes the write fail instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (bool cancel : {true, false}) {
        events.cancel = cancel;
        events.asked = 0;
        Limit::set(100000);
        try {
            zip::ArchiveWriter writer(path("full.qzv"), {}, &events);
            writer.addFiles(source());
            writer.close();
            EXPECT_FALSE(cancel);
        } catch (const zip::Error& e) {
            EXPECT_TRUE(cancel);
            EXPECT_EQ(e.code(), zip::ErrorCode::DiskFull);
        }
        // Lifted in both cases, so the checks and the next round run without the limit.
        Limit::set(RLIM_INFINITY);
        EXPECT_EQ(events.asked, 1);
        // The cancelled round runs first and must leave no archive; the round that made room must
        // leave a complete one.
        EXPECT_EQ(QFileInfo::exists(path("full.qzv")), !cancel);
    }
    std::signal(SIGXFSZ, oldHandler);
    zip::Archive archive(path("full.qzv"));
    // The archive finished after the disk-full event must pass the reader's full test.
    archive.testAll();
    EXPECT_EQ(QDir(path(".")).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ArchiveWriterTest, UnreadableFileGoesToTheFailureEvent) {
    // When OrdinaryUser::needed() is true, the test runs again through runCurrentTest and passes
    // only if that run reports one passed test.
    if (OrdinaryUser::needed()) {
        QString out;
        EXPECT_EQ(OrdinaryUser::runCurrentTest(&out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    // Only the owner's write bit remains, so opening the file for reading fails.
    QFile::setPermissions(source() + "/zvpat.adt", QFileDevice::WriteOwner);
    struct Ignore : zip::ArchiveEvents {
        QString failed;
        FailureAction fileFailure(const QString& name, const QString&) override {
            failed = name;
            return FailureAction::Ignore;
        }
    } ignore;
    zip::ArchiveWriter writer(path("a.qzv"), {}, &ignore);
    writer.addFiles(source());
    writer.close();
    EXPECT_EQ(ignore.failed, "zvpat.adt");
    EXPECT_EQ(writer.skippedFiles(), QStringList{"zvpat.adt (cannot be read)"});
}
