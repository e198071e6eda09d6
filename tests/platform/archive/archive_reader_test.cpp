/*
 * Tests zip::Archive reading against archives made by outside tools (zip, 7z, Python zipfile) and
 * by zip::ArchiveWriter, all inside the ArchiveFixture temporary folder. Most tests build an
 * archive, sometimes change its bytes or the process's file size limit, then check one of two
 * outcomes. Either reading, testing and extracting rebuild source() exactly through
 * expectRestores, or the step throws a zip::Error whose one expected ErrorCode is taken by
 * errorOf. RecordingEvents answers the archive's questions, recording which volumes were asked for
 * and how often a password was requested. Several tests also check that a failed extraction leaves
 * no file behind.
 */
#include "archive_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_events.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/zip_error.h"
#include "tests/support/check_byte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// Runs action and returns the code of the zip::Error it throws; any other exception type passes
// through uncaught. If nothing is thrown, the test is marked failed and Damaged is returned, so a
// caller comparing against a different code also fails.
zip::ErrorCode errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const zip::Error& e) {
        return e.code();
    }
    ADD_FAILURE() << "no error";
    return zip::ErrorCode::Damaged;
}

// Archives with items that must never be extracted.
const char* UnsafeArchives = R"(
import os, sys, zipfile
folder = sys.argv[1]
def make(name, item, system=3):
    with zipfile.ZipFile(os.path.join(folder, name), 'w') as z:
        z.writestr('zvpat.adt', b'fine')
        info = zipfile.ZipInfo(item)
        info.create_system = system
        z.writestr(info, b'x')
make('dotdot.zip', '../evil.adt')
make('absolute.zip', '/abs.adt')
make('backslash.zip', '..\\evil.adt', 0)
)";

// Zips the source folder with every file opened through force_zip64, so each file entry carries
// Zip64 sizes whatever its real size. Folders are written as entries of their own, and names are
// relative to source, as the other tools produce them.
const char* PythonZip64 = R"(
import os, sys, zipfile
source, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(source):
        for d in dirs:
            path = os.path.join(root, d)
            z.write(path, os.path.relpath(path, source))
        for f in files:
            path = os.path.join(root, f)
            with open(path, 'rb') as src, z.open(zipfile.ZipInfo.from_file(path, os.path.relpath(path, source)), 'w', force_zip64=True) as dst:
                dst.write(src.read())
)";

// Both handlers always return true; password() hands back whatever answer holds at the time it is
// asked, so a test can change the answer between calls.
class RecordingEvents : public zip::ArchiveEvents {
public:
    QStringList volumes;
    int passwordRequests = 0;
    QString answer;
    bool volumeRequest(VolumeKind, int, const QString& fileName) override {
        volumes << fileName;
        return true;
    }
    bool password(const QString&, QString& password) override {
        ++passwordRequests;
        password = answer;
        return true;
    }
};

} // namespace

class ArchiveReaderTest : public ArchiveFixture {
protected:
    // Tests every item before extracting, so a damaged or wrongly decrypted item fails in testAll
    // before anything is written.
    void expectRestores(const QString& archive, const QString& password = {}) {
        SCOPED_TRACE(archive.toStdString());
        zip::Archive reader(archive);
        reader.setPassword(password);
        reader.testAll();
        const QString target = path("restored");
        // Clears the target left by an earlier call in the same test, or files from the previous
        // archive could hide ones missing from this one.
        QDir(target).removeRecursively();
        reader.extractAll(target);
        expectSameTree(target, source());
    }
};

// Five producers: Info-ZIP at level 9, Info-ZIP with a ZipCrypto password, Info-ZIP forced to
// Zip64 (-fz), 7z with ZipCrypto at level 9, and the forced-Zip64 Python script.
TEST_F(ArchiveReaderTest, ReadsArchivesOfOtherTools) {
    QString out;
    // Run with source() as working folder and "." as input, so entry names are relative to the
    // data folder and match expectSameTree.
    ASSERT_EQ(run("zip", {"-q", "-r", "-9", path("info.zip"), "."}, &out, source()), 0)
        << out.toStdString();
    expectRestores(path("info.zip"));

    ASSERT_EQ(run("zip", {"-q", "-r", "-P", "Secret27", path("infopw.zip"), "."}, &out, source()),
              0);
    expectRestores(path("infopw.zip"), "Secret27");

    ASSERT_EQ(run("zip", {"-q", "-r", "-fz", path("fz.zip"), "."}, &out, source()), 0);
    expectRestores(path("fz.zip"));

    ASSERT_EQ(run("7z",
                  {"a", "-tzip", "-mem=ZipCrypto", "-mx=9", "-pSecret27", path("seven.zip"), "."},
                  &out, source()),
              0)
        << out.toStdString();
    expectRestores(path("seven.zip"), "Secret27");

    ASSERT_EQ(python(PythonZip64, {source(), path("python.zip")}, &out), 0) << out.toStdString();
    expectRestores(path("python.zip"));
}

