/*
 * Tests the settings-file class: reading sections and keys without regard to case, writing back,
 * and the on-disk format and permissions. Each test works in its own QTemporaryDir. Files are
 * written as raw bytes and read back as raw bytes, so line endings and the single-byte encoding
 * are compared exactly. Changes live in memory until save() writes the file.
 */
#include "platform/system/ansi_text.h"
#include "platform/system/error.h"
#include "platform/system/ini_file.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using sys::IniFile;

namespace {

// An empty array stands for a file that could not be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Uses ASSERT, so a failure to open ends only this helper and not the calling test. The tests that
// follow still run.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath("SkwOpt.ini");
    // The file mixes a comment, spaces around a value, a quoted value with a trailing space, a hex
    // value, a malformed number and an empty section.
    writeAll(path, "; options\n[Options]\nAutosave = 5 \nName=\"Dr. M\xfcller \"\n"
                   "Flag=1\nHex=$1F\nBad=12x\n\n[Empty]\n");
    const IniFile ini(path);

    EXPECT_EQ(ini.sections(), (QStringList{"Options", "Empty"}));
    // Keys come back in file order and with the spelling used in the file, whatever case the
    // lookup used.
    EXPECT_EQ(ini.keys("OPTIONS"), (QStringList{"Autosave", "Name", "Flag", "Hex", "Bad"}));
    EXPECT_EQ(ini.readInteger("options", "AUTOSAVE", 9), 5);
    // The quotes are removed and the space inside them is kept, while unquoted values are trimmed.
    // The high byte is read as a single-byte code page character.
    EXPECT_EQ(ini.readString("Options", "name"), QString::fromUtf8("Dr. Müller "));
    EXPECT_TRUE(ini.readBool("Options", "Flag", false));
    // A leading $ marks a hex value, so $1F reads as 31. "12x" is not a number, so the default
    // comes back.
    EXPECT_EQ(ini.readInteger("Options", "Hex", 0), 31);
    EXPECT_EQ(ini.readInteger("Options", "Bad", 7), 7);
    EXPECT_EQ(ini.readString("Options", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "Autosave", "dflt"), "dflt");
    // A key missing from a section that exists still yields the default.
    EXPECT_TRUE(ini.readBool("Empty", "x", true));
    EXPECT_TRUE(ini.sectionExists("EMPTY"));
    EXPECT_FALSE(ini.valueExists("Empty", "x"));
}

TEST(IniFileTest, RoundTripKeepsOrderCommentsAndWritesCrlfCp1252) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wpspell.ini");
    writeAll(path, "[A]\r\n; keep me\r\nOne=1\r\nTwo=2\r\n\r\n[B]\r\nX=y\r\n");
    IniFile ini(path);
    // Matching is by case, but the write keeps the key's original spelling "Two". The euro sign
    // must come out as its single-byte Windows-1252 code.
    ini.writeString("a", "TWO", QString::fromUtf8("zwei €"));
    ini.writeInteger("A", "Three", 3);
    ini.writeBool("New Section", "On", true);
    ini.deleteKey("b", "x");
    ini.save();

    const QByteArray expected = "[A]\r\n; keep me\r\nOne=1\r\nTwo=zwei \x80\r\nThree=3\r\n\r\n"
                                "[B]\r\n\r\n[New Section]\r\nOn=1\r\n";
    EXPECT_EQ(readAll(path), expected);

    const IniFile again(path);
    EXPECT_EQ(again.readString("A", "Two"), QString::fromUtf8("zwei €"));
    EXPECT_EQ(again.keys("A"), (QStringList{"One", "Two", "Three"}));
    EXPECT_TRUE(again.readBool("new section", "on"));
}

TEST(IniFileTest, EraseSectionAndMissingFile) {
    QTemporaryDir dir;
    // The folder "sub" does not exist, so the file reads as empty while writes still succeed in
    // memory.
    IniFile ini(dir.filePath("sub/missing.ini"));
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeString("S", "k", "v");
    ini.writeString("T", "k", "v");
    ini.eraseSection("s");
    EXPECT_EQ(ini.sections(), QStringList{"T"});
    EXPECT_THROW(ini.save(), sys::Error) << "the folder does not exist";
    // An empty section name is refused when the value is written, not when the file is saved.
    EXPECT_THROW(ini.writeString("", "k", "v"), sys::Error);
}

// Settings files lie in shared folders (LastCon.cfg, ads.ini): a new one is the group's, whatever
// the umask; one written over keeps the mode it was given.
TEST(IniFileTest, ANewFileIsTheGroupsAndAnOldOneKeepsItsMode) {
    QTemporaryDir dir;
    // A umask of 077 would strip group bits. The new file still comes out as 0660, so its mode is
    // set explicitly, and the guard restores the umask even if an assertion fails.
    const mode_t saved = ::umask(077);
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    struct Case {
        const char* name;
        mode_t before; // 0: no file yet
        mode_t after;
    };
    // A new file gets 0660, while an existing 0640 file keeps 0640 after it is saved over.
    for (const Case& c : {Case{"new.cfg", 0, 0660}, Case{"old.cfg", 0640, 0640}}) {
        const QString path = dir.filePath(c.name);
        if (c.before) {
            writeAll(path, "[Settings]\r\n");
            ::chmod(QFile::encodeName(path).constData(), c.before);
        }
        IniFile ini(path);
        ini.writeString("Settings", "Type", "Local");
        ini.save();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after) << c.name;
    }
}

} // namespace
