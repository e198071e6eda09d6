/*
 * Checks when the editor judges the fallback icon theme unable to supply its tool icons, and what
 * StandardIcons returns. The fixture points QIcon's search paths at a temporary folder and writes
 * a hicolor theme there with one application icon. Cache then writes a GTK-style icon-theme.cache,
 * built byte by byte by IconCacheOf, and ages the folders so the cache is the newest entry. The
 * tests check which cached names or pixmap files make FallbackThemeLacks false, and that a
 * missing, stale or cut cache leaves the answer to the normal lookup. They also check that
 * StandardIcons matches the style's own icons and leaves the search paths as they were.
 */
#include "editor/main/standard_icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace {

// Every test shares one QApplication, and an instance that already exists is reused. argc and argv
// are static because QApplication keeps references to them for its whole life.
QApplication& app() {
    static int argc = 1;
    static char name[] = "test_editor_icons";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        auto* made = qobject_cast<QApplication*>(QCoreApplication::instance());
        return made ? made : new QApplication(argc, argv);
    }();
    return *application;
}

// A GTK icon cache holding names (one bucket, chained) and covering folders.
QByteArray IconCacheOf(const QStringList& names, const QStringList& folders) {
    QByteArray strings;
    QList<quint32> nameAt, folderAt;
    // The strings start after all the tables: a 12-byte header, an 8-byte hash (bucket count and
    // its single bucket), 12 bytes per icon, then a count and 4 bytes per folder. With one name
    // and one folder that is 12 + 8 + 12 + 4 + 4 = 40.
    const quint32 stringsAt = 12 + 8 + 12 * quint32(names.size()) + 4 + 4 * quint32(folders.size());
    for (const QString& name : names) {
        // Offsets are absolute within the file, so each name's offset is stringsAt plus the bytes
        // of strings written before it.
        nameAt.append(stringsAt + quint32(strings.size()));
        strings += name.toUtf8() + '\0';
    }
    for (const QString& folder : folders) {
        folderAt.append(stringsAt + quint32(strings.size()));
        strings += folder.toUtf8() + '\0';
    }
    QByteArray bytes;
    const auto put = [&](quint32 value) {
        char be[4];
        qToBigEndian(value, be);
        bytes.append(be, 4);
    };
    // With one name, the icon records start at 20 and the folder list at 32.
    const quint32 iconsAt = 12 + 8;
    const quint32 foldersAt = iconsAt + 12 * quint32(names.size());
    // The header holds four version bytes, then the hash offset (12) and the folder list offset.
    bytes.append("\0\1\0\0", 4);
    put(12);
    put(foldersAt);
    put(1);
    // The single bucket points at the first icon record, or holds 0xFFFFFFFF when there are no
    // names, which is an empty chain.
    put(names.isEmpty() ? 0xFFFFFFFF : iconsAt);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Each record links to the next one in the chain, and the last holds 0xFFFFFFFF. After the
        // link come the name's offset and a zero third field.
        put(i + 1 < names.size() ? iconsAt + 12 * quint32(i + 1) : 0xFFFFFFFF);
        put(nameAt[i]);
        put(0);
    }
    put(quint32(folders.size()));
    for (const quint32 at : folderAt)
        put(at);
    // The strings go last, at the stringsAt offset computed above.
    return bytes + strings;
}

// Creates any missing parent folders first. A failed open ends the helper through the assertion,
// and nothing is written.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets both the access time and the modification time the given number of seconds into the past.
void MakeOlder(const QString& path, int seconds) {
    const timeval then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimes(QFile::encodeName(path).constData(), then), 0);
}