TEST_F(ArchiveReaderTest, ReadsInfoZipSplitSetsAndAsksForMissingVolumes) {
    // Four 50000-byte random files barely compress, so about 200 KB must spread over 64 KiB
    // volumes, giving at least split.z01, split.z02 and split.zip.
    for (int i = 0; i < 4; ++i)
        writeFile(source() + QString("/big%1.bin").arg(i), randomBytes(50000, 200 + i));
    QString out;
    ASSERT_EQ(run("zip", {"-q", "-r", "-s", "64k", path("split.zip"), "."}, &out, source()), 0)
        << out.toStdString();
    // Guards the rename below: without a second volume there would be nothing to hide.
    ASSERT_TRUE(QFileInfo::exists(path("split.z02")));
    expectRestores(path("split.zip"));

    ASSERT_TRUE(QFile::rename(path("split.z02"), path("away.z02")));
    RecordingEvents events;
    // Opening alone must fail, and the event must have been asked for exactly the hidden volume,
    // by bare file name rather than full path.
    EXPECT_EQ(errorOf([&] { zip::Archive archive(path("split.zip"), &events); }),
              zip::ErrorCode::VolumeMissing);
    EXPECT_EQ(events.volumes, QStringList{"split.z02"});
}

TEST_F(ArchiveReaderTest, RefusesNamesThatLeaveTheFolder) {
    QString out;
    // The script writes three archives, each holding the harmless zvpat.adt first and then one
    // name with "..", an absolute path, or ".." with backslashes from an MS-DOS creator.
    ASSERT_EQ(python(UnsafeArchives, {path(".")}, &out), 0) << out.toStdString();
    for (const char* name : {"dotdot.zip", "absolute.zip", "backslash.zip"}) {
        SCOPED_TRACE(name);
        zip::Archive archive(path(name));
        const QString target = path(QString("target-") + name);
        // The whole extraction is refused before any item is written, including the harmless one
        // that comes first in the archive.
        EXPECT_EQ(errorOf([&] { archive.extractAll(target); }), zip::ErrorCode::UnsafeName);
        EXPECT_FALSE(QFileInfo::exists(target + "/zvpat.adt")) << "nothing is written";
        // Extracting an unsafe item on its own, to an explicit path, is refused as well.
        for (const zip::Item& item : archive.items()) {
            if (item.name != "zvpat.adt") {
                EXPECT_EQ(errorOf([&] { archive.extract(item, target + "/x"); }),
                          zip::ErrorCode::UnsafeName);
            }
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("evil.adt")));
    EXPECT_FALSE(QFileInfo::exists("/abs.adt"));
}

