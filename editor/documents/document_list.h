#pragma once

#include "editor/documents/document_header.h"
#include "library/controls/tab_list_box.h"
#include "platform/widgets/message_dlg.h"

#include <QList>
#include <QString>

class QWidget;
class QListWidget;

// One document file of a folder as the document lists show it.
struct DocumentRow {
    QString fileName; // within the folder
    DocumentHeader header;
};

// The files of folder matching the mask ("*.skd", "*.fbk"; any letter case), sorted by name,
// each with its header. A file whose header cannot be read gives empty columns, so one damaged
// file does not hide the others.
QList<DocumentRow> ReadDocumentRows(const QString& folder, const QString& mask);

// The two kinds of document list, each as its column titles and the row text that fills them:
// title, subject, author and file name (open, insert template); title, author, last modified
// and file name (save, the Letter Wizard).
QStringList SubjectColumns();
QString SubjectRow(const DocumentRow& document);
QStringList DatedColumns();
QString DatedRow(const DocumentRow& document);

// Makes the list "lbFiles" with its header "lhFiles": one column per caption, of those widths
// in that unit (widened to the caption). Filling the list widens a column to its longest text
// and the list to its columns.
void MakeDocumentList(QWidget* parent, TrhTabListBox** rows, TrhTabListHeader** header,
                      const QStringList& captions, const QList<int>& widths,
                      TWidthCalc unit = TWidthCalc::wcPixels);

// The hidden list "lbRawFiles" of the file names behind the rows of a document list.
QListWidget* MakeRawFileList(QWidget* parent);

// The file name behind the current row of a document list; empty without one.
QString CurrentDocumentFile(const TrhTabListBox* rows, const QListWidget* rawFiles);

// Fills a tab list with one row per document (columns chosen by the caller) and the raw list
// with the file names in the same order, under the busy cursor.
void FillDocumentLists(TrhTabListBox* rows, QListWidget* rawFiles, const QString& folder,
                       const QString& mask, QString (*row)(const DocumentRow& document));

// A list of fixed width with its header: at least 381 pixels, showing the columns before the
// file name, or wide, at least 475, showing the file name column too. Without a call the list is
// as wide as its layout makes it, at least wide enough for all its columns.
void SetDocumentListWidth(TrhTabListBox* rows, bool wide);

// "Show Filenames" of a document dialog: the list and its header widen for the file name
// column, the dialog from narrowWidth to wideWidth (or what the list needs), and it moves 54
// pixels to the left; unchecked, all of it goes back.
void ShowDocumentFileNames(QWidget* dialog, TrhTabListBox* rows, bool wide, int narrowWidth,
                           int wideWidth);

// Asks "Are you sure you want to delete this file?" and deletes it on Yes; a delete that fails
// is reported. True when the file was deleted.
bool AskDeleteDocumentFile(const QString& path, QWidget* parent,
                           wid::MsgType type = wid::MsgType::Confirmation);
