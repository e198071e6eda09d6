/*
 * Prints a backup's contents report. The constructor copies the text of the grid's first five
 * columns into rows_, so printing no longer needs the grid. Print lays the rows out over as many
 * pages as needed, each with the same header and a footer. Preview hands Print to a print preview
 * dialog, which calls it whenever it repaints.
 */
#include "backup/main/backup_report.h"

#include "backup/main/modal.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableWidget>

namespace {

// Relative column widths: each column gets its share of GridWidth of the page width, whatever the
// printer's resolution.
constexpr int ColumnWidths[] = {50, 225, 68, 70, 59};
constexpr int GridWidth = 50 + 225 + 68 + 70 + 59;
const QStringList Headings{QStringLiteral("Index"), QStringLiteral("File Name"),
                           QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Size")};

class Page {
public:
    Page(QPainter& painter, const QRect& area) : painter_(painter), area_(area) {}

    void cells(int y, const QStringList& texts, int height) {
        int x = area_.left();
        for (int column = 0; column < 5; ++column) {
            // For a 1000-pixel-wide area the first column gets 1000 * 50 / 472 = 105 pixels;
            // integer division can leave a few pixels unused at the right.
            const int width = area_.width() * ColumnWidths[column] / GridWidth;
            // Text is cut to four pixels less than the cell and ends in an ellipsis, so it stops
            // before the next column starts.
            const QString text =
                painter_.fontMetrics().elidedText(texts.value(column), Qt::ElideRight, width - 4);
            painter_.drawText(QRect(x, y, width, height), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += width;
        }
    }

private:
    QPainter& painter_;
    QRect area_;
};

} // namespace

TFormQRep::TFormQRep(const QString& archivePath, const QString& dataPath, const QTableWidget& grid)
    : archivePath_(archivePath), dataPath_(dataPath) {
    // The title depends only on whether either of two executables lies in the program folder,
    // matched without regard to letter case.
    const QString folder = sys::programFolder();
    const bool other = sys::fileExistsCaseInsensitive(sys::joinPath(folder, "Qdxrt.exe")) ||
                       sys::fileExistsCaseInsensitive(sys::joinPath(folder, "QD.exe"));
    title_ = other ? QStringLiteral("Ordivex Backup Report") : QStringLiteral("Backup Report");
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column) {
            const QTableWidgetItem* item = grid.item(row, column);
            // A missing cell prints as an empty column rather than shifting the later ones left.
            cells << (item ? item->text() : QString());
        }
        rows_.push_back(cells);
    }
}

void TFormQRep::Print(QPrinter& printer) const {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
    printer.setDocName(title_);
    QPainter painter;
    if (!painter.begin(&printer))
        throw sys::Error(QStringLiteral("The report cannot be printed."));

    const QRect area(0, 0, printer.width(), printer.height());
    QFont body(QStringLiteral("Arial"), 9);
    QFont titleFont(QStringLiteral("Arial"), 14, QFont::Bold);
    QFont headingFont(QStringLiteral("Arial"), 9, QFont::Bold);
    painter.setFont(body);
    // Row height is 1.3 times the body font's height, e.g. 31 * 13 / 10 = 40 pixels for a 31-pixel
    // font.
    const int line = painter.fontMetrics().height() * 13 / 10;
    // The footer takes the last two rows of the page; rows are placed only while they end at or
    // above this line.
    const int footerTop = area.bottom() - 2 * line;
    const QString printedOn =
        QStringLiteral("Printed on ") + sys::formatDateTime(QStringLiteral("c"), sys::now());
    Page page(painter, area);

    int pageNumber = 0;
    int y = 0;
    const auto startPage = [&] {
        // Only pages after the first need newPage, since begin already opened the first one.
        if (pageNumber > 0)
            printer.newPage();
        ++pageNumber;
        y = area.top();
        painter.setFont(titleFont);
        const int titleHeight = painter.fontMetrics().height();
        painter.drawText(QRect(area.left(), y, area.width(), titleHeight), Qt::AlignHCenter,
                         title_);
        y += titleHeight + line / 2;
        painter.setFont(body);
        painter.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignLeft,
                         QStringLiteral("Backup File: ") + archivePath_);
        y += line;
        painter.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignLeft,
                         QStringLiteral("Data Path: ") + dataPath_);
        y += line * 3 / 2;
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setFont(headingFont);
        page.cells(y, Headings, line);
        y += line;
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setFont(body);
        y += line / 4;
        // The footer is drawn when a page starts, since its page number is known by then.
        painter.drawText(QRect(area.left(), footerTop + line, area.width(), line), Qt::AlignLeft,
                         printedOn);
        painter.drawText(QRect(area.left(), footerTop + line, area.width(), line), Qt::AlignRight,
                         QStringLiteral("Page %1").arg(pageNumber));
    };

    startPage();
    for (const QStringList& row : rows_) {
        if (y + line > footerTop)
            startPage();
        page.cells(y, row, line);
        y += line;
    }
    painter.end();
}

void TFormQRep::Preview(QWidget* parent) const {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(title_);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this](QPrinter* target) {
                         try {
                             // Caught inside the slot, so a printer that will not open shows a
                             // message instead of an exception leaving the dialog's signal.
                             Print(*target);
                         } catch (const sys::Error& error) {
                             wid::showError(error.message());
                         }
                     });
    vx::execModal(preview);
}
