/*
 * Two dialogs that read the format of the paragraph at the editor's cursor into their widgets and,
 * on OK, build a fresh QTextBlockFormat from those widgets and merge it into the editor's selected
 * paragraphs. ParagraphDialog covers alignment, indents, spacing and line spacing. BorderDialog
 * covers border sides, width, distance and colour, stored as custom properties, and shading,
 * stored as the background brush. format() can be called at any time to read the widgets. Only
 * BorderDialog needs a second pass, because merging cannot remove shading.
 */
#include "platform/richtext/paragraph_dialog.h"

#include "platform/richtext/color_table.h"
#include "platform/richtext/dialog_support.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/palette_box.h"
#include "platform/richtext/text_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QPushButton>

namespace rich {

namespace {

// The range is set before the value, so the value is clamped to the given range and not to the
// spin box's default range. Boxes with more than one decimal step by 0.1, the others by 1.
QDoubleSpinBox* spin(QWidget* parent, const char* name, double min, double max, double value,
                     int decimals) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(decimals);
    s->setSingleStep(decimals > 1 ? 0.1 : 1);
    s->setValue(value);
    return s;
}

} // namespace

ParagraphDialog::ParagraphDialog(Editor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor) {
    setObjectName("ParagraphDialog");
    setWindowTitle(tr("Paragraph"));
    const QTextBlockFormat f = editor.textCursor().blockFormat();
    alignment_ = new QComboBox(this);
    alignment_->setObjectName("cbAlignment");
    alignment_->addItems({tr("Left"), tr("Center"), tr("Right"), tr("Justify")});
    const Qt::Alignment a = f.alignment();
    // Flags are tested in this order, and a set with none of them (for example AlignLeft or
    // AlignLeading) shows as Left. AlignRight|AlignVCenter gives 2.
    alignment_->setCurrentIndex(a & Qt::AlignHCenter   ? 1
                                : a & Qt::AlignRight   ? 2
                                : a & Qt::AlignJustify ? 3
                                                       : 0);
    // Margins are shown in inches at 72 points each, so 36 shows as 0.50. Values above 20 inches
    // are clamped by the range.
    left_ = spin(this, "edIndentLeft", 0, 20, f.leftMargin() / 72, 2);
    right_ = spin(this, "edIndentRight", 0, 20, f.rightMargin() / 72, 2);
    // The lower bound is negative so that a hanging first line, indented less than the rest, can
    // be shown.
    first_ = spin(this, "edIndentFirst", -20, 20, firstLineIndent(f) / 72, 2);
    // Space before and after is converted from format units to whole points, since there are 0
    // decimals.
    before_ = spin(this, "edSpaceBefore", 0, 1584, formatToPoints(f.topMargin()), 0);
    after_ = spin(this, "edSpaceAfter", 0, 1584, formatToPoints(f.bottomMargin()), 0);
    spacing_ = new QComboBox(this);
    spacing_->setObjectName("cbLineSpacing");
    spacing_->addItem(tr("Single"), 100);
    spacing_->addItem(tr("1.5 Lines"), 150);
    spacing_->addItem(tr("Double"), 200);
    const LineSpacing spacing = lineSpacing(f);
    // Only proportional spacing can match an item. findData returns -1 for other percentages such
    // as 120, and std::max turns that into Single, as it does for fixed or minimum heights.
    const int height =
        spacing.type == QTextBlockFormat::ProportionalHeight ? qRound(spacing.value) : 100;
    spacing_->setCurrentIndex(std::max(0, spacing_->findData(height)));
    auto* form = new QFormLayout;
    form->addRow(tr("Alignment:"), alignment_);
    form->addRow(tr("Left indent (inches):"), left_);
    form->addRow(tr("Right indent (inches):"), right_);
    form->addRow(tr("First line (inches):"), first_);
    form->addRow(tr("Space before (points):"), before_);
    form->addRow(tr("Space after (points):"), after_);
    form->addRow(tr("Line spacing:"), spacing_);
    finishFormDialog(this, form);
}

// Starts from an empty format, so merging changes only the properties set here. The clamp keeps
// index -1 (nothing chosen) inside the array.
QTextBlockFormat ParagraphDialog::format() const {
    QTextBlockFormat f;
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                    Qt::AlignJustify};
    f.setAlignment(aligns[std::clamp(alignment_->currentIndex(), 0, 3)]);
    // Inverse of the constructor's conversion: 0.5 inches becomes 36.
    f.setLeftMargin(left_->value() * 72);
    f.setRightMargin(right_->value() * 72);
    f.setTextIndent(first_->value() * 72);
    f.setTopMargin(pointsToFormat(before_->value()));
    f.setBottomMargin(pointsToFormat(after_->value()));
    // Always written as proportional, so OK replaces a fixed or minimum line height with the
    // chosen percentage.
    setLineSpacing(f, {QTextBlockFormat::ProportionalHeight, spacing_->currentData().toDouble()});
    return f;
}

void ParagraphDialog::accept() {
    editor_.mergeBlockFormat(format());
    QDialog::accept();
}

