/*
 * Keeps an INI file in memory as a list of sections, each a list of lines, so saving writes back
 * every untouched line as it was. parse splits the cp1252 text into lines, with a nameless first
 * section for whatever comes before the first header. Key lines store the key and the raw value;
 * every other line keeps its whole text with an empty key. Lookups compare case-insensitively and
 * take the first match. Writes edit the lists in place, and toBytes joins them back with CRLF for
 * save.
 */
#include "platform/system/ini_file.h"

#include "platform/system/ansi_text.h"
#include "platform/system/error.h"
#include "platform/system/group_files.h"
#include "platform/system/number_text.h"

#include <QFile>
#include <QSaveFile>

namespace sys {
namespace {

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path) {
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1.").arg(path));
    parse(file.readAll());
}

void IniFile::parse(const QByteArray& bytes) {
    sections_.clear();
    sections_.push_back(Section{});
    Section* current = &sections_.back();
    QString text = fromAnsi(bytes);
    // Only CRLF becomes LF; a lone CR stays part of its line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file that ends in a line break would otherwise give one extra empty line, which toBytes
    // would write back as one more CRLF.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        // A header needs '[' first and a ']' somewhere after it, and text after the ']' is
        // dropped. Example: '[Main] ; x' names the section 'Main'.
        if (line.startsWith(QLatin1Char('[')) && close > 0) {
            const QString name = line.mid(1, close - 1).trimmed();
            // A repeated header, in any case, continues the earlier section. Its lines are moved
            // there, and the second header is not written again.
            current = findSection(name);
            if (!current) {
                sections_.push_back(Section{name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // The key comes from the untrimmed line and is then trimmed. A line with nothing but
        // blanks before '=' therefore ends up kept raw.
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        const bool comment = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        const QString key = eq > 0 ? raw.left(eq).trimmed() : QString();
        // Lines before any header, comments and lines without a key are kept as raw text.
        if (!current->name.isEmpty() && !comment && !key.isEmpty())
            current->lines.push_back(Line{key, raw.mid(eq + 1)});
        else
            current->lines.push_back(Line{QString(), raw});
    }
}

const IniFile::Section* IniFile::findSection(const QString& section) const {
    if (section.isEmpty())
        return nullptr;
    for (const Section& s : sections_)
        if (same(s.name, section))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& section) {
    // The cast only removes the const that as_const added for the search.
    return const_cast<Section*>(std::as_const(*this).findSection(section));
}

const IniFile::Line* IniFile::findKey(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s || key.isEmpty())
        return nullptr;
    for (const Line& l : s->lines)
        if (!l.key.isEmpty() && same(l.key, key))
            return &l;
    return nullptr;
}

bool IniFile::sectionExists(const QString& section) const {
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    return findKey(section, key) != nullptr;
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Section& s : sections_)
        if (!s.name.isEmpty())
            names.append(s.name);
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty() && !names.contains(l.key, Qt::CaseInsensitive))
                names.append(l.key);
    return names;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Line* l = findKey(section, key);
    if (!l)
        return defaultValue;
    QString value = l->text.trimmed();
    // Example: a stored value of ' "a b" ' reads as 'a b', while a lone '"' is kept as it is.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key)).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    // The default passes through readInteger as 1 or 0, so a missing or non-numeric value gives
    // back the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        throw Error(QStringLiteral("An INI value needs a section and a key."));
    Section* s = findSection(section.trimmed());
    if (!s) {
        // When sections_ is empty, as for a missing file, a nameless section is made first so a
        // named one never comes first. A last section ending in text gets a blank line so the new
        // header stands apart.
        Section& last = sections_.empty() ? sections_.emplace_back() : sections_.back();
        if (!last.lines.empty() && !isBlank(last.lines.back().text))
            last.lines.push_back(Line{});
        sections_.push_back(Section{section.trimmed(), {}});
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        // An existing key keeps its first spelling; only the value changes.
        if (!l.key.isEmpty() && same(l.key, key.trimmed())) {
            l.text = value;
            return;
        }
    }
    // After the section's last value, before the blank lines that end it.
    auto at = s->lines.end();
    // Example: for lines 'a=1', '', '' the insertion point stops before the first blank, so a new
    // 'b' lands right after 'a=1'.
    while (at != s->lines.begin() && std::prev(at)->key.isEmpty() && isBlank(std::prev(at)->text))
        --at;
    s->lines.insert(at, Line{key.trimmed(), value});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    // Removes every matching key line, including later duplicates that reads never see.
    if (Section* s = findSection(section))
        std::erase_if(s->lines,
                      [&](const Line& l) { return !l.key.isEmpty() && same(l.key, key); });
}

void IniFile::eraseSection(const QString& section) {
    // The nameless leading section has no name to match, so it is never erased.
    std::erase_if(sections_,
                  [&](const Section& s) { return !s.name.isEmpty() && same(s.name, section); });
}

QByteArray IniFile::toBytes() const {
    QString text;
    for (const Section& s : sections_) {
        if (!s.name.isEmpty())
            text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Line& l : s.lines) {
            if (l.key.isEmpty())
                text += l.text;
            else
                text += l.key + QLatin1Char('=') + l.text;
            text += QStringLiteral("\r\n");
        }
    }
    return toAnsi(text);
}

void IniFile::save() const {
    QSaveFile out(path_);
    // QSaveFile writes to a temporary file and commit renames it over the target, so a failed
    // write leaves the old file whole. Any failing step gives the same Error.
    if (!openGroupSaveFile(out) || out.write(toBytes()) < 0 || !out.commit())
        throw Error(QStringLiteral("Cannot write %1.").arg(path_));
}

} // namespace sys
