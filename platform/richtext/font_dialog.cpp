/*
 * Builds a dialog whose controls start from the editor's current character format and, on OK,
 * merges their values back into the editor. The constructor reads that format once and falls back
 * to the document's default font when the format has no family or size. format() builds a complete
 * format from the controls, and accept() hands it to mergeCurrentCharFormat before closing.
 */
#include "platform/richtext/font_dialog.h"

#include "platform/richtext/color_table.h"
#include "platform/richtext/dialog_support.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/palette_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>

namespace rich {

FontDialog::FontDialog(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
    setObjectName("FontDialog");
    setWindowTitle(tr("Font"));
    const QTextCharFormat f = editor.currentCharFormat();
    const QFont fallback = editor.document().textDocument()->defaultFont();
    family_ = new QFontComboBox(this);
    family_->setObjectName("cbFontName");
    const QStringList families = f.fontFamilies().toStringList();
    // When the format names several families, only the first is shown.
    const QString familyName = families.isEmpty() ? fallback.family() : families.first();
    family_->setCurrentFont(QFont(familyName));
    // The list picks the font drawn in place of one not installed; the letter keeps its own
    // font unless the user chooses another.
    family_->setEditText(familyName);
    size_ = new QDoubleSpinBox(this);
    size_->setObjectName("edFontSize");
    // QDoubleSpinBox clamps setValue to this range, so a 4-point or 96-point selection shows 6 or
    // 72, and OK then applies that clamped size.
    size_->setRange(6, 72);
    size_->setDecimals(1);
    size_->setValue(f.fontPointSize() > 0 ? f.fontPointSize() : fallback.pointSizeF());
    color_ = new PaletteBox(this);
    color_->setObjectName("cbFontColor");
    const QBrush fg = f.foreground();
    // A format with no foreground brush shows palette entry 0.
    color_->setPaletteIndex(fg.style() == Qt::NoBrush ? 0 : paletteIndex(fg.color()));
    auto box = [this](const char* name, const QString& text, bool on) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(name);
        b->setChecked(on);
        return b;
    };
    // DemiBold (600) and heavier count as bold, and format() writes only Bold (700) or Normal
    // (400), so OK turns a 600 weight into 700.
    bold_ = box("cbBold", tr("Bold"), f.fontWeight() >= QFont::DemiBold);
    italic_ = box("cbItalic", tr("Italic"), f.fontItalic());
    underline_ = box("cbUnderline", tr("Underline"), f.fontUnderline());
    strikeOut_ = box("cbStrikeOut", tr("Strike out"), f.fontStrikeOut());
    superscript_ = box("cbSuperscript", tr("Superscript"),
                       f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    subscript_ = box("cbSubscript", tr("Subscript"),
                     f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    // Checking superscript or subscript unchecks the other. Unchecking leaves the other alone, so
    // both may be off but never both on.
    connect(superscript_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            subscript_->setChecked(false);
    });
    connect(subscript_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            superscript_->setChecked(false);
    });

    auto* form = new QFormLayout;
    form->addRow(tr("Font:"), family_);
    form->addRow(tr("Size:"), size_);
    form->addRow(tr("Colour:"), color_);
    auto* effects = new QGridLayout;
    effects->addWidget(bold_, 0, 0);
    effects->addWidget(italic_, 0, 1);
    effects->addWidget(underline_, 1, 0);
    effects->addWidget(strikeOut_, 1, 1);
    effects->addWidget(superscript_, 2, 0);
    effects->addWidget(subscript_, 2, 1);
    form->addRow(effects);
    finishFormDialog(this, form);
}

QTextCharFormat FontDialog::format() const {
    QTextCharFormat f;
    const QString family = family_->currentText().trimmed();
    // Every attribute is set, so merging gives the whole selection one font, size and colour; text
    // of 10 and 14 points becomes a single size. An empty or blank name falls back to the family
    // that the combo box resolved.
    f.setFontFamilies({family.isEmpty() ? family_->currentFont().family() : family});
    f.setFontPointSize(size_->value());
    // A negative palette index is read as entry 0.
    f.setForeground(paletteColor(std::max(0, color_->paletteIndex())));
    f.setFontWeight(bold_->isChecked() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic_->isChecked());
    f.setFontUnderline(underline_->isChecked());
    f.setFontStrikeOut(strikeOut_->isChecked());
    f.setVerticalAlignment(superscript_->isChecked() ? QTextCharFormat::AlignSuperScript
                           : subscript_->isChecked() ? QTextCharFormat::AlignSubScript
                                                     : QTextCharFormat::AlignNormal);
    return f;
}

void FontDialog::accept() {
    // Merges before QDialog::accept, so the editor already has the format when the accepted signal
    // is emitted.
    editor_.mergeCurrentCharFormat(format());
    QDialog::accept();
}

} // namespace rich
