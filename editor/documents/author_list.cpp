/*
 * Keeps an author list file and the author combo boxes in step. ReadTextLines and WriteTextLines
 * do all file work as cp1252 lines, and the author list functions pass straight through to them.
 * UpdateAuthorList does one of three things: it deletes the box's selected item and rewrites the
 * file from the box, appends a name to the file, or refills the box from the file. AuthorDeleteKey
 * handles Ctrl+Delete in a box by removing the shown name from the file, then calls the caller's
 * refill to show the result.
 */
#include "editor/documents/author_list.h"

#include "platform/system/ansi_text.h"
#include "platform/system/group_files.h"
#include "platform/widgets/message_dlg.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QSaveFile>
#include <stdexcept>

QStringList ReadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = sys::fromAnsi(file.readAll());
    // CR LF is replaced before a lone CR, so "a\r\nb" gives the two lines "a" and "b" rather than
    // "a", "" and "b".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteTextLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += sys::toAnsi(line);
        bytes += "\r\n";
    }
    QSaveFile file(path);
    // A failed open, a short write or a failed commit all throw; until commit succeeds the
    // existing file is left as it was.
    if (!sys::openGroupSaveFile(file) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

bool AuthorDeleteKey(QEvent* event, QComboBox* box, const QString& path,
                     const std::function<void()>& refill) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must be exactly Control, so Ctrl+Shift+Delete is passed on to the box.
    if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::ControlModifier)
        return false;
    if (wid::messageDlg(QStringLiteral("Are you sure you want to delete this author?"),
                        wid::MsgType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                        box) == QMessageBox::Yes) {
        QStringList authors = ReadAuthorList(path);
        // Every line equal to the shown text goes, duplicates included; a name not in the file
        // still leads to a rewrite of the unchanged list.
        authors.removeAll(box->currentText());
        WriteAuthorList(path, authors);
        refill();
    }
    // True also after No, so the key never reaches the box.
    return true;
}

QStringList ReadAuthorList(const QString& path) {
    return ReadTextLines(path);
}

void WriteAuthorList(const QString& path, const QStringList& authors) {
    WriteTextLines(path, authors);
}

void UpdateAuthorList(const QString& path, bool add, bool del, QComboBox* box,
                      const QString& name) {
    if (del) {
        const int selected = box->currentIndex();
        if (selected < 0)
            return;
        // The item is removed first and the file is then written from the box's items, so the file
        // takes the box's content and order, not what it held before.
        box->removeItem(selected);
        QStringList remaining;
        for (int i = 0; i < box->count(); ++i)
            remaining << box->itemText(i);
        WriteAuthorList(path, remaining);
        return;
    }
    QStringList authors = ReadAuthorList(path);
    if (add) {
        // An empty name is no author.
        if (!name.trimmed().isEmpty() && !authors.contains(name, Qt::CaseSensitive)) {
            authors << name;
            WriteAuthorList(path, authors);
        }
        return;
    }
    // The box may already show an author of its own (the default author); keep it.
    const QString shown = box->currentText();
    // clear() also empties an editable box's text, which is why the shown text is saved first and
    // put back.
    box->clear();
    box->addItems(authors);
    if (box->isEditable())
        box->setEditText(shown);
}
