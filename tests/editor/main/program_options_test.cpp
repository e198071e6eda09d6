/*
 * Checks the program options file and the author list file. The options file holds six lines:
 * author, font name, colour, size, hints and autosave minutes. read on a missing file returns
 * false and resets every value to its default except autosave. On an existing file it falls back
 * line by line. write produces CRLF lines in cp1252, leaves no other file in the folder and throws
 * when the folder is missing. UpdateAuthorList adds names that do not already match exactly, loads
 * them into a combo box and deletes the selected one.
 */
#include "editor/main/program_options.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A missing file gives an empty array.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Only the author-list test needs a QApplication, since it uses a QComboBox. argc and argv are
// static because the application keeps references to them.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_editor_options";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

class ProgramOptionsFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Each test gets a new temporary folder, so the file is absent at its start.
    QString path() const { return folder.filePath(QStringLiteral("SkwOpt.ini")); }
};

} // namespace

TEST_F(ProgramOptionsFile, MissingFileGivesTheDefaultsAndKeepsTheAutosaveInterval) {
    ProgramOptions options;
    options.DefaultAuthor = QStringLiteral("Someone");
    options.BalloonHints = false;
    options.AutosaveMinutes = 7;
    // A missing file gives false and no new file. The changed author and hints go back to their
    // defaults, while autosave keeps 7.
    EXPECT_FALSE(options.read(path()));
    EXPECT_EQ(options.DefaultAuthor, "Unknown");
    EXPECT_EQ(options.DefaultFontName, "Times New Roman");
    EXPECT_EQ(options.DefaultFontColor, "0");
    EXPECT_EQ(options.DefaultFontSize, 12);
    EXPECT_TRUE(options.BalloonHints);
    EXPECT_EQ(options.AutosaveMinutes, 7);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ProgramOptionsFile, ReadsEachLineAndFallsBackPerLine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString author, font, color;
        int size;
        bool hints;
        int autosave;
    };
    // The worked cases: only "True" turns hints on, so "true" counts as off. Missing lines give an
    // empty font, colour "0", size 12, hints off and autosave 0. A size of "big" or 0 becomes 12.
    // "soon" becomes 0. Colour 99 becomes "0" while 15 is kept. The byte 0xEB is read as "ë".
    const Case cases[] = {
        {"complete", "Dr. Who\r\nArial\r\n4\r\n14\r\nTrue\r\n5\r\n", "Dr. Who", "Arial", "4", 14,
         true, 5},
        {"hints in lower case are off", "A\r\nArial\r\n0\r\n12\r\ntrue\r\n0\r\n", "A", "Arial", "0",
         12, false, 0},
        {"four lines", "A\r\nArial\r\n1\r\n10\r\n", "A", "Arial", "1", 10, false, 0},
        {"one line", "A\r\n", "A", "", "0", 12, false, 0},
        {"bad size and autosave", "A\r\nArial\r\n2\r\nbig\r\nTrue\r\nsoon\r\n", "A", "Arial", "2",
         12, true, 0},
        {"colour outside the table", "A\r\nArial\r\n99\r\n11\r\nTrue\r\n\r\n", "A", "Arial", "0",
         11, true, 0},
        {"colour not a number", "A\r\nArial\r\nred\r\n0\r\nTrue\r\n3\r\n", "A", "Arial", "0", 12,
         true, 3},
        {"LF line ends and cp1252", "Zo\xEB\nCourier New\n15\n9\nTrue\n2\n",
         QString::fromUtf8("Zoë"), "Courier New", "15", 9, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.bytes);
        ProgramOptions options;
        // The preset of 42 shows that reading an existing file always sets autosave, unlike
        // reading a missing one.
        options.AutosaveMinutes = 42;
        EXPECT_TRUE(options.read(path()));
        EXPECT_EQ(options.DefaultAuthor, c.author);
        EXPECT_EQ(options.DefaultFontName, c.font);
        EXPECT_EQ(options.DefaultFontColor, c.color);
        EXPECT_EQ(options.DefaultFontSize, c.size);
        EXPECT_EQ(options.BalloonHints, c.hints);
        EXPECT_EQ(options.AutosaveMinutes, c.autosave);
    }
}

