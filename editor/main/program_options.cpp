#include "editor/main/program_options.h"

#include "platform/richtext/color_table.h"

#include <QFile>
#include <QFontDatabase>
#include <algorithm>
#include <optional>

namespace {

// A whole decimal number, or nothing.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    // Surrounding blanks are ignored: " 12 " gives 12, while "12pt" gives nothing.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

bool ProgramOptions::read(const QString& path) {
    BalloonHints = true;
    DefaultAuthor = QStringLiteral("Unknown");
    DefaultFontName = QStringLiteral("Times New Roman");
    DefaultFontColor = QStringLiteral("0");
    DefaultFontSize = 12;
    if (!QFile::exists(path))
        return false;

    const QStringList lines = ReadTextLines(path);
    // Numbers are 1-based; a short file yields empty strings for its missing lines.
    const auto line = [&lines](int number) { return lines.value(number - 1); };
    DefaultAuthor = line(1);
    DefaultFontName = line(2);
    // The colour indexes a 16-entry table; anything else would index past it.
    if (const auto color = wholeNumber(line(3)); color && *color >= 0 && *color < rich::paletteSize)
        DefaultFontColor = QString::number(*color);
    // A size of 0 or below keeps 12.
    if (const auto size = wholeNumber(line(4)); size && *size > 0)
        DefaultFontSize = *size;
    // Only the exact text "True" turns hints on, so "true" turns them off.
    BalloonHints = line(5) == QLatin1String("True");
    if (line(6).trimmed().isEmpty())
        AutosaveMinutes = 0;
    else if (const auto minutes = wholeNumber(line(6)))
        AutosaveMinutes = *minutes;
    else
        AutosaveMinutes = 0;
    return true;
}

void ProgramOptions::write(const QString& path) const {
    WriteTextLines(path, {DefaultAuthor, DefaultFontName, DefaultFontColor,
                          QString::number(DefaultFontSize),
                          BalloonHints ? QStringLiteral("True") : QStringLiteral("False"),
                          QString::number(AutosaveMinutes)});
}

QStringList FontFamilyNames() {
    QStringList names;
    for (const QString& family : QFontDatabase::families()) {
        // "Arial [Monotype]" becomes "Arial"; a name starting with " [" stays whole because the
        // index must be above 0.
        const qsizetype foundry = family.indexOf(QStringLiteral(" ["));
        names << (foundry > 0 ? family.left(foundry) : family);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // Sorting puts equal names next to each other, so removing adjacent duplicates leaves each
    // once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}
