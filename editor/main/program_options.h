#pragma once

#include "editor/documents/author_list.h"

#include <QString>
#include <QStringList>

// The editor's own settings, kept beside the program in "SkwOpt.ini": six CRLF lines.
struct ProgramOptions {
    QString DefaultAuthor = QStringLiteral("Unknown");
    QString DefaultFontName = QStringLiteral("Times New Roman");
    QString DefaultFontColor = QStringLiteral("0"); // index 0-15 into the document colour table
    int DefaultFontSize = 12;
    bool BalloonHints = true;
    int AutosaveMinutes = 0;

    // Resets everything but AutosaveMinutes to its default, then reads the file when it exists
    // (returns false when it does not). A line that does not parse keeps its default: a bad
    // line must not stop every start-up and lock the user out of the dialog that repairs it.
    bool read(const QString& path);
    // Replaces the file through a temporary file; throws std::runtime_error on failure.
    void write(const QString& path) const;
};

// The installed font families by name, sorted without case, each once (without the foundry
// that tells apart families of the same name).
QStringList FontFamilyNames();
