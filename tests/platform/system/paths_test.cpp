/*
 * Tests case-insensitive path resolution against a small tree built in a temporary folder, and
 * also path joining, folder creation and the program-folder override. SetUp creates two folders
 * whose names differ only in case, so that an exact match can be told apart from a case-folded
 * one.
 */
#include "platform/system/error.h"
#include "platform/system/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("SkwData/Letter");
        // This relies on a case-sensitive file system, where both spellings can exist side by
        // side.
        QDir(root.path()).mkpath("SkwData/letter"); // two spellings: the exact one must win
        QDir(root.path()).mkpath("Practice/Notes");
        touch("Practice/Notes/A123.skd");
    }
    void touch(const QString& rel) {
        QFile f(root.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString at(const QString& rel) const { return root.path() + "/" + rel; }

    QTemporaryDir root;
};

TEST_F(PathsTest, ResolvesNameByNameExactFirst) {
    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {"SkwData/letter", "SkwData/letter"},
        {"SkwData/Letter", "SkwData/Letter"},
        {"skwdata/LETTER", "SkwData/Letter"}, // first in name order
        {"PRACTICE\\notes\\a123.SKD", "Practice/Notes/A123.skd"},
        {"practice/NOTES/new.skd", "Practice/Notes/new.skd"},
        {"practice/Nope/A123.skd", "Practice/Nope/A123.skd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::resolvePath(at(c.given)), at(c.expected)) << c.given.toStdString();

    EXPECT_TRUE(sys::fileExistsCaseInsensitive(at("practice/notes/A123.SKD")));
    // A match that is a file is not a folder, and a path with a missing part does not exist at
    // all.
    EXPECT_FALSE(sys::folderExistsCaseInsensitive(at("practice/notes/A123.SKD")));
    EXPECT_TRUE(sys::folderExistsCaseInsensitive(at("PRACTICE")));
    EXPECT_FALSE(sys::existsCaseInsensitive(at("practice/nope")));
}

TEST_F(PathsTest, OutsidePathsAndJoins) {
    // Backslashes become slashes, and the drive prefix and the trailing separator are kept.
    EXPECT_EQ(sys::fromOutsidePath("C:\\Data\\SkwData\\"), "C:/Data/SkwData/");
    // Joining leaves a single slash between the parts, and an empty base gives the second part
    // unchanged.
    EXPECT_EQ(sys::joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(sys::joinPath("/", "b"), "/b");
    EXPECT_EQ(sys::joinPath("", "b"), "b");
}

TEST_F(PathsTest, EnsureFolderKeepsAnExistingSpellingOrMakesTheGivenOne) {
    EXPECT_EQ(sys::ensureFolder(at("practice"), "notes"), at("Practice/Notes"));
    EXPECT_EQ(sys::ensureFolder(at("Practice"), "Narrativ"), at("Practice/Narrativ"));
    EXPECT_TRUE(QDir(at("Practice/Narrativ")).exists());
    // When the name already exists as a file, ensureFolder throws instead of making a folder.
    EXPECT_THROW(sys::ensureFolder(at("Practice/Notes"), "a123.skd"), sys::Error);
}

TEST_F(PathsTest, ProgramFolderCanBeReplaced) {
    const QString real = sys::programFolder();
    EXPECT_TRUE(QDir(real).exists());
    // A trailing slash in the override is dropped, and an empty string restores the real folder.
    sys::setProgramFolderForTesting(root.path() + "/");
    EXPECT_EQ(sys::programFolder(), root.path());
    sys::setProgramFolderForTesting(QString());
    EXPECT_EQ(sys::programFolder(), real);
}

} // namespace
