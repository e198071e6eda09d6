/*
 * Builds and fills the file lists of the document dialogs: a TrhTabListBox of tab-separated rows
 * under its header, and a hidden QListWidget holding each row's file name at the same index.
 * MakeDocumentList sets the column widths, widens them to their captions, and attaches a
 * DocumentColumns child that keeps those pixel widths as minimums. FillDocumentLists reads the
 * headers through ReadDocumentRows, fills both lists and has DocumentColumns fit the columns.
 * SetDocumentListWidth and ShowDocumentFileNames switch between narrow and wide, which hides or
 * shows the last column, and CurrentDocumentFile maps the current row back through the hidden
 * list.
 */
#include "editor/documents/document_list.h"

#include "library/controls/tab_list_box.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

namespace {

// What a document list keeps beside its two widgets: its header, the columns' smallest widths in
// pixels (the dialog's own, at least the captions'), and how wide the list stands.
class DocumentColumns : public QObject {
public:
    // Free sets only a minimum width; Narrow and Wide fix the width of the list and its header.
    enum class Width { Free, Narrow, Wide };

    DocumentColumns(TrhTabListBox* rows, TrhTabListHeader* header, const QList<int>& smallest)
        : QObject(rows), rows_(rows), header_(header), smallest_(smallest) {}

    // The object is found among the list's children; a list not made by MakeDocumentList gives
    // null, and its callers then do nothing.
    static DocumentColumns* of(const TrhTabListBox* rows) {
        for (QObject* child : rows->children())
            if (auto* columns = dynamic_cast<DocumentColumns*>(child))
                return columns;
        return nullptr;
    }

    void setWidth(Width width) {
        width_ = width;
        fit();
    }

    // Every column as wide as its widest text (up to 50 characters), never narrower
    // than it was made.
    void fit() {
        const QFontMetrics metrics(rows_->font());
        const int widest = metrics.averageCharWidth() * 50;
        QList<int> pixels = smallest_;
        for (int row = 0; row < rows_->count(); ++row) {
            // A row with fewer fields leaves the later columns at their minimum; extra fields are
            // ignored.
            const QStringList fields = rows_->item(row)->text().split(u'\t');
            for (int column = 0; column < pixels.size() && column < fields.size(); ++column)
                pixels[column] = std::max(
                    pixels[column],
                    std::min(widest, metrics.horizontalAdvance(fields[column]) + CellSpace));
        }
        // SetColumn picks the column that SetColWidth acts on, so the list's own current column is
        // saved and restored.
        const int current = rows_->Column();
        for (int column = 0; column < pixels.size(); ++column) {
            rows_->SetColumn(column);
            // Pixels go back to the list's unit rounded up, so a column never ends up narrower
            // than measured: 100 pixels at a factor of 3 gives 34 units.
            rows_->SetColWidth(int(std::ceil(pixels[column] / rows_->UnitFactor())));
        }
        rows_->SetColumn(current);
        if (header_)
            header_->ListWidthsToSections();
        applyWidth();
    }

private:
    // A cell's text starts 3 pixels in and ends 4 before the next column; 1 more keeps the two
    // apart.
    static constexpr int CellSpace = 8;

    // The list's width that shows the first columns whole, with room for a scroll bar.
    int widthFor(int columns) const {
        const QStyle* style = rows_->style();
        // Columns start after 3 pixels, both frames, the scroll bar and its spacing.
        int width = 3 + 2 * rows_->frameWidth() + rows_->verticalScrollBar()->sizeHint().width() +
                    style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, rows_);
        for (int column = 0; column < columns && column < rows_->Columns(); ++column)
            width += rows_->ColumnPixels(column);
        return width;
    }

    // Narrow hides the last column (the file name) rather than show its first letters; wide
    // shows it.
    void applyWidth() {
        const int all = rows_->Columns();
        const bool lastShown = width_ != Width::Narrow;
        if (width_ == Width::Free) {
            rows_->setMinimumWidth(widthFor(all));
        } else {
            // The floors hold for few or narrow columns: 381 pixels narrow, 475 wide.
            const int width =
                lastShown ? std::max(475, widthFor(all)) : std::max(381, widthFor(all - 1));
            rows_->setFixedWidth(width);
            if (header_)
                header_->setFixedWidth(width);
        }
        // Only now: the header's last shown section stretches over what is left of its width,
        // and the list's column takes that width from it.
        const int current = rows_->Column();
        rows_->SetColumn(all - 1);
        rows_->SetColVisible(lastShown);
        rows_->SetColumn(current);
        if (header_)
            header_->setSectionHidden(all - 1, !lastShown);
    }

    TrhTabListBox* rows_;
    // QPointer becomes null if the header is destroyed before the list, which the header_ checks
    // rely on.
    QPointer<TrhTabListHeader> header_;
    QList<int> smallest_;
    Width width_ = Width::Free;
};

} // namespace

