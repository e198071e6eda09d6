#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QEvent;

// Text lines of a cp1252 file, split at CR LF, LF or CR; empty when the file cannot be read.
QStringList ReadTextLines(const QString& path);

// Writes the lines, each ended by CR LF, through a temporary file renamed into place.
void WriteTextLines(const QString& path, const QStringList& lines);

// The author list "skwAuth.Ini": one name per line, in the order the author boxes show.
QStringList ReadAuthorList(const QString& path);
void WriteAuthorList(const QString& path, const QStringList& authors);

// With del: removes the box's selected item (nothing selected: nothing happens) and writes the
// remaining items to the file. Otherwise reads the file; with add appends name when no line
// equals it exactly and rewrites the file, without add makes the lines the box's items.
void UpdateAuthorList(const QString& path, bool add, bool del, QComboBox* box, const QString& name);

// Ctrl+Delete (Control alone) in an author box: asks "Are you sure you want to delete this
// author?" and with Yes removes the shown author from the list file, then refill fills the box
// again. True when the event was that key, which the caller swallows either way.
bool AuthorDeleteKey(QEvent* event, QComboBox* box, const QString& path,
                     const std::function<void()>& refill);
