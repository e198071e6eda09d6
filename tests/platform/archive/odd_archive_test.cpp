// Archives that other tools write, or damage, in ways Info-ZIP still reads: each is listed and
// extracted as unzip lists and extracts it.
#include "archive_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/extract_targets.h"
#include "platform/archive/zip_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <unistd.h>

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

// Damage of every kind is told with the record it is in and where that lies, on the line after
// the standard sentence. Bytes left over in the directory, an entry cut short by its stated
// size, a Zip64 count that disagrees: nothing of such an archive is read.
TEST_F(OddArchiveTest, DamageIsToldWithWhatAndWhere) {
    make();
    const std::pair<const char*, const char*> cases[] = {
        {"junk.zip", R"(There is no entry 3 of the central directory \(at offset \d+\)\.)"},
        {"short.zip", R"(The entry 2 of the central directory \(at offset \d+\) runs past the )"
                      R"(directory's end\.)"},
        {"zip64-count.zip", R"(The Zip64 end record counts 3 entries; the central directory )"
                            R"(holds 2\.)"},
        {"zip64-none.zip", R"(The end record at offset \d+ leaves its values to a Zip64 end )"
                           R"(record, and there is none\.)"},
        {"zip64-locator.zip", R"(The Zip64 end record locator at offset \d+ does not fit the )"
                              R"(archive: it counts 0 volumes and puts the Zip64 end record on )"
                              R"(volume 1\.)"},
        {"zip64-lost.zip", R"(There is no Zip64 end record at offset \d+, where the locator at )"
                           R"(offset \d+ points\.)"},
        {"zip64-disagrees.zip", R"(The Zip64 end record at offset \d+ does not agree with the end )"
                                R"(record at offset \d+\.)"},
        {"directory-huge.zip", R"(The end record at offset \d+ gives the central directory )"
                               R"(2147483647 bytes, more than the archive holds\.)"},
        {"directory-beyond.zip", R"(The central directory at offset \d+ should hold \d+ bytes; )"
                                 R"(the archive ends after \d+ of them\.)"},
        {"directory-disk.zip", R"(The end record at offset \d+ places the central directory on )"
                               R"(volume 6 of 2\.)"},
        {"directory-empty.zip", R"(The end record at offset \d+ counts 2 entries; the central )"
                                R"(directory holds 0\.)"},
        {"zip64-extra.zip", R"(The entry 2 of the central directory \(at offset \d+\) has a )"
                            R"(Zip64 extra field too short for its values\.)"},
        {"local-header.zip", R"(The local header of "a\.txt" is not at offset \d+, where its )"
                             R"(directory entry places it\.)"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        QString message;
        try {
            zip::Archive archive(odd(name));
            archive.testAll(); // the local header is looked at only here
            ADD_FAILURE() << "read";
        } catch (const zip::Error& e) {
            EXPECT_EQ(e.code(), zip::ErrorCode::Damaged);
            message = e.message();
        }
        const QStringList lines = message.split('\n');
        ASSERT_EQ(lines.size(), 2) << message.toStdString();
        EXPECT_EQ(lines[0], "The archive \"" + odd(name) + "\" is damaged.");
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(reason))
                        .match(lines[1])
                        .hasMatch())
            << lines[1].toStdString();
    }
}

// A Zip64 locator is one only where it fits the archive: the bytes of a name and a comment
// that look like one, counting no volume, one or three, leave the end record in charge, as
// Python's zipfile, 7-Zip (and Info-ZIP for two of them) read it. One volume holds everything,
// whatever volume the end record names.
TEST_F(OddArchiveTest, LookalikeZip64LocatorLeavesTheEndRecordInCharge) {
    make();
    for (const char* name : {"locator-0.zip", "locator-1.zip", "locator-3.zip"}) {
        SCOPED_TRACE(name);
        zip::Archive archive(odd(name));
        EXPECT_EQ(archive.volumeCount(), 1);
        EXPECT_EQ(listed(archive), (QStringList{"zvpat.adt", "notes/PK\x06\x07"}));
        archive.testAll();
        EXPECT_EQ(archive.read(archive.items()[1]), "odd name");
    }
}