TEST_F(ArchiveReaderTest, DistinctErrors) {
    // 5000 bytes with no zip signature must be NotAZip, kept apart from CannotOpen for a file that
    // does not exist.
    writeFile(path("notzip.qzv"), QByteArray(5000, 'x'));
    EXPECT_EQ(errorOf([&] { zip::Archive archive(path("notzip.qzv")); }), zip::ErrorCode::NotAZip);
    EXPECT_EQ(errorOf([&] { zip::Archive archive(path("missing.qzv")); }),
              zip::ErrorCode::CannotOpen);

    // A flipped byte inside the stored data of an incompressible file fails its CRC.
    QString out;
    // -0 stores random.bin without compression, so the byte flipped below changes its stored data
    // directly.
    ASSERT_EQ(run("zip", {"-q", "-0", path("stored.zip"), "random.bin"}, &out, source()), 0);
    QFile file(path("stored.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(20000);
    char byte = 0;
    file.getChar(&byte);
    file.seek(20000);
    // XOR with 0x55 changes the byte whatever its old value, so the CRC no longer matches.
    file.putChar(static_cast<char>(byte ^ 0x55));
    file.close();
    zip::Archive damaged(path("stored.zip"));
    EXPECT_EQ(errorOf([&] { damaged.testAll(); }), zip::ErrorCode::CrcError);
    const QString target = path("out");
    EXPECT_EQ(errorOf([&] { damaged.extractAll(target); }), zip::ErrorCode::CrcError);
    // Neither the final file nor a hidden temporary file may remain after the CRC failure.
    EXPECT_FALSE(QFileInfo::exists(target + "/random.bin"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left";

    // AES-encrypted items are not ours to read.
    ASSERT_EQ(run("7z", {"a", "-tzip", "-mem=AES256", "-pSecret27", path("aes.zip"), "zvpat.adt"},
                  &out, source()),
              0)
        << out.toStdString();
    zip::Archive aes(path("aes.zip"));
    aes.setPassword("Secret27");
    // The right password does not help: AES items give Unsupported, not WrongPassword.
    EXPECT_EQ(errorOf([&] { aes.testAll(); }), zip::ErrorCode::Unsupported);

    // A wrong password asks the password event, and the same answer again ends the asking.
    // (One that gets past the first item's check byte is told only by its data, as damage.)
    zip::WriteOptions options;
    options.password = "Secret27";
    {
        zip::ArchiveWriter writer(path("pw.qzv"), options);
        writer.addFiles(source());
        writer.close();
    }
    RecordingEvents events;
    zip::Archive encrypted(path("pw.qzv"), &events);
    const auto first = std::find_if(encrypted.items().begin(), encrypted.items().end(),
                                    [](const zip::Item& item) { return item.encrypted; });
    ASSERT_NE(first, encrypted.items().end());
    // The same string is set as the archive password and as the event's answer, so asking the
    // event gives nothing new.
    events.answer = wrongPassword(path("pw.qzv"), *first, false);
    encrypted.setPassword(events.answer);
    EXPECT_EQ(errorOf([&] { encrypted.testAll(); }), zip::ErrorCode::WrongPassword);
    // One request: the event's answer equals the one already tried, and the asking stops there.
    EXPECT_EQ(events.passwordRequests, 1);
    events.answer = "Secret27";
    // The archive password is still wrong, so this passes only if the event is asked and its new
    // answer is used.
    encrypted.testAll(); // the event's answer opens it
}

// A target that takes no more is a full disk, not a file that cannot be made; nothing is left.
TEST_F(ArchiveReaderTest, FullTargetIsADiskFull) {
    {
        zip::ArchiveWriter writer(path("big.qzv"));
        // 300000 random bytes stay near that size in the archive, well past the 100000-byte limit
        // set below.
        writer.addData("big.bin", randomBytes(300000, 9));
        writer.close();
    }
    zip::Archive archive(path("big.qzv"));
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t old = limit.rlim_cur;
    limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const zip::ErrorCode code = errorOf([&] { archive.extractAll(path("out")); });
    // The limit and handler are restored before any check, so a failing expectation cannot leave
    // later tests limited.
    limit.rlim_cur = old;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(code, zip::ErrorCode::DiskFull);
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The end record may leave counts, size and offset to the Zip64 end record (all ones).
TEST_F(ArchiveReaderTest, ReadsEndRecordThatDefersToZip64) {
    const QByteArray comment("Root Data\r\n27");
    {
        zip::ArchiveWriter writer(path("a.qzv"));
        writer.setComment(comment);
        writer.addFiles(source());
        writer.close();
    }
    QFile file(path("a.qzv"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The end of central directory record is 22 bytes plus the comment and sits at the very end of
    // the file.
    const qint64 end = file.size() - 22 - comment.size();
    file.seek(end);
    // Confirms the computed offset really is the record before it is overwritten.
    ASSERT_EQ(file.read(4), QByteArray("PK\x05\x06", 4));
    file.seek(end + 8);
    // Offsets 8 to 19 of the record hold this disk's entry count (2 bytes), the total count (2),
    // the directory size (4) and its offset (4); all become all-ones.
    file.write(QByteArray(12, '\xFF'));
    file.close();
    QString out;
    // unzip must still read the patched file, so the real counts, size and offset have to come
    // from the Zip64 end record.
    EXPECT_EQ(run("unzip", {"-tq", path("a.qzv")}, &out), 0) << out.toStdString();
    expectRestores(path("a.qzv"));
}

TEST_F(ArchiveReaderTest, ReadsEveryDirectoryEntryEvenWithoutItems) {
    zip::ArchiveWriter writer(path("empty.qzv"));
    writer.setComment("Practice Data\r\n27");
    writer.close();
    // An archive with a comment and no items must open with an empty item list and the comment
    // intact; 7z confirms the file is a valid zip.
    zip::Archive archive(path("empty.qzv"));
    EXPECT_TRUE(archive.items().empty());
    EXPECT_EQ(archive.comment(), "Practice Data\r\n27");
    QString out;
    EXPECT_EQ(run("7z", {"t", path("empty.qzv")}, &out), 0) << out.toStdString();
}
