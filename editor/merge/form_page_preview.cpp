/*
 * Shows the pages of a rich document in a modal dialog, with a toolbar for paging, a go-to-page
 * edit, a zoom list, print and close. Every page change runs through the edit: the navigation
 * buttons write a number into it, its change signals reach edGotoPageChange, and GotoPage clamps
 * the number, sets CurrentPage and the view's page, then UpdateNavigation refreshes the buttons,
 * the "n of m" label and the edit. PageCount, set by SetMemo, and the 0-based CurrentPage are the
 * state all of these share. Printing is left to the OnPrint callback, or to OnPrintMerged in the
 * merge subclass.
 */
#include "editor/merge/form_page_preview.h"

#include "platform/richtext/document.h"
#include "platform/richtext/preview_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a tool button whose hint serves as both its text and its tooltip, and adds it to the
// toolbar layout.
QToolButton* button(QWidget* parent, QLayout* layout, const char* name, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setText(hint);
    layout->addWidget(b);
    return b;
}

} // namespace

TFormPPrev::TFormPPrev(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormPPrev"));
    auto* top = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    top->addLayout(tools);
    sbFirst = button(this, tools, "sbFirst", QStringLiteral("First page"));
    sbPrev = button(this, tools, "sbPrev", QStringLiteral("Previous page"));
    sbNext = button(this, tools, "sbNext", QStringLiteral("Next page"));
    sbLast = button(this, tools, "sbLast", QStringLiteral("Last page"));
    sbPrint = button(this, tools, "sbPrint", QStringLiteral("Print report"));
    tools->addWidget(new QLabel(QStringLiteral("Goto Page:"), this));
    edGotoPage = new QLineEdit(this);
    edGotoPage->setObjectName(QStringLiteral("edGotoPage"));
    tools->addWidget(edGotoPage);
    SpeedButton1 = button(this, tools, "SpeedButton1", QStringLiteral("Full page"));
    Pages = new QLabel(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    tools->addWidget(Pages);
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("Close the preview window"));
    // Enter belongs to the page edit and the pages, never to Close.
    BitBtn1->setAutoDefault(false);
    tools->addWidget(BitBtn1);
    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->addItems({QStringLiteral("Full Page"), QStringLiteral("Full Width"),
                      QStringLiteral("50 %"), QStringLiteral("75 %"), QStringLiteral("100 %"),
                      QStringLiteral("125 %"), QStringLiteral("150 %"), QStringLiteral("175 %"),
                      QStringLiteral("200 %")});
    tools->addWidget(cbZoom);
    wpPrev = new rich::PreviewView(this);
    wpPrev->setObjectName(QStringLiteral("wpPrev"));
    top->addWidget(wpPrev, 1);
    resize(700, 800);

    // Prev and Next step from the number in the edit, not from CurrentPage. With "3" in the edit
    // and 5 pages, Next shows page 4. Text that is not a number reads as 0, so Prev does nothing
    // and Next shows page 1.
    connect(sbFirst, &QToolButton::clicked, this, [this] { showFromButton(1); });
    connect(sbPrev, &QToolButton::clicked, this, [this] {
        const int n = edGotoPage->text().toInt();
        if (n > 1)
            showFromButton(n - 1);
    });
    connect(sbNext, &QToolButton::clicked, this, [this] {
        const int n = edGotoPage->text().toInt();
        if (n < PageCount)
            showFromButton(n + 1);
    });
    connect(sbLast, &QToolButton::clicked, this, [this] { showFromButton(PageCount); });
    connect(sbPrint, &QToolButton::clicked, this, [this] { sbPrintClick(); });
    // A number set by showFromButton arrives through textChanged; a typed one arrives through the
    // user-edit signal as well.
    connect(edGotoPage, &QLineEdit::textEdited, this, [this] { edGotoPageChange(); });
    connect(edGotoPage, &QLineEdit::textChanged, this, [this] { edGotoPageChange(); });
    // The filter takes Return and Enter away from the edit, so they move the focus to the pages.
    edGotoPage->installEventFilter(this);
    connect(cbZoom, &QComboBox::activated, this, [this] { cbZoomChange(); });
    // setCurrentIndex does not emit activated, so the zoom is applied here by hand. Index 0 is the
    // "Full Page" item.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        cbZoom->setCurrentIndex(0);
        cbZoomChange();
    });
    // Closed is set before close so the caller can tell the Close button from other ways of
    // closing the window.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        Closed = true;
        close();
    });
}