// intProperty yields 0 when the paragraph has no border sides, so no box starts checked.
BorderDialog::BorderDialog(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
    setObjectName("BorderDialog");
    setWindowTitle(tr("Paragraph Border"));
    const QTextBlockFormat f = editor.textCursor().blockFormat();
    const int sides = f.intProperty(prop::BorderSides);
    auto side = [&](const char* name, const QString& text, int bit) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(name);
        b->setChecked(sides & bit);
        return b;
    };
    top_ = side("cbTop", tr("Top"), BorderTop);
    left_ = side("cbLeft", tr("Left"), BorderLeft);
    bottom_ = side("cbBottom", tr("Bottom"), BorderBottom);
    right_ = side("cbRight", tr("Right"), BorderRight);
    auto* box = new QPushButton(tr("Box"), this);
    box->setObjectName("btnBox");
    connect(box, &QPushButton::clicked, this, [this] {
        for (QCheckBox* b : {top_, left_, bottom_, right_})
            b->setChecked(true);
    });
    auto* none = new QPushButton(tr("None"), this);
    none->setObjectName("btnNone");
    connect(none, &QPushButton::clicked, this, [this] {
        for (QCheckBox* b : {top_, left_, bottom_, right_})
            b->setChecked(false);
    });
    // Width is kept in twips. A missing or zero width shows 0.75 points, inside the 0.25–6 range.
    const int width = f.intProperty(prop::BorderWidth);
    width_ = spin(this, "edBorderWidth", 0.25, 6, width > 0 ? twipsToPoints(width) : 0.75, 2);
    space_ = spin(this, "edBorderSpace", 0, 31, twipsToPoints(f.intProperty(prop::BorderSpace)), 1);
    color_ = new PaletteBox(this);
    color_->setObjectName("cbBorderColor");
    const QColor bc = f.colorProperty(prop::BorderColor);
    // A paragraph with no border colour starts at palette index 0.
    color_->setPaletteIndex(bc.isValid() ? paletteIndex(bc) : 0);
    shaded_ = new QCheckBox(tr("Shading"), this);
    shaded_->setObjectName("cbShaded");
    shading_ = new PaletteBox(this);
    shading_->setObjectName("cbShading");
    // Shading counts as present whenever the background brush has a style. Without shading the box
    // is unchecked and the list starts at index 8.
    const bool hasShading = f.background().style() != Qt::NoBrush;
    shaded_->setChecked(hasShading);
    shading_->setPaletteIndex(hasShading ? paletteIndex(f.background().color()) : 8);

    auto* grid = new QGridLayout;
    grid->addWidget(top_, 0, 1);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(right_, 1, 2);
    grid->addWidget(bottom_, 2, 1);
    grid->addWidget(box, 3, 0);
    grid->addWidget(none, 3, 2);
    auto* form = new QFormLayout;
    form->addRow(grid);
    form->addRow(tr("Line width (points):"), width_);
    form->addRow(tr("Distance from text (points):"), space_);
    form->addRow(tr("Line colour:"), color_);
    form->addRow(shaded_, shading_);
    finishFormDialog(this, form);
}

// All four border properties are always written, so OK replaces the paragraphs' sides, width,
// distance and colour. A colour index of -1 is stored as palette colour 0.
QTextBlockFormat BorderDialog::format() const {
    QTextBlockFormat f;
    const int sides = (top_->isChecked() ? BorderTop : 0) | (left_->isChecked() ? BorderLeft : 0) |
                      (bottom_->isChecked() ? BorderBottom : 0) |
                      (right_->isChecked() ? BorderRight : 0);
    f.setProperty(prop::BorderSides, sides);
    f.setProperty(prop::BorderWidth, pointsToTwips(width_->value()));
    f.setProperty(prop::BorderSpace, pointsToTwips(space_->value()));
    f.setProperty(prop::BorderColor, paletteColor(std::max(0, color_->paletteIndex())));
    if (shaded_->isChecked())
        f.setBackground(paletteColor(std::max(0, shading_->paletteIndex())));
    else
        f.setBackground(Qt::NoBrush);
    return f;
}

void BorderDialog::accept() {
    QTextBlockFormat f = format();
    if (!shaded_->isChecked()) {
        // Merging cannot take a property away: clear the shading of each paragraph.
        QTextCursor c = editor_.textCursor();
        // The edit block makes the merge and the clearing a single undo step.
        c.beginEditBlock();
        editor_.mergeBlockFormat(f);
        // Walks from the block holding the selection start, one block at a time. It stops at the
        // last block, or once a block begins after the selection end. A block that begins exactly
        // at the end is still cleared.
        QTextCursor each = c;
        const int end = c.selectionEnd();
        each.setPosition(c.selectionStart());
        for (;;) {
            QTextBlockFormat bf = each.blockFormat();
            bf.clearBackground();
            each.setBlockFormat(bf);
            if (!each.movePosition(QTextCursor::NextBlock) || each.position() > end)
                break;
        }
        c.endEditBlock();
    } else {
        // With shading on, the merged background brush replaces the old one, so no extra pass is
        // needed.
        editor_.mergeBlockFormat(f);
    }
    QDialog::accept();
}

} // namespace rich