// An icon theme folder of its own: hicolor with one application's icon, and a pixmaps folder.
class FallbackTheme : public ::testing::Test {
protected:
    // The global search paths and theme name are saved so TearDown can restore them. index.theme
    // declares the single 16x16/apps directory.
    void SetUp() override {
        app();
        savedPaths = QIcon::themeSearchPaths();
        savedFallbackPaths = QIcon::fallbackSearchPaths();
        savedTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({icons()});
        QIcon::setFallbackSearchPaths({pixmaps()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
        QDir().mkpath(pixmaps());
        Write(theme() + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n"
              "[16x16/apps]\nSize=16\nContext=Applications\nType=Threshold\n");
        // A red 16x16 PNG gives the theme one real application icon, named some-program.
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QDir().mkpath(theme() + QStringLiteral("/16x16/apps"));
        ASSERT_TRUE(image.save(theme() + QStringLiteral("/16x16/apps/some-program.png")));
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setFallbackSearchPaths(savedFallbackPaths);
        QIcon::setThemeName(savedTheme);
    }
    // A cache written after its folders, as the tools that make it leave it.
    void Cache(const QStringList& names) {
        Write(theme() + QStringLiteral("/icon-theme.cache"),
              IconCacheOf(names, {QStringLiteral("16x16/apps")}));
        // Writing the cache changes the theme folder's modification time, so both folders are aged
        // after the write. That leaves the cache newer than either folder.
        MakeOlder(theme() + QStringLiteral("/16x16/apps"), 60);
        MakeOlder(theme(), 60);
    }
    QString icons() const { return folder.filePath(QStringLiteral("icons")); }
    QString theme() const { return icons() + QStringLiteral("/hicolor"); }
    QString pixmaps() const { return folder.filePath(QStringLiteral("pixmaps")); }

    // The whole icon tree lives in this temporary folder, which is removed when the fixture is
    // destroyed.
    QTemporaryDir folder;
    QStringList savedPaths, savedFallbackPaths;
    QString savedTheme;
};

// The tool icon names that every FallbackThemeLacks call asks about.
const QStringList toolNames{QStringLiteral("folder-open"), QStringLiteral("window-close")};

TEST_F(FallbackTheme, FindsNoneOnlyWhenNoLookupCouldFindOne) {
    struct Case {
        const char* what;
        QStringList cached;
        const char* pixmap; // a file in the unthemed folder, or none
        bool lacks;
    };
    // Only the first two cases should report a lack. The cache entry window counts as window-close
    // cut at its dash, and folder.xpm counts as folder-open cut the same way. x-folder-open merely
    // ends in a wanted name and does not count.
    const QList<Case> cases{
        {"application icons only", {QStringLiteral("some-program")}, nullptr, true},
        {"a name ending in one", {QStringLiteral("x-folder-open")}, nullptr, true},
        {"the name itself",
         {QStringLiteral("some-program"), QStringLiteral("folder-open")},
         nullptr,
         false},
        {"the name cut at its dash", {QStringLiteral("window")}, nullptr, false},
        {"the name in the unthemed folder", {}, "folder-open.png", false},
        {"the shorter name there", {}, "folder.xpm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pixmaps folder is emptied for each case, so a file from an earlier case cannot
        // satisfy a later one.
        QDir(pixmaps()).removeRecursively();
        QDir().mkpath(pixmaps());
        if (c.pixmap != nullptr)
            Write(pixmaps() + QLatin1Char('/') + QLatin1String(c.pixmap), "x");
        Cache(c.cached);
        EXPECT_EQ(FallbackThemeLacks(toolNames), c.lacks);
    }
}

TEST_F(FallbackTheme, AMissingStaleOrDamagedCacheLeavesItToTheLookup) {
    // Before Cache has ever run there is no cache file, so the cache cannot prove anything
    // missing.
    EXPECT_FALSE(FallbackThemeLacks(toolNames)) << "no cache";

    Cache({QStringLiteral("some-program")});
    // The same theme with a fresh cache holding only some-program does report a lack, which makes
    // the next case a real change.
    ASSERT_TRUE(FallbackThemeLacks(toolNames));
    // A folder changed after the cache was written: the cache no longer tells.
    MakeOlder(theme() + QStringLiteral("/icon-theme.cache"), 120);
    EXPECT_FALSE(FallbackThemeLacks(toolNames)) << "stale cache";

    const QByteArray whole =
        IconCacheOf({QStringLiteral("some-program")}, {QStringLiteral("16x16/apps")});
    // With one name and one folder the whole cache is 64 bytes. The cuts at 10, 30 and 61 land
    // inside the header, inside the icon record (bytes 20 to 31) and inside the last folder
    // string. A cut at 0 leaves an empty file.
    for (const qsizetype kept : {qsizetype(0), qsizetype(10), qsizetype(30), whole.size() - 3}) {
        Write(theme() + QStringLiteral("/icon-theme.cache"), whole.left(kept));
        // Each rewrite touches the theme folder again, so it is aged again to keep the cache
        // newest and only the damage in play.
        MakeOlder(theme() + QStringLiteral("/16x16/apps"), 60);
        MakeOlder(theme(), 60);
        EXPECT_FALSE(FallbackThemeLacks(toolNames)) << "cut to " << kept;
    }
}

TEST_F(FallbackTheme, ToolIconsAreTheStylesOwnAndTheSearchStaysAsItWas) {
    Cache({QStringLiteral("some-program")});
    const QList<QStyle::StandardPixmap> pixmaps{
        QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton,
        QStyle::SP_DialogHelpButton, QStyle::SP_DialogCloseButton};
    // StandardIcons runs while the theme cache lists none of the tool names.
    const QList<QIcon> ours = StandardIcons(*app().style(), pixmaps);
    // StandardIcons must leave the theme search path as SetUp set it.
    EXPECT_EQ(QIcon::themeSearchPaths(), QStringList{icons()});
    ASSERT_EQ(ours.size(), pixmaps.size());
    for (qsizetype i = 0; i < pixmaps.size(); ++i) {
        // The style's own lookup through the theme, which finds none of them.
        const QIcon looked = app().style()->standardIcon(pixmaps[i]);
        EXPECT_FALSE(ours[i].isNull());
        // Sizes and the images at 16, 22 and 32 pixels must match the style's lookup, so the two
        // sets of icons draw the same.
        EXPECT_EQ(ours[i].availableSizes(), looked.availableSizes()) << i;
        for (const int side : {16, 22, 32})
            EXPECT_EQ(ours[i].pixmap(side).toImage(), looked.pixmap(side).toImage())
                << i << " at " << side;
    }
}

} // namespace
