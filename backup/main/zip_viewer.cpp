/*
 * Builds a dialog that lists what an archive holds: a header of four captioned values above a
 * five-column, read-only grid, with Print, Close and Help buttons below. Load copies the caller's
 * parallel lists and fills one grid row per name. The header date and time come from the archive
 * file's own modification time. Load then widens the date, time and size columns to fit their
 * texts and keeps the name column's base width in nameWidth_. fitNameColumn rescales that width
 * from the grid's width on every grid resize, which the event filter catches.
 */
#include "backup/main/zip_viewer.h"

#include "backup/main/backup_report.h"
#include "backup/main/path_label.h"
#include "library/controls/cp_button.h"
#include "platform/system/date_text.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>

namespace {

// Starting widths of the Index, File Name, Date, Time and Size columns, in grid order;
// fitNameColumn also uses the Index width as the name column's least width.
constexpr int ColumnWidths[] = {50, 225, 68, 70, 59};
// The width the name column gives up when the vertical scroll bar shows, since the grid never
// scrolls sideways.
constexpr int ScrollBarRoom = 17;
// The window's first size, and the grid's width in it: room beyond that goes to the names.
constexpr QSize DesignSize(504, 325);
// The first window width less the layout's 8-pixel left and right margins: 504 - 16 = 488.
constexpr int DesignGridWidth = 488;

// Captions go in the header's top row, each above the value label that value() puts in row 1 of
// the same column.
QLabel* caption(const QString& text, QGridLayout* header, int column) {
    auto* label = new QLabel(text);
    header->addWidget(label, 0, column);
    return label;
}

// Label defaults to QLabel; the data path passes PathLabel so it gets that class's SetPath.
template <class Label = QLabel> Label* value(const char* name, QGridLayout* header, int column) {
    auto* label = new Label;
    label->setObjectName(QString::fromLatin1(name));
    header->addWidget(label, 1, column);
    return label;
}

// Every button gets the same fixed 75 by 25 size, and the row's two stretches keep the three
// centred.
TcpButton* button(const char* name, const QString& text, QBoxLayout* row) {
    auto* widget = new TcpButton(text);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFixedSize(75, 25);
    row->addWidget(widget);
    return widget;
}

QDateTime fileTime(const QString& path) {
    return QFileInfo(path).lastModified();
}

} // namespace

QString FileDateText(const QString& path) {
    return sys::formatDateTime(QStringLiteral("m/d/yyyy"), fileTime(path));
}

QString FileTimeText(const QString& path) {
    return sys::formatDateTime(QStringLiteral("h:nna/p"), fileTime(path));
}

// CustomizeWindowHint turns the default title-bar buttons off, so only those listed here show:
// close and maximize, with no minimize.
TformZipViewer::TformZipViewer(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("formZipViewer"));
    setWindowTitle(QStringLiteral("Backup View"));
    setSizeGripEnabled(true);

    auto* header = new QGridLayout;
    header->setHorizontalSpacing(8);
    header->setVerticalSpacing(0);
    caption(QStringLiteral("BU Date"), header, 0);
    labDate = value("labDate", header, 0);
    caption(QStringLiteral("BU Time"), header, 1);
    labTime = value("labTime", header, 1);
    caption(QStringLiteral("Data Path"), header, 2);
    labOriginalDataPath = value<PathLabel>("labOriginalDataPath", header, 2);
    caption(QStringLiteral("Total Files"), header, 3);
    labTotFil = value("labTotFil", header, 3);
    // Date, time and count keep at least 80 pixels each; the data path column takes all the spare
    // width.
    for (int column : {0, 1, 3})
        header->setColumnMinimumWidth(column, 80);
    header->setColumnStretch(2, 1);

    // Starts with no rows; Load sets the row count.
    sgridSeeZip = new QTableWidget(0, 5);
    sgridSeeZip->setObjectName(QStringLiteral("sgridSeeZip"));
    sgridSeeZip->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("File Name"),
                                            QStringLiteral("Date"), QStringLiteral("Time"),
                                            QStringLiteral("Size")});
    sgridSeeZip->verticalHeader()->hide();
    sgridSeeZip->verticalHeader()->setDefaultSectionSize(20);
    // Columns can be dragged into another order; setColumnWidth takes logical indexes, so
    // fitNameColumn still reaches the name column as column 1.
    sgridSeeZip->horizontalHeader()->setSectionsMovable(true);
    sgridSeeZip->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgridSeeZip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgridSeeZip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgridSeeZip->setSelectionMode(QAbstractItemView::SingleSelection);
    // Out of the tab order, but a click lets the keys scroll it.
    sgridSeeZip->setFocusPolicy(Qt::ClickFocus);
    sgridSeeZip->setWordWrap(false);
    sgridSeeZip->setTextElideMode(Qt::ElideMiddle);
    for (int column = 0; column < 5; ++column)
        sgridSeeZip->setColumnWidth(column, ColumnWidths[column]);
    sgridSeeZip->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    buttons->addStretch();
    btnPrintView = button("btnPrintView", QStringLiteral("&Print"), buttons);
    btnCloseView = button("btnCloseView", QStringLiteral("&Close"), buttons);
    btnHelp = button("btnHelp", QStringLiteral("&Help"), buttons);
    buttons->addStretch();

    // The list takes whatever room the window is given.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 10);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addSpacing(8);
    layout->addWidget(sgridSeeZip, 1);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    setMinimumSize(DesignSize);
    resize(DesignSize);
    // Lays the window out at once so the grid already has its real width when Load calls
    // fitNameColumn, even before the dialog is shown.
    layout->activate();

    connect(btnPrintView, &QPushButton::clicked, this, &TformZipViewer::btnPrintViewClick);
    connect(btnCloseView, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog shows no help itself; whoever connects helpRequested gets the topic number.
    connect(btnHelp, &QPushButton::clicked, this, [this] { emit helpRequested(4); });
}

