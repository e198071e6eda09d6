/*
 * Tests zip::ItemName's mask matching and unsafe-name check directly, then how zip::Archive
 * decodes names written without the UTF-8 flag. The name test builds its archive with a Python
 * script, reads the names, extracts, and compares the placement of backslash names with Info-ZIP
 * unzip's.
 */
#include "archive_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/item_name.h"

#include <QSet>

TEST(ItemNameTest, MasksAndUnsafeNames) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // Masks match the whole name without regard to case: "*.*" matches a name with no dot,
    // "zvpat.adt" does not match inside a folder, "*.tmp" rejects "x.tmpl", and '?' stands for one
    // character.
    for (const Case& c :
         {Case{"zvpat.adt", "*.*", true}, Case{"Narrativ", "*.*", true},
          Case{"Narrativ", "narrativ", true}, Case{"SharedData.add", "*.adt", false},
          Case{"a/zvpat.adt", "zvpat.adt", false}, Case{"x.tmp", "*.tmp", true},
          Case{"x.tmpl", "*.tmp", false}, Case{"abc", "a?c", true}})
        EXPECT_EQ(zip::ItemName::matches(c.name, c.mask), c.match) << c.name << " " << c.mask;

    // Names that climb out, start at the root, or carry a drive letter with or without a slash are
    // unsafe, as is ".." alone.
    for (const char* name : {"../evil.adt", "/abs.adt", "a/../../b", "C:/x", "c:x", ".."})
        EXPECT_TRUE(zip::ItemName::isUnsafe(name)) << name;
    // Dots next to other characters, as in "..a" or "a..b", are not a ".." path step.
    for (const char* name : {"zvpat.adt", "a/b/c.skd", "..a", "a..b/c"})
        EXPECT_FALSE(zip::ItemName::isUnsafe(name)) << name;
}

class ItemNameArchiveTest : public ArchiveFixture {};

// Names from writers without the UTF-8 flag: code page 437, the Unicode path extra field (used
// only when its CRC matches the stored name) and '\' as separator where Info-ZIP takes it for
// one: in names written on MS-DOS that hold no '/'.
TEST_F(ItemNameArchiveTest, DecodesCp437UnicodePathFieldAndBackslash) {
    // The script encodes names in code page 437 without the UTF-8 flag. It adds Unicode path
    // fields (tag 0x7075, version 1, CRC of the stored name, UTF-8 name), one with a deliberately
    // wrong CRC of 1, and backslash names from MS-DOS (0) and Unix (3) creators.
    const char* script = R"(
import struct, sys, zipfile, zlib
zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode('cp437'), self.flag_bits)
def unicode_field(raw, text, crc=None):
    data = text.encode('utf-8')
    crc = zlib.crc32(raw) if crc is None else crc
    return struct.pack('<HHBI', 0x7075, 5 + len(data), 1, crc) + data
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('\u00c7a\u00df\u00e9.adt', b'1')
    info = zipfile.ZipInfo('plain.adt')
    info.extra = unicode_field(b'plain.adt', 'Zo\u00eb\u20ac.adt')
    z.writestr(info, b'2')
    info = zipfile.ZipInfo('stale.adt')
    info.extra = unicode_field(b'stale.adt', 'ignored.adt', crc=1)
    z.writestr(info, b'3')
    for name, system in [('SkwData\\Notes\\n.skd', 0), ('Letter/a\\b.skd', 0), ('Unix\\c.skd', 3)]:
        info = zipfile.ZipInfo(name)
        info.create_system = system
        z.writestr(info, b'4')
)";
    QString out;
    ASSERT_EQ(python(script, {path("names.zip")}, &out), 0) << out.toStdString();
    zip::Archive archive(path("names.zip"));
    QSet<QString> names;
    for (const zip::Item& item : archive.items())
        names.insert(item.name);
    // stale.adt keeps its stored name because the field's CRC does not match; "Letter/a\b.skd"
    // keeps its backslash because it already holds '/', and the Unix name keeps its backslash as
    // well.
    EXPECT_EQ(names, (QSet<QString>{QString::fromUtf8("\xc3\x87"
                                                      "a\xc3\x9f\xc3\xa9.adt"),
                                    QString::fromUtf8("Zo\xc3\xab\xe2\x82\xac.adt"), "stale.adt",
                                    "SkwData/Notes/n.skd", "Letter/a\\b.skd", "Unix\\c.skd"}));
    archive.extractAll(path("out"));
    // The exit code is not checked because unzip warns about the backslashes.
    run("unzip", {"-q", "-d", path("unzip"), path("names.zip")}); // warns of the backslashes
    for (const char* name : {"SkwData/Notes/n.skd", "Letter/a\\b.skd", "Unix\\c.skd"}) {
        // Our extraction and unzip's must put each backslash name at the same path.
        EXPECT_EQ(tree(path("out")).value(name), "4") << name;
        EXPECT_EQ(tree(path("unzip")).value(name), "4") << name;
    }
    run("rm", {"-rf", path("unzip"), path("out")}); // names in code page 437 Qt cannot name
}