// Names that other tools make two files of stay two files: bytes flagged UTF-8 that are not
// (named by their bytes), and '\' in a name written on Unix (a character of the name there).
TEST_F(OddArchiveTest, TwinNamesComeOutAsTwoFilesAsInfoZipAndSevenZipMakeThem) {
    make();
    for (const QString name : {"twins.zip", "backslash-unix.zip"}) {
        SCOPED_TRACE(name.toStdString());
        zip::Archive archive(odd(name));
        const QString ours = path("ours-" + name);
        archive.extractAll(ours);
        ASSERT_EQ(run("unzip", {"-q", "-d", path("unzip-" + name), odd(name)}), 0);
        ASSERT_EQ(run("7z", {"x", "-o" + path("7z-" + name), odd(name)}), 0);
        for (const QString& judge : {path("unzip-" + name), path("7z-" + name)}) {
            QString differences;
            EXPECT_EQ(run("diff", {"-r", judge, ours}, &differences), 0)
                << differences.toStdString();
            run("rm", {"-rf", judge}); // names that Qt cannot name
        }
        run("rm", {"-rf", ours});
    }
}

// Two items that would land on one path refuse the extraction before anything is written, and
// the refusal names both.
TEST_F(OddArchiveTest, ItemsLandingOnOnePathAreRefusedByName) {
    make();
    const QString sameFile = "The items %1 would be extracted to one file.";
    const QString folder = "The item %1 needs a folder.";
    const std::pair<const char*, QString> cases[] = {
        {"clash-twice.zip",
         sameFile.arg(R"("Letter/a.skd" (entry 2) and "Letter/a.skd" (entry 3))")},
        {"clash-slashes.zip",
         sameFile.arg(R"("Letter/a.skd" (entry 2) and "Letter//a.skd" (entry 3))")},
        {"clash-dot.zip", sameFile.arg(R"("notes.txt" (entry 2) and "./notes.txt" (entry 3))")},
        {"clash-dos.zip", sameFile.arg(R"("Letter/a.skd" (entry 2) and "Letter/a.skd" (entry 3))")},
        {"clash-unicode.zip", sameFile.arg(R"("a.txt" (entry 2) and "a.txt" (entry 3))")},
        {"clash-folder.zip",
         folder.arg(R"("docs" (entry 2) is a file where "docs/a.skd" (entry 3))")},
        {"clash-folder-entry.zip",
         folder.arg(R"("docs" (entry 3) is a file where "docs/" (entry 2))")},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        zip::Archive archive(odd(name));
        try {
            archive.extractAll(path("out"));
            ADD_FAILURE() << "extracted";
        } catch (const zip::Error& e) {
            EXPECT_EQ(e.code(), zip::ErrorCode::NameClash);
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_FALSE(QFileInfo::exists(path("out/zvpat.adt")));
    }

    // A file of the folder in the way is named by the item, not by a path the user never chose.
    writeFile(path("busy/docs"), "a file of the folder");
    zip::Archive links(odd("links.zip"));
    try {
        links.extractAll(path("busy"));
        ADD_FAILURE() << "extracted";
    } catch (const zip::Error& e) {
        EXPECT_EQ(e.code(), zip::ErrorCode::CannotCreate);
        EXPECT_EQ(e.message(), "Cannot create the file \"docs/letter.skd\".");
    }
}

// An item stored without a name is never made: the others come out.
TEST_F(OddArchiveTest, NamelessItemIsLeftOut) {
    make();
    zip::Archive archive(odd("nameless.zip"));
    ASSERT_EQ(archive.items().size(), 3u);
    EXPECT_TRUE(archive.items()[1].nameless);
    archive.extractAll(path("out"));
    EXPECT_EQ(tree(path("out")).keys(), (QStringList{"after.txt", "zvpat.adt"}));
}

// Two files that a file system makes one (it does not tell letter case or Unicode forms apart)
// are refused once written, by name.
TEST_F(OddArchiveTest, FilesThatTheFileSystemMakesOneAreRefused) {
    zip::Item upper, lower, other;
    upper.name = "Report.TXT";
    lower.name = "report.txt";
    lower.index = 1;
    other.name = "notes/n.skd";
    other.index = 2;
    zip::ExtractTargets targets;
    targets.add(upper, "Report.TXT");
    targets.add(lower, "report.txt");
    targets.add(other, "notes/n.skd");
    const QByteArray base = QFile::encodeName(path("folded"));
    writeFile(path("folded/Report.TXT"), "one");
    writeFile(path("folded/report.txt"), "two");
    writeFile(path("folded/notes/n.skd"), "three");
    targets.verify(base);
    // What a folding file system makes of the second name: the first file.
    ASSERT_TRUE(QFile::remove(path("folded/report.txt")));
    ASSERT_EQ(::link((base + "/Report.TXT").constData(), (base + "/report.txt").constData()), 0);
    try {
        targets.verify(base);
        ADD_FAILURE() << "passed";
    } catch (const zip::Error& e) {
        EXPECT_EQ(e.code(), zip::ErrorCode::NameClash);
        EXPECT_EQ(e.message(), "The items \"Report.TXT\" (entry 1) and \"report.txt\" (entry 2) "
                               "would be extracted to one file.");
    }
}