QList<DocumentRow> ReadDocumentRows(const QString& folder, const QString& mask) {
    QList<DocumentRow> rows;
    const QDir dir(folder);
    // Hidden files are listed too, and names are sorted without regard to case.
    const QStringList names =
        dir.entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        DocumentRow row{name, {}};
        try {
            row.header = ReadDocumentHeader(dir.filePath(name));
        } catch (const std::exception&) {
            // Listed with empty columns: the file is there, its header is not readable.
        }
        // The row is added even when the header read threw, so the file is listed with empty
        // columns.
        rows << row;
    }
    return rows;
}

QStringList SubjectColumns() {
    return {QStringLiteral("Title"), QStringLiteral("Subject"), QStringLiteral("Author"),
            QStringLiteral("File Name")};
}

QString SubjectRow(const DocumentRow& d) {
    // The fields follow SubjectColumns' order; DatedRow follows DatedColumns the same way.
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
    // widths.value gives 0 for a column without an entry, which the caption check below then
    // widens.
    for (int column = 0; column < captions.size(); ++column) {
        (*rows)->SetColumn(column);
        (*rows)->SetColWidth(widths.value(column));
    }
    // Every column is at least as wide as its title.
    const QFontMetrics metrics = (*header)->fontMetrics();
    const int margin = (*header)->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, *header);
    for (int column = 0; column < captions.size(); ++column) {
        // The caption's width plus the header margin on both sides plus 2 pixels.
        const int needed = metrics.horizontalAdvance(captions[column]) + 2 * margin + 2;
        if ((*rows)->ColumnPixels(column) < needed) {
            (*rows)->SetColumn(column);
            (*rows)->SetColWidth(int(std::ceil(needed / (*rows)->UnitFactor())));
        }
    }
    (*rows)->SetColumn(0);
    (*header)->SetSections(captions);
    (*header)->SetListBox(*rows);
    // Read after widening, in pixels, so fit never makes a column narrower than its caption.
    QList<int> smallest;
    for (int column = 0; column < captions.size(); ++column)
        smallest << (*rows)->ColumnPixels(column);
    // Parented to the list, so it is deleted with it and found by DocumentColumns::of.
    new DocumentColumns(*rows, *header, smallest);
}

QListWidget* MakeRawFileList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("lbRawFiles"));
    list->hide();
    return list;
}

QString CurrentDocumentFile(const TrhTabListBox* rows, const QListWidget* rawFiles) {
    const int row = rows->currentRow();
    // The index is valid only because both lists are filled in the same order; a row past the
    // hidden list gives empty.
    return row >= 0 && row < rawFiles->count() ? rawFiles->item(row)->text() : QString();
}

void FillDocumentLists(TrhTabListBox* rows, QListWidget* rawFiles, const QString& folder,
                       const QString& mask, QString (*row)(const DocumentRow& document)) {
    wid::BusyCursor busy;
    // Both are cleared together so their indexes stay matched; the rows are then added in one
    // call.
    rows->clear();
    rawFiles->clear();
    QStringList lines;
    for (const DocumentRow& document : ReadDocumentRows(folder, mask)) {
        lines << row(document);
        rawFiles->addItem(document.fileName);
    }
    rows->addItems(lines);
    if (DocumentColumns* columns = DocumentColumns::of(rows))
        columns->fit();
}

void SetDocumentListWidth(TrhTabListBox* rows, bool wide) {
    if (DocumentColumns* columns = DocumentColumns::of(rows))
        columns->setWidth(wide ? DocumentColumns::Width::Wide : DocumentColumns::Width::Narrow);
}

void ShowDocumentFileNames(QWidget* dialog, TrhTabListBox* rows, bool wide, int narrowWidth,
                           int wideWidth) {
    SetDocumentListWidth(rows, wide);
    // The dialog's smallest size follows the list before it is resized.
    if (dialog->layout())
        dialog->layout()->activate();
    dialog->resize(wide ? wideWidth : narrowWidth, dialog->height());
    // Widening moves the dialog 54 pixels left, narrowing moves it back by the same amount.
    dialog->move(dialog->x() + (wide ? -54 : 54), dialog->y());
}

bool AskDeleteDocumentFile(const QString& path, QWidget* parent, wid::MsgType type) {
    if (wid::messageDlg(QStringLiteral("Are you sure you want to delete this file?"), type,
                        QMessageBox::Yes | QMessageBox::No, parent) != QMessageBox::Yes)
        return false;
    QFile file(path);
    // False both on No and on a failed remove; the error shows the path with native separators.
    if (!file.remove()) {
        wid::showError(QStringLiteral("Cannot delete the file %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()),
                       parent);
        return false;
    }
    return true;
}
