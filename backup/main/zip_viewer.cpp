#include "backup/main/zip_viewer.h"

#include "backup/main/backup_report.h"
#include "library/controls/cp_button.h"
#include "platform/system/date_text.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>

namespace {

constexpr int ColumnWidths[] = {50, 225, 68, 70, 59};
constexpr int ScrollBarRoom = 17;

QLabel* caption(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, 110, 16);
    return label;
}

QLabel* value(QWidget* parent, const char* name, int x, int y) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, 110, 16);
    return label;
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

TformZipViewer::TformZipViewer(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("formZipViewer"));
    setWindowTitle(QStringLiteral("Backup View"));
    setFixedSize(504, 325);

    caption(this, QStringLiteral("BU Date"), 8, 4);
    labDate = value(this, "labDate", 8, 20);
    caption(this, QStringLiteral("BU Time"), 96, 4);
    labTime = value(this, "labTime", 96, 20);
    caption(this, QStringLiteral("Data Path"), 184, 4);
    labOriginalDataPath = value(this, "labOriginalDataPath", 184, 20);
    labOriginalDataPath->setFixedWidth(220);
    caption(this, QStringLiteral("Total Files"), 416, 4);
    labTotFil = value(this, "labTotFil", 416, 20);

    sgridSeeZip = new QTableWidget(0, 5, this);
    sgridSeeZip->setObjectName(QStringLiteral("sgridSeeZip"));
    sgridSeeZip->setGeometry(8, 44, 488, 236);
    sgridSeeZip->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("File Name"),
                                            QStringLiteral("Date"), QStringLiteral("Time"),
                                            QStringLiteral("Size")});
    sgridSeeZip->verticalHeader()->hide();
    sgridSeeZip->verticalHeader()->setDefaultSectionSize(20);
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

    btnPrintView = new TcpButton(QStringLiteral("&Print"), this);
    btnPrintView->setObjectName(QStringLiteral("btnPrintView"));
    btnPrintView->setGeometry(168, 290, 75, 25);
    btnCloseView = new TcpButton(QStringLiteral("&Close"), this);
    btnCloseView->setObjectName(QStringLiteral("btnCloseView"));
    btnCloseView->setGeometry(252, 290, 75, 25);
    btnHelp = new TcpButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setGeometry(336, 290, 75, 25);

    connect(btnPrintView, &QPushButton::clicked, this, &TformZipViewer::btnPrintViewClick);
    connect(btnCloseView, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelp, &QPushButton::clicked, this, [this] { emit helpRequested(4); });
}

void TformZipViewer::Load(const QStringList& names, const QStringList& dates,
                          const QStringList& times, const QStringList& sizes,
                          const QString& archivePath, const QString& dataPath) {
    names_ = names;
    dates_ = dates;
    times_ = times;
    sizes_ = sizes;
    archivePath_ = archivePath;
    dataPath_ = dataPath;

    // A long folder keeps both its ends in sight; the whole path is in the tooltip.
    labOriginalDataPath->setText(labOriginalDataPath->fontMetrics().elidedText(
        dataPath, Qt::ElideMiddle, labOriginalDataPath->width()));
    labOriginalDataPath->setToolTip(dataPath);
    labDate->setText(FileDateText(archivePath));
    labTime->setText(FileTimeText(archivePath));
    const int count = int(names_.size());
    labTotFil->setText(QString::number(count));
    sgridSeeZip->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const QString cells[] = {QString::number(row + 1), names_[row].toUpper(), dates_.value(row),
                                 times_.value(row), sizes_.value(row)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 1)
                item->setToolTip(cells[column]);
            sgridSeeZip->setItem(row, column, item);
        }
    }
    // Date, time and size are never cut: a column too narrow for its texts in the window's font
    // widens and the name column, which shows both ends of a long name, gives up the room.
    int taken = 0;
    for (int column = 2; column < 5; ++column) {
        const int needed =
            std::max({ColumnWidths[column],
                      static_cast<const QAbstractItemView*>(sgridSeeZip)->sizeHintForColumn(column),
                      sgridSeeZip->horizontalHeader()->sectionSizeHint(column)});
        sgridSeeZip->setColumnWidth(column, needed);
        taken += needed - ColumnWidths[column];
    }
    // With the header, more than nine rows bring the scroll bar.
    const int nameWidth = count + 1 > 9 ? ColumnWidths[1] - ScrollBarRoom : ColumnWidths[1];
    sgridSeeZip->setColumnWidth(1, std::max(nameWidth - taken, ColumnWidths[0]));
}

void TformZipViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    btnCloseView->setFocus();
}

void TformZipViewer::btnPrintViewClick() {
    TFormQRep report(archivePath_, dataPath_, *sgridSeeZip);
    report.Preview(this);
}
