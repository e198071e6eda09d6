#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace sys {

// A Windows-style INI file: "[Section]" lines and "Key=Value" lines, cp1252 bytes, CRLF line ends
// when written. Sections and keys compare without regard to case and keep their first spelling and
// their order; comment and other lines are kept as they were. Reads see the file as it was when
// loaded plus the writes made since; nothing reaches the disk until save().
class IniFile {
public:
    // Loads the file; a missing file is an empty INI. Throws sys::Error when an existing file
    // cannot be read.
    explicit IniFile(const QString& path);

    QString path() const { return path_; }

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Values lose surrounding blanks (and one pair of enclosing double quotes) when read.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue = 0) const;
    // An integer other than 0 is true; no integer gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue = false) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    // Written as "1" or "0".
    void writeBool(const QString& section, const QString& key, bool value);

    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    // Writes the whole file (temp file in the same folder, renamed into place); throws sys::Error.
    void save() const;
    // The file's bytes as save() would write them.
    QByteArray toBytes() const;

private:
    struct Line {
        QString key;  // empty: a raw line kept as it was
        QString text; // the value for a key line, else the whole raw line
    };
    struct Section {
        QString name; // empty for the lines before the first section header
        std::vector<Line> lines;
    };

    const Section* findSection(const QString& section) const;
    Section* findSection(const QString& section);
    const Line* findKey(const QString& section, const QString& key) const;
    void parse(const QByteArray& bytes);

    QString path_;
    std::vector<Section> sections_;
};

} // namespace sys
