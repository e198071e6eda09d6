/*
 * Two dialogs that work on an Editor. PageDialog shows the document's PageSetup, kept in twips, as
 * inch spin boxes and a pair of orientation buttons. It reads the setup once, when it is built.
 * pageSetup() rebuilds a setup from the widgets and clamps the margins, and accept() hands that
 * setup to the editor before the dialog closes. SymbolDialog fills a 14 by 16 grid with the
 * characters for bytes 0x20 to 0xFF and sends the current one to the editor on Insert or on a
 * double-click, staying open until Close.
 */
#include "platform/richtext/page_dialog.h"

#include "platform/richtext/dialog_support.h"
#include "platform/richtext/editor.h"
#include "platform/system/ansi_text.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace rich {

namespace {
// Makes a spin box that shows a twips value in inches, at 1440 twips to the inch, so 720 twips
// shows as 0.50. min and max are in inches.
QDoubleSpinBox* inches(QWidget* parent, const char* name, int twips, double min, double max) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(0.1);
    s->setValue(twips / 1440.0);
    return s;
}
// Converts back to twips, rounded to the nearest: 8.5 inches gives 12240.
int twips(const QDoubleSpinBox* inches) {
    return qRound(inches->value() * 1440);
}
} // namespace

PageDialog::PageDialog(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
    setObjectName("PageDialog");
    setWindowTitle(tr("Page Layout"));
    const PageSetup p = editor.document().pageSetup();
    width_ = inches(this, "edPaperWidth", p.paperWidth, 1, 22);
    height_ = inches(this, "edPaperHeight", p.paperHeight, 1, 22);
    left_ = inches(this, "edMarginLeft", p.marginLeft, 0, 10);
    right_ = inches(this, "edMarginRight", p.marginRight, 0, 10);
    top_ = inches(this, "edMarginTop", p.marginTop, 0, 10);
    bottom_ = inches(this, "edMarginBottom", p.marginBottom, 0, 10);
    portrait_ = new QRadioButton(tr("Portrait"), this);
    portrait_->setObjectName("rbPortrait");
    landscape_ = new QRadioButton(tr("Landscape"), this);
    landscape_->setObjectName("rbLandscape");
    (p.landscape ? landscape_ : portrait_)->setChecked(true);
    // Turning the paper swaps its sides.
    connect(landscape_, &QRadioButton::toggled, this, [this](bool on) {
        // Swaps only when the sides disagree with the new orientation: 8.5 by 11 turned to
        // landscape becomes 11 by 8.5, while square paper, or sides already matching, stay as they
        // are. Checking Portrait unchecks Landscape, so this handler also runs then, with on
        // false.
        const double w = width_->value(), h = height_->value();
        if ((on && w < h) || (!on && w > h)) {
            width_->setValue(h);
            height_->setValue(w);
        }
    });
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(portrait_);
    orientation->addWidget(landscape_);
    auto* form = new QFormLayout;
    form->addRow(tr("Paper width (inches):"), width_);
    form->addRow(tr("Paper height (inches):"), height_);
    form->addRow(tr("Orientation:"), orientation);
    form->addRow(tr("Left margin (inches):"), left_);
    form->addRow(tr("Right margin (inches):"), right_);
    form->addRow(tr("Top margin (inches):"), top_);
    form->addRow(tr("Bottom margin (inches):"), bottom_);
    finishFormDialog(this, form);
}

PageSetup PageDialog::pageSetup() const {
    PageSetup p;
    // Paper sides come straight from the boxes, whose 1 to 22 inch range keeps them positive. The
    // margins below are capped against them.
    p.paperWidth = twips(width_);
    p.paperHeight = twips(height_);
    // Margins leave at least half an inch of text.
    p.marginLeft = std::min(twips(left_), std::max(0, p.paperWidth - 720) / 2);
    // Each margin is capped at half of what is left after 720 twips. On 12240-twip paper the cap
    // is 5760, so even with both side margins at the cap, 720 twips of text remain. Paper narrower
    // than 720 twips allows no margin at all.
    p.marginRight = std::min(twips(right_), std::max(0, p.paperWidth - 720) / 2);
    p.marginTop = std::min(twips(top_), std::max(0, p.paperHeight - 720) / 2);
    p.marginBottom = std::min(twips(bottom_), std::max(0, p.paperHeight - 720) / 2);
    // The sides were already swapped by the toggle handler, so only the flag is read here.
    p.landscape = landscape_->isChecked();
    return p;
}

void PageDialog::accept() {
    // Only OK applies the setup. Cancel goes through QDialog::reject and leaves the document
    // unchanged.
    editor_.setPageSetup(pageSetup());
    QDialog::accept();
}

SymbolDialog::SymbolDialog(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
    setObjectName("SymbolDialog");
    setWindowTitle(tr("Symbol"));
    // 14 rows of 16 cells give 224 cells, one for each code from 0x20 to 0xFF.
    auto* table = new QTableWidget(14, 16, this);
    table->setObjectName("tblSymbols");
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(24);
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The whole chart in view, without scrolling.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Printable characters of the code page documents are written in, 0x20 to 0xFF.
    for (int code = 0x20; code <= 0xFF; ++code) {
        // The cell index runs row by row: code 0x41 gives i = 33, which is row 2, column 1.
        const int i = code - 0x20;
        const QChar symbol = sys::fromAnsi(char(code)).at(0);
        // The bytes the code page leaves undefined stay empty.
        if (symbol.category() == QChar::Other_Control)
            continue;
        auto* item = new QTableWidgetItem(QString(symbol));
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(i / 16, i % 16, item);
    }
    // The table's minimum size is its fixed 24-pixel sections plus the frame on both sides, so 16
    // × 24 + 2 × frame wide.
    table->setMinimumSize(table->horizontalHeader()->length() + 2 * table->frameWidth(),
                          table->verticalHeader()->length() + 2 * table->frameWidth());
    // A current cell from the start lets Insert work at once. Cell (0, 0) holds the space.
    table->setCurrentCell(0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* insert = buttons->addButton(tr("&Insert"), QDialogButtonBox::ActionRole);
    insert->setObjectName("btnInsert");
    // Gives a null QChar for cells left without an item, and insertSymbol ignores a null QChar.
    auto current = [table] {
        const QTableWidgetItem* item = table->currentItem();
        return item && !item->text().isEmpty() ? item->text().at(0) : QChar();
    };
    connect(insert, &QPushButton::clicked, this, [this, current] { insertSymbol(current()); });
    connect(table, &QTableWidget::cellDoubleClicked, this,
            [this, current] { insertSymbol(current()); });
    // Only Close ends the dialog. Insert and double-click leave it open, so several symbols can be
    // typed in a row.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
}

void SymbolDialog::insertSymbol(QChar symbol) {
    if (!symbol.isNull())
        editor_.insertText(QString(symbol));
}

} // namespace rich
