// Archives that other tools write, or damage, in ways Info-ZIP still reads: each is listed and
// extracted as unzip lists and extracts it.
#include "archive_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/zip_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The entries as unzip -Z1 names them: folders end in '/'.
QStringList listed(const zip::Archive& archive) {
    QStringList names;
    for (const zip::Item& item : archive.items())
        names << (item.directory ? item.name + '/' : item.name);
    return names;
}

// Standard output only: unzip warns about these archives on the same run.
QStringList outputLines(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void removeLinks(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFileInfo(it.next()).isSymLink())
            QFile::remove(it.filePath());
}

} // namespace

class OddArchiveTest : public ArchiveFixture {
protected:
    void make(const QStringList& which = {}) {
        QString out;
        ASSERT_EQ(
            run("python3",
                QStringList{SCRIVORA_FIXTURES_DIR "/zip/odd_archives.py", path("odd")} + which,
                &out),
            0)
            << out.toStdString();
    }
    QString odd(const QString& name) const { return path("odd/" + name); }

    zip::ErrorCode openError(const QString& name) {
        try {
            zip::Archive archive(odd(name));
        } catch (const zip::Error& e) {
            return e.code();
        }
        ADD_FAILURE() << name.toStdString() << " opens";
        return zip::ErrorCode::NotAZip;
    }
};

TEST_F(OddArchiveTest, ListedAndExtractedAsInfoZipDoes) {
    make();
    for (const QString name : {"count-low.zip", "count-high.zip", "folder-bits.zip", "links.zip",
                               "sfx.zip", "sfx64.zip", "comment-long.zip"}) {
        SCOPED_TRACE(name.toStdString());
        zip::Archive archive(odd(name));
        EXPECT_EQ(listed(archive), outputLines("unzip", {"-Z1", odd(name)}));
        archive.testAll();

        const QString ours = path("ours-" + name);
        const QString theirs = path("theirs-" + name);
        archive.extractAll(ours);
        run("unzip", {"-q", "-d", theirs, odd(name)}); // warns, and still extracts everything
        removeLinks(theirs);                           // links are never made
        run("chmod", {"-R", "u+rwX", theirs});
        ASSERT_TRUE(QFileInfo::exists(theirs + "/zvpat.adt"));
        expectSameTree(ours, theirs);
        EXPECT_EQ(
            archive.skippedLinks(),
            (name == "links.zip" ? QStringList{"to-table", "docs/up", "out"} : QStringList()));
    }
    // A link on its own is never made either.
    zip::Archive links(odd("links.zip"));
    EXPECT_THROW(links.extract(links.items()[1], path("link")), zip::Error);
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
}

TEST_F(OddArchiveTest, WrappedCountDoesNotHideEntries) {
    make({"wrapped"});
    const zip::Archive archive(odd("wrapped.zip"));
    EXPECT_EQ(archive.items().size(), 65537u);
    EXPECT_EQ(listed(archive), outputLines("unzip", {"-Z1", odd("wrapped.zip")}));
}

// Bytes left over in the directory, an entry cut short by its stated size, a Zip64 count that
// disagrees: nothing of such an archive is read.
TEST_F(OddArchiveTest, InconsistentDirectoryIsDamaged) {
    make();
    for (const QString name : {"junk.zip", "short.zip", "zip64-count.zip"})
        EXPECT_EQ(openError(name), zip::ErrorCode::Damaged) << name.toStdString();
}

TEST_F(OddArchiveTest, UnsupportedMethodsAreNamedBeforeAnythingIsWritten) {
    make();
    const std::pair<int, QString> methods[] = {{9, "the compression method Deflate64"},
                                               {12, "the compression method bzip2"},
                                               {14, "the compression method LZMA"},
                                               {93, "the compression method Zstandard"},
                                               {95, "the compression method XZ"},
                                               {98, "the compression method PPMd"},
                                               {99, "AES encryption"}};
    for (const auto& [method, words] : methods) {
        SCOPED_TRACE(method);
        zip::Archive archive(odd(QString("method-%1.zip").arg(method)));
        const QString target = path(QString("out%1").arg(method));
        try {
            archive.extractAll(target);
            ADD_FAILURE() << "extracted";
        } catch (const zip::Error& e) {
            EXPECT_EQ(e.code(), zip::ErrorCode::Unsupported);
            EXPECT_EQ(e.message(),
                      "The item \"packed.bin\" uses " + words + ", which is not supported.");
        }
        EXPECT_FALSE(QFileInfo::exists(target + "/zvpat.adt"));
    }
}