void TFormPPrev::SetMemo(const rich::Document* document) {
    wpPrev->setDocument(document);
    // Without a document the count is 1, so GotoPage and the label still have one page to show.
    PageCount = document ? document->pageCount() : 1;
}

void TFormPPrev::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The automatic zoom of the list holds over a zoom set before the window shows, so that
    // the list and the page agree.
    if (!event->spontaneous())
        cbZoomChange();
    wpPrev->setFocus();
    UpdateNavigation();
}

void TFormPPrev::UpdateNavigation() {
    // A negative CurrentPage counts as the first page. With 5 pages and CurrentPage 4, Next and
    // Last are disabled and the label reads "5 of 5".
    const int index = std::max(CurrentPage, 0);
    sbFirst->setEnabled(CurrentPage >= 1);
    sbPrev->setEnabled(CurrentPage >= 1);
    sbNext->setEnabled(index + 1 < PageCount);
    sbLast->setEnabled(index + 1 < PageCount);
    Pages->setText(QString::number(index + 1) + QStringLiteral(" of ") +
                   QString::number(PageCount));
    const QString shown = QString::number(index + 1);
    if (edGotoPage->text() != shown) {
        // Blocking the edit's signals keeps this setText from calling edGotoPageChange, and
        // through it GotoPage, again.
        const QSignalBlocker block(edGotoPage);
        edGotoPage->setText(shown);
    }
}

void TFormPPrev::GotoPage(int number) {
    // The upper bound is at least 1, so a page count of 0 still gives a valid range. With 5 pages,
    // 9 becomes 5 and 0 becomes 1.
    number = std::clamp(number, 1, std::max(PageCount, 1));
    CurrentPage = number - 1;
    wpPrev->setCurrentPage(CurrentPage);
    UpdateNavigation();
}

void TFormPPrev::edGotoPageChange() {
    const QString text = edGotoPage->text().trimmed();
    // An emptied edit is left as it is, so the user can clear it and type a new number.
    if (text.isEmpty())
        return;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok) {
        // Not a page number: the page shown stays.
        UpdateNavigation();
        return;
    }
    // The edit keeps the focus, so a number of several digits can be typed.
    GotoPage(n);
}

void TFormPPrev::showFromButton(int number) {
    // setText reaches edGotoPageChange through textChanged, which moves to the page. The focus
    // then goes to the pages.
    edGotoPage->setText(QString::number(number));
    wpPrev->setFocus();
}

bool TFormPPrev::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edGotoPage && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps the key from the edit and from the dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            wpPrev->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPPrev::cbZoomChange() {
    // Indices 0 and 1 are the two automatic modes and depend on the order of the items in the
    // constructor. Every other item is read up to its first space, so "75 %" gives 75.
    const int i = cbZoom->currentIndex();
    if (i == 0)
        wpPrev->setZoomMode(rich::PreviewView::ZoomMode::FullPage);
    else if (i == 1)
        wpPrev->setZoomMode(rich::PreviewView::ZoomMode::PageWidth);
    else
        wpPrev->setZoomPercent(cbZoom->currentText().section(QLatin1Char(' '), 0, 0).toInt());
    wpPrev->setFocus();
}

void TFormPPrev::sbPrintClick() {
    // With no callback set, Print does nothing.
    if (OnPrint)
        OnPrint();
}

void TFormSkwzPrev::sbPrintClick() {
    if (OnPrintMerged)
        OnPrintMerged(std::max(CurrentPage, 0) + 1, PageCount);
}
