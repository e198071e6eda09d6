/*
 * Connects the supplied tool bar buttons and combo boxes to whichever Editor is attached, one at a
 * time. A click or combo choice runs an editor operation and then calls refresh, which reads the
 * character format and block format at the cursor and pushes them back into the controls. Refresh
 * blocks each control's signals while writing it, and the refreshing_ flag makes the combo
 * handlers ignore anything that still arrives during a refresh. attach keeps its editor
 * connections in connections_ so detach can drop exactly those, and the editor's destruction
 * triggers detach.
 */
#include "platform/richtext/tool_panel.h"

#include "platform/richtext/color_table.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/text_properties.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextList>

namespace rich {

// The controls are copied, so the pointers are fixed at construction; wire connects every control
// present here once, for the panel's whole life.
ToolPanel::ToolPanel(const Controls& controls, QObject* parent) : QObject(parent), c_(controls) {
    wire();
}

// A null button is skipped, and a click with no editor attached does nothing. The refresh after
// the action resets a checkable button to what the editor now reports, not to the state the click
// flipped it to.
template <typename F> void ToolPanel::onClick(QAbstractButton* button, F action) {
    if (!button)
        return;
    connect(button, &QAbstractButton::clicked, this, [this, action] {
        if (editor_) {
            action(*editor_);
            refresh();
        }
    });
}

// The item's int data is the palette index; an item without usable int data counts by position, so
// item 3 without data gives index 3.
int ToolPanel::paletteIndexOf(const QComboBox* box, int item) {
    bool ok = false;
    const int index = box->itemData(item).toInt(&ok);
    return ok ? index : item;
}

// Selects the first item whose palette index matches; when none matches, index -1 leaves the box
// with no selection.
void ToolPanel::selectPaletteIndex(QComboBox* box, int index) {
    for (int i = 0; i < box->count(); ++i)
        if (paletteIndexOf(box, i) == index) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
}

void ToolPanel::wire() {
    onClick(c_.bold, [](Editor& e) { e.toggleBold(); });
    onClick(c_.italic, [](Editor& e) { e.toggleItalic(); });
    onClick(c_.underline, [](Editor& e) { e.toggleUnderline(); });
    onClick(c_.superscript, [](Editor& e) { e.toggleSuperscript(); });
    onClick(c_.subscript, [](Editor& e) { e.toggleSubscript(); });
    onClick(c_.strikeOut, [](Editor& e) { e.toggleStrikeOut(); });
    onClick(c_.bullets, [](Editor& e) { e.toggleList(QTextListFormat::ListDisc); });
    onClick(c_.numbers, [](Editor& e) { e.toggleList(QTextListFormat::ListDecimal); });
    onClick(c_.alignLeft, [](Editor& e) { e.setAlignment(Qt::AlignLeft); });
    onClick(c_.alignCenter, [](Editor& e) { e.setAlignment(Qt::AlignHCenter); });
    onClick(c_.alignRight, [](Editor& e) { e.setAlignment(Qt::AlignRight); });
    onClick(c_.alignJustify, [](Editor& e) { e.setAlignment(Qt::AlignJustify); });
    // The percentages here are the same values refresh compares against to check the spacing
    // buttons.
    onClick(c_.singleSpace, [](Editor& e) { e.setLineHeight(100); });
    onClick(c_.oneAndHalfSpace, [](Editor& e) { e.setLineHeight(150); });
    onClick(c_.doubleSpace, [](Editor& e) { e.setLineHeight(200); });
    onClick(c_.zoomIn, [](Editor& e) { e.setZoom(e.zoom() + Editor::zoomStep); });
    onClick(c_.zoomOut, [](Editor& e) { e.setZoom(e.zoom() - Editor::zoomStep); });
    onClick(c_.selectAll, [](Editor& e) { e.selectAll(); });
    onClick(c_.cut, [](Editor& e) { e.cut(); });
    onClick(c_.copy, [](Editor& e) { e.copy(); });
    onClick(c_.paste, [](Editor& e) { e.paste(); });
    if (c_.fontName)
        connect(c_.fontName, &QComboBox::textActivated, this, [this](const QString& family) {
            if (editor_ && !refreshing_ && !family.trimmed().isEmpty())
                editor_->setFontFamily(family.trimmed());
        });
    if (c_.fontSize)
        connect(c_.fontSize, &QComboBox::textActivated, this, [this](const QString& text) {
            bool ok = false;
            const double size = text.trimmed().toDouble(&ok);
            if (editor_ && !refreshing_ && ok)
                editor_->setFontSize(std::clamp<double>(size, minFontSize, maxFontSize));
            refresh();
        });
    if (c_.fontColor)
        connect(c_.fontColor, &QComboBox::activated, this, [this](int item) {
            if (editor_ && !refreshing_ && item >= 0)
                editor_->setTextColor(paletteIndexOf(c_.fontColor, item));
        });
    if (c_.paragraphColor)
        connect(c_.paragraphColor, &QComboBox::activated, this, [this](int item) {
            if (editor_ && !refreshing_ && item >= 0)
                editor_->setParagraphColor(paletteIndexOf(c_.paragraphColor, item));
        });
}

void ToolPanel::attach(Editor* editor) {
    // Attaching the same editor again returns early, so its connections are not added twice.
    if (editor == editor_)
        return;
    // Drops the previous editor's connections before the new ones are stored.
    detach();
    editor_ = editor;
    if (!editor)
        return;
    connections_.append(connect(editor, &Editor::formatChanged, this, &ToolPanel::refresh));
    // Detaching when the editor is destroyed clears connections_ as well; the QPointer alone would
    // only null editor_.
    connections_.append(connect(editor, &QObject::destroyed, this, [this] { detach(); }));
    refresh();
}

// Only the editor connections are dropped; the control connections made by wire stay in place.
void ToolPanel::detach() {
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
    editor_ = nullptr;
}

// Does nothing without an editor. QSignalBlocker keeps each setChecked or setCurrentIndex from
// emitting while the value is written.
void ToolPanel::refresh() {
    if (!editor_)
        return;
    refreshing_ = true;
    const QTextCharFormat f = editor_->currentCharFormat();
    const QTextBlockFormat b = editor_->textCursor().blockFormat();
    auto check = [](QAbstractButton* button, bool on) {
        if (button && button->isCheckable()) {
            const QSignalBlocker quiet(button);
            button->setChecked(on);
        }
    };
    // Any weight from DemiBold up shows as bold.
    check(c_.bold, f.fontWeight() >= QFont::DemiBold);
    check(c_.italic, f.fontItalic());
    check(c_.underline, f.fontUnderline());
    check(c_.strikeOut, f.fontStrikeOut());
    check(c_.superscript, f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    check(c_.subscript, f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    const QTextList* list = editor_->textCursor().currentList();
    check(c_.bullets, list && list->format().style() == QTextListFormat::ListDisc);
    check(c_.numbers, list && list->format().style() == QTextListFormat::ListDecimal);
    const Qt::Alignment align = editor_->alignment();
    // Left is checked whenever none of the center, right or justify bits is set, which includes an
    // alignment of zero.
    check(c_.alignLeft, !(align & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    check(c_.alignCenter, align & Qt::AlignHCenter);
    check(c_.alignRight, align & Qt::AlignRight);
    check(c_.alignJustify, align & Qt::AlignJustify);
    const LineSpacing spacing = lineSpacing(b);
    const bool proportional = spacing.type == QTextBlockFormat::ProportionalHeight;
    // Any spacing that is not proportional counts as single. A proportional value of 149.6 rounds
    // to 150 and checks the one-and-a-half button.
    const int height = proportional ? qRound(spacing.value) : 100;
    check(c_.singleSpace, height == 100);
    check(c_.oneAndHalfSpace, height == 150);
    check(c_.doubleSpace, height == 200);
    if (c_.fontName) {
        const QSignalBlocker quiet(c_.fontName);
        const QStringList families = f.fontFamilies().toStringList();
        // With no family in the format, the document's default font family is shown.
        const QString family = families.isEmpty()
                                   ? editor_->document().textDocument()->defaultFont().family()
                                   : families.first();
        // MatchFixedString compares case-insensitively. A name not in the list is shown only in an
        // editable box; otherwise the old selection stays.
        const int i = c_.fontName->findText(family, Qt::MatchFixedString);
        if (i >= 0)
            c_.fontName->setCurrentIndex(i);
        else if (c_.fontName->isEditable())
            c_.fontName->setEditText(family);
    }
    if (c_.fontSize) {
        const QSignalBlocker quiet(c_.fontSize);
        // A point size of zero or less means the format sets none, so the document default is
        // used. QString::number gives "12" for 12.0 and "10.5" for 10.5, so whole sizes match
        // plain list items.
        const double size = f.fontPointSize() > 0
                                ? f.fontPointSize()
                                : editor_->document().textDocument()->defaultFont().pointSizeF();
        const QString text = QString::number(size);
        const int i = c_.fontSize->findText(text);
        if (i >= 0)
            c_.fontSize->setCurrentIndex(i);
        else if (c_.fontSize->isEditable())
            c_.fontSize->setEditText(text);
    }
    if (c_.fontColor) {
        const QSignalBlocker quiet(c_.fontColor);
        const QBrush fg = f.foreground();
        selectPaletteIndex(c_.fontColor, fg.style() == Qt::NoBrush ? 0 : paletteIndex(fg.color()));
    }
    if (c_.paragraphColor) {
        const QSignalBlocker quiet(c_.paragraphColor);
        const QBrush bg = b.background();
        selectPaletteIndex(c_.paragraphColor,
                           bg.style() == Qt::NoBrush ? 15 : paletteIndex(bg.color()));
    }
    // Cleared only at the end, after every control has been written.
    refreshing_ = false;
}

} // namespace rich