TEST_F(ProgramOptionsFile, WritesSixCrlfLinesInCp1252ThroughATemporaryFile) {
    ProgramOptions options;
    // Default options write "Unknown", "Times New Roman", "0", "12", "True" and "0".
    options.write(path());
    EXPECT_EQ(readBytes(path()),
              QByteArray("Unknown\r\nTimes New Roman\r\n0\r\n12\r\nTrue\r\n0\r\n"));

    options.DefaultAuthor = QString::fromUtf8("Zoë Müller");
    options.DefaultFontName = QStringLiteral("Arial");
    options.DefaultFontColor = QStringLiteral("12");
    options.DefaultFontSize = 10;
    options.BalloonHints = false;
    options.AutosaveMinutes = 15;
    options.write(path());
    EXPECT_EQ(readBytes(path()),
              QByteArray("Zo\xEB M\xFCller\r\nArial\r\n12\r\n10\r\nFalse\r\n15\r\n"));
    // After writing, the target file is the only file left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"SkwOpt.ini"});

    ProgramOptions back;
    ASSERT_TRUE(back.read(path()));
    EXPECT_EQ(back.DefaultAuthor, options.DefaultAuthor);
    EXPECT_EQ(back.DefaultFontColor, "12");
    EXPECT_FALSE(back.BalloonHints);
    EXPECT_EQ(back.AutosaveMinutes, 15);

    // A missing folder makes write throw; it does not create the folder.
    EXPECT_THROW(options.write(folder.filePath(QStringLiteral("missing/SkwOpt.ini"))),
                 std::exception);
}

TEST_F(ProgramOptionsFile, AuthorListAddsExactNamesLoadsAndDeletes) {
    app();
    const QString list = folder.filePath(QStringLiteral("skwAuth.Ini"));
    QComboBox box;

    // The third call is an exact duplicate and adds nothing. "dr. adams" differs in case and is
    // added. Lines keep the order in which names were added.
    UpdateAuthorList(list, true, false, &box, QStringLiteral("Dr. Adams"));
    UpdateAuthorList(list, true, false, &box, QStringLiteral("Dr. Baker"));
    UpdateAuthorList(list, true, false, &box, QStringLiteral("Dr. Adams"));
    UpdateAuthorList(list, true, false, &box, QStringLiteral("dr. adams"));
    EXPECT_EQ(readBytes(list), QByteArray("Dr. Adams\r\nDr. Baker\r\ndr. adams\r\n"));
    EXPECT_EQ(box.count(), 0) << "adding leaves the box alone";

    box.setEditable(true);
    box.setEditText(QStringLiteral("Unknown"));
    // Loading fills the box with the three names in file order and keeps the text the box already
    // shows.
    UpdateAuthorList(list, false, false, &box, QString());
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(1), "Dr. Baker");
    EXPECT_EQ(box.currentText(), "Unknown") << "the shown author stays";

    // With no item selected, a delete changes neither the box nor the file.
    box.setCurrentIndex(-1);
    UpdateAuthorList(list, false, true, &box, QString());
    EXPECT_EQ(box.count(), 3) << "nothing selected: nothing deleted";
    EXPECT_EQ(readBytes(list), QByteArray("Dr. Adams\r\nDr. Baker\r\ndr. adams\r\n"));

    // Deleting item 0 removes "Dr. Adams". "dr. adams" stays, since it differs in case.
    box.setCurrentIndex(0);
    UpdateAuthorList(list, false, true, &box, QString());
    EXPECT_EQ(readBytes(list), QByteArray("Dr. Baker\r\ndr. adams\r\n"));
}
