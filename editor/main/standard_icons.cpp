#include "editor/main/standard_icons.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QtEndian>
#include <optional>
#include <sys/stat.h>

namespace {

// The names this Qt's style asks the theme for the tool bars' pixmaps (seen with strace), with
// those other versions use; each is also tried cut at its dashes.
const QStringList themeNames{QStringLiteral("text-x-generic"), QStringLiteral("folder-open"),
                             QStringLiteral("document-open"),  QStringLiteral("document-save"),
                             QStringLiteral("help-contents"),  QStringLiteral("window-close"),
                             QStringLiteral("dialog-close"),   QStringLiteral("help-about"),
                             QStringLiteral("dialog-cancel"),  QStringLiteral("application-exit")};

QStringList WithShorterNames(const QStringList& names) {
    QStringList all;
    for (QString name : names)
        for (;;) {
            all.append(name);
            const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
            if (dash <= 0)
                break;
            name.truncate(dash);
        }
    return all;
}

// A GTK icon cache: big-endian offsets; at 4 its hash table (buckets of chained icons: next,
// name, images), at 8 its folder list (count, then names).
class IconCache {
public:
    explicit IconCache(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // The folders it covers; empty when it cannot be read.
    QStringList Folders() const {
        QStringList folders;
        const auto list = At(8);
        const auto count = list ? At(*list) : std::nullopt;
        for (quint32 i = 0; count && i < *count; ++i) {
            const auto name = String(At(*list + 4 + 4 * qsizetype(i)));
            if (!name)
                return {};
            folders.append(QString::fromUtf8(*name));
        }
        return folders;
    }

    // Every icon name it holds; nothing when it cannot be read.
    std::optional<QSet<QByteArray>> Names() const {
        QSet<QByteArray> names;
        const auto hash = At(4);
        const auto buckets = hash ? At(*hash) : std::nullopt;
        if (!buckets)
            return std::nullopt;
        qsizetype steps = 0;
        for (quint32 b = 0; b < *buckets; ++b) {
            auto icon = At(*hash + 4 + 4 * qsizetype(b));
            for (; icon && *icon != 0xFFFFFFFF; icon = At(*icon)) {
                const auto name = String(At(*icon + 4));
                if (!name || ++steps > bytes_.size())
                    return std::nullopt; // damaged or looping
                names.insert(*name);
            }
            if (!icon)
                return std::nullopt;
        }
        return names;
    }

private:
    std::optional<quint32> At(std::optional<quint32> offset) const {
        if (!offset || qsizetype(*offset) + 4 > bytes_.size())
            return std::nullopt;
        return qFromBigEndian<quint32>(bytes_.constData() + *offset);
    }
    std::optional<QByteArray> String(std::optional<quint32> offset) const {
        if (!offset || qsizetype(*offset) >= bytes_.size())
            return std::nullopt;
        const qsizetype end = bytes_.indexOf('\0', *offset);
        if (end < 0)
            return std::nullopt;
        return bytes_.mid(*offset, end - *offset);
    }

    QByteArray bytes_;
};

// The time a file was last written, for the order of two (POSIX, so no time zone is read).
std::optional<timespec> Written(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_mtim;
}

bool Later(const std::optional<timespec>& a, const timespec& b) {
    return !a || a->tv_sec > b.tv_sec || (a->tv_sec == b.tv_sec && a->tv_nsec > b.tv_nsec);
}

bool ThemeFolderLacks(const QString& theme, const QStringList& names) {
    QFile file(theme + QStringLiteral("/icon-theme.cache"));
    if (!file.open(QIODevice::ReadOnly))
        return false; // without a cache only the theme's own lookup can tell
    const std::optional<timespec> written = Written(file.fileName());
    const IconCache cache(file.readAll());
    const QStringList folders = cache.Folders();
    if (!written || folders.isEmpty() || Later(Written(theme), *written))
        return false;
    for (const QString& folder : folders)
        if (Later(Written(theme + QLatin1Char('/') + folder), *written))
            return false; // a stale cache is passed over by the lookup too
    const auto held = cache.Names();
    if (!held)
        return false;
    for (const QString& name : names)
        if (held->contains(name.toUtf8()))
            return false;
    return true;
}

} // namespace

bool FallbackThemeLacks(const QStringList& names) {
    const QStringList all = WithShorterNames(names);
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (path.startsWith(QLatin1Char(':')))
            continue; // the program's resources hold no icon theme
        const QString theme = path + QStringLiteral("/hicolor");
        if (QFileInfo::exists(theme) && !ThemeFolderLacks(theme, all))
            return false;
    }
    for (const QString& path : QIcon::fallbackSearchPaths())
        for (const QString& name : all)
            for (const char* kind : {".png", ".xpm", ".svg"})
                if (QFileInfo::exists(path + QLatin1Char('/') + name + QLatin1String(kind)))
                    return false;
    return true;
}

QList<QIcon> StandardIcons(const QStyle& style, const QList<QStyle::StandardPixmap>& pixmaps) {
    const QString theme = QIcon::themeName();
    // Checked against Qt 6.4's lookup; another version may ask for other names.
    const bool ownImages = QT_VERSION_MAJOR == 6 && QT_VERSION_MINOR == 4 &&
                           QGuiApplication::desktopSettingsAware() &&
                           theme == QStringLiteral("hicolor") &&
                           QIcon::fallbackThemeName() == theme && FallbackThemeLacks(themeNames);
    // With only a folder that holds no theme to search (an empty list means the system's),
    // the style's lookup ends in its own images at once.
    struct NoThemeFolders {
        explicit NoThemeFolders(bool on) : on(on), paths(QIcon::themeSearchPaths()) {
            if (on)
                QIcon::setThemeSearchPaths({QStringLiteral(":/no-icon-theme")});
        }
        ~NoThemeFolders() {
            if (on)
                QIcon::setThemeSearchPaths(paths);
        }
        NoThemeFolders(const NoThemeFolders&) = delete;
        NoThemeFolders& operator=(const NoThemeFolders&) = delete;
        bool on;
        QStringList paths;
    } noThemeFolders(ownImages);
    QList<QIcon> icons;
    for (const QStyle::StandardPixmap pixmap : pixmaps)
        icons.append(style.standardIcon(pixmap));
    return icons;
}
