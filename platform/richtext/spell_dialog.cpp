/*
 * Steps through the editor's document one misspelt word at a time, in document order from pos_.
 * Each button changes the document or the checker and then calls next(). next() searches again
 * from pos_, selects the next word in the editor, and fills the label, the suggestions and the
 * change-to box. When nothing is left, it marks the check complete and accepts the dialog. The
 * constructor calls next() itself, so the first word is already selected when the dialog is shown.
 */
#include "platform/richtext/spell_dialog.h"

#include "platform/richtext/editor.h"
#include "platform/richtext/spell_checker.h"
#include "platform/richtext/text_properties.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>

namespace rich {

SpellDialog::SpellDialog(Editor& editor, SpellChecker& checker, QWidget* parent)
    : QDialog(parent), editor_(editor), checker_(checker) {
    setObjectName("SpellDialog");
    setWindowTitle(tr("Spelling"));
    wordLabel_ = new QLabel(this);
    wordLabel_->setObjectName("lblNotInDictionary");
    changeTo_ = new QLineEdit(this);
    changeTo_->setObjectName("edChangeTo");
    suggestions_ = new QListWidget(this);
    suggestions_->setObjectName("lbSuggestions");
    // Picking a suggestion copies it into the change-to box, which is the text change() and
    // changeAll() use.
    connect(suggestions_, &QListWidget::currentTextChanged, changeTo_, &QLineEdit::setText);
    auto* form = new QFormLayout;
    form->addRow(tr("Not in dictionary:"), wordLabel_);
    form->addRow(tr("Change to:"), changeTo_);
    form->addRow(tr("Suggestions:"), suggestions_);
    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    auto button = [&](const char* name, const QString& text, void (SpellDialog::*slot)()) {
        QPushButton* b = buttons->addButton(text, QDialogButtonBox::ActionRole);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button("btnIgnore", tr("&Ignore"), &SpellDialog::ignore);
    button("btnIgnoreAll", tr("I&gnore All"), &SpellDialog::ignoreAll);
    button("btnChange", tr("&Change"), &SpellDialog::change);
    button("btnChangeAll", tr("Change A&ll"), &SpellDialog::changeAll);
    button("btnAdd", tr("&Add"), &SpellDialog::add);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("btnClose");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    next();
}

bool SpellDialog::next() {
    QTextDocument* text = editor_.document().textDocument();
    // The block holding pos_ is scanned from its start, so matches that begin before pos_ are
    // skipped below.
    for (QTextBlock b = text->findBlock(pos_); b.isValid(); b = b.next()) {
        auto it = SpellHighlighter::wordPattern().globalMatch(b.text());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int start = b.position() + int(m.capturedStart());
            if (start < pos_)
                continue;
            QTextCursor probe(text);
            // A cursor's character format is that of the character before it, so start + 1 reads
            // the word's first letter; words inside a merge field are passed over, as the
            // highlighter does.
            probe.setPosition(start + 1);
            if (probe.charFormat().hasProperty(prop::FieldName) || checker_.isCorrect(m.captured()))
                continue;
            word_ = m.captured();
            // pos_ stays at the word's start: the button pressed decides whether the next search
            // moves past it (ignore, change) or finds it again unless the checker now accepts it.
            pos_ = start;
            QTextCursor select(text);
            select.setPosition(start);
            select.setPosition(start + int(m.capturedLength()), QTextCursor::KeepAnchor);
            editor_.setTextCursor(select);
            wordLabel_->setText(word_);
            suggestions_->clear();
            suggestions_->addItems(checker_.suggestions(word_));
            // Without suggestions the box holds the word itself, so Change puts back the same
            // text.
            changeTo_->setText(suggestions_->count() ? suggestions_->item(0)->text() : word_);
            return true;
        }
    }
    word_.clear();
    complete_ = true;
    wordLabel_->setText(tr("Spell Check Complete"));
    accept();
    return false;
}

void SpellDialog::ignore() {
    // Moving past the word keeps this occurrence from being found again: a 5-letter word at 40
    // makes the search start at 45.
    pos_ += int(word_.size());
    next();
}

void SpellDialog::ignoreAll() {
    // pos_ is not moved: the checker now accepts the word, so this occurrence and every later one
    // are skipped.
    checker_.ignoreWord(word_);
    next();
}

void SpellDialog::change() {
    if (complete_)
        return;
    const QString with = changeTo_->text();
    // next() left the word selected in the editor, and the replacement goes in there; pos_ then
    // moves past it so the replacement itself is not checked.
    editor_.insertText(with);
    pos_ += int(with.size());
    next();
}

void SpellDialog::changeAll() {
    if (complete_)
        return;
    // Only case-sensitive whole-word matches are replaced; pos_ stays put, so the search resumes
    // where the replaced word was.
    editor_.replaceAll(word_, changeTo_->text(),
                       QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    next();
}

void SpellDialog::add() {
    // pos_ stays put; the added word now counts as correct, so next() passes over it.
    checker_.addWord(word_);
    next();
}

} // namespace rich
