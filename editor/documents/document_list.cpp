#include "editor/documents/document_list.h"

#include "library/controls/tab_list_box.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QListWidget>
#include <QStyle>
#include <cmath>

QList<DocumentRow> ReadDocumentRows(const QString& folder, const QString& mask) {
    QList<DocumentRow> rows;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        DocumentRow row{name, {}};
        try {
            row.header = ReadDocumentHeader(dir.filePath(name));
        } catch (const std::exception&) {
            // Listed with empty columns: the file is there, its header is not readable.
        }
        rows << row;
    }
    return rows;
}

QStringList SubjectColumns() {
    return {QStringLiteral("Title"), QStringLiteral("Subject"), QStringLiteral("Author"),
            QStringLiteral("File Name")};
}

QString SubjectRow(const DocumentRow& d) {
    return d.header.title + u'\t' + d.header.subject + u'\t' + d.header.author + u'\t' + d.fileName;
}

QStringList DatedColumns() {
    return {QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("Last Modified"),
            QStringLiteral("File Name")};
}

QString DatedRow(const DocumentRow& d) {
    return d.header.title + u'\t' + d.header.author + u'\t' + d.header.date + u'\t' + d.fileName;
}

void MakeDocumentList(QWidget* parent, TrhTabListBox** rows, TrhTabListHeader** header,
                      const QStringList& captions, const QList<int>& widths, TWidthCalc unit) {
    *header = new TrhTabListHeader(parent);
    (*header)->setObjectName(QStringLiteral("lhFiles"));
    *rows = new TrhTabListBox(parent);
    (*rows)->setObjectName(QStringLiteral("lbFiles"));
    (*rows)->SetColWidthCalc(unit);
    (*rows)->SetColumns(int(captions.size()));
    for (int column = 0; column < captions.size(); ++column) {
        (*rows)->SetColumn(column);
        (*rows)->SetColWidth(widths.value(column));
    }
    // Every column is at least as wide as its title.
    const QFontMetrics metrics = (*header)->fontMetrics();
    const int margin = (*header)->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, *header);
    for (int column = 0; column < captions.size(); ++column) {
        const int needed = metrics.horizontalAdvance(captions[column]) + 2 * margin + 2;
        if ((*rows)->ColumnPixels(column) < needed) {
            (*rows)->SetColumn(column);
            (*rows)->SetColWidth(int(std::ceil(needed / (*rows)->UnitFactor())));
        }
    }
    (*rows)->SetColumn(0);
    (*header)->SetSections(captions);
    (*header)->SetListBox(*rows);
}

QListWidget* MakeRawFileList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("lbRawFiles"));
    list->hide();
    return list;
}

QString CurrentDocumentFile(const TrhTabListBox* rows, const QListWidget* rawFiles) {
    const int row = rows->currentRow();
    return row >= 0 && row < rawFiles->count() ? rawFiles->item(row)->text() : QString();
}

void FillDocumentLists(TrhTabListBox* rows, QListWidget* rawFiles, const QString& folder,
                       const QString& mask, QString (*row)(const DocumentRow& document)) {
    wid::BusyCursor busy;
    rows->clear();
    rawFiles->clear();
    QStringList lines;
    for (const DocumentRow& document : ReadDocumentRows(folder, mask)) {
        lines << row(document);
        rawFiles->addItem(document.fileName);
    }
    rows->addItems(lines);
}

void SetDocumentListWidth(TrhTabListHeader* header, TrhTabListBox* rows, bool wide) {
    const int listWidth = wide ? 475 : 381;
    header->setFixedWidth(listWidth);
    rows->setFixedWidth(listWidth);
}

void ShowDocumentFileNames(QWidget* dialog, TrhTabListHeader* header, TrhTabListBox* rows,
                           bool wide, int narrowWidth, int wideWidth) {
    SetDocumentListWidth(header, rows, wide);
    // The dialog's smallest size follows the list before it is resized.
    if (dialog->layout())
        dialog->layout()->activate();
    dialog->resize(wide ? wideWidth : narrowWidth, dialog->height());
    dialog->move(dialog->x() + (wide ? -54 : 54), dialog->y());
}

bool AskDeleteDocumentFile(const QString& path, QWidget* parent, wid::MsgType type) {
    if (wid::messageDlg(QStringLiteral("Are you sure you want to delete this file?"), type,
                        QMessageBox::Yes | QMessageBox::No, parent) != QMessageBox::Yes)
        return false;
    QFile file(path);
    if (!file.remove()) {
        wid::showError(QStringLiteral("Cannot delete the file %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()),
                       parent);
        return false;
    }
    return true;
}