// The lists are matched by index and names sets the row count; a shorter date, time or size list
// leaves those cells empty, because QStringList::value returns an empty string out of range.
void TformZipViewer::Load(const QStringList& names, const QStringList& dates,
                          const QStringList& times, const QStringList& sizes,
                          const QString& archivePath, const QString& dataPath) {
    names_ = names;
    dates_ = dates;
    times_ = times;
    sizes_ = sizes;
    archivePath_ = archivePath;
    dataPath_ = dataPath;

    labOriginalDataPath->SetPath(dataPath);
    labDate->setText(FileDateText(archivePath));
    labTime->setText(FileTimeText(archivePath));
    const int count = int(names_.size());
    labTotFil->setText(QString::number(count));
    sgridSeeZip->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        // The index is 1-based, and names are shown upper-cased.
        const QString cells[] = {QString::number(row + 1), names_[row].toUpper(), dates_.value(row),
                                 times_.value(row), sizes_.value(row)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The name column elides in the middle, so the tooltip carries the full name.
            if (column == 1)
                item->setToolTip(cells[column]);
            sgridSeeZip->setItem(row, column, item);
        }
    }
    // Date, time and size are never cut: a column too narrow for its texts in the window's font
    // widens and the name column, which shows both ends of a long name, gives up the room.
    int taken = 0;
    for (int column = 2; column < 5; ++column) {
        // QTableView declares sizeHintForColumn protected; the cast reaches the public base
        // declaration, and the call still dispatches to the table's own measurement.
        const int needed =
            std::max({ColumnWidths[column],
                      static_cast<const QAbstractItemView*>(sgridSeeZip)->sizeHintForColumn(column),
                      sgridSeeZip->horizontalHeader()->sectionSizeHint(column)});
        sgridSeeZip->setColumnWidth(column, needed);
        // For example, if the date needs 80 pixels (12 over 68), time fits in 70 and size needs 65
        // (6 over 59), taken is 18.
        taken += needed - ColumnWidths[column];
    }
    // With the header, more than nine rows bring the scroll bar.
    nameWidth_ = (count + 1 > 9 ? ColumnWidths[1] - ScrollBarRoom : ColumnWidths[1]) - taken;
    fitNameColumn();
}

// The name column follows the grid's width; a width the user dragged it to goes with the next
// resize of the window.
void TformZipViewer::fitNameColumn() {
    // A grid widened by 100 pixels to 588 makes a 190-pixel base width 290; however narrow the
    // grid gets, the column keeps at least the Index column's 50 pixels.
    sgridSeeZip->setColumnWidth(
        1, std::max(nameWidth_ + sgridSeeZip->width() - DesignGridWidth, ColumnWidths[0]));
}

bool TformZipViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sgridSeeZip && event->type() == QEvent::Resize)
        fitNameColumn();
    // Never consumes the event, so the grid still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

void TformZipViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes to Close on each showing; the grid takes focus only when clicked.
    btnCloseView->setFocus();
}

void TformZipViewer::btnPrintViewClick() {
    TFormQRep report(archivePath_, dataPath_, *sgridSeeZip);
    report.Preview(this);
}
