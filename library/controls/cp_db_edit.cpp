/*
 * A line edit bound to one field of a data set. LoadFromField copies the field's text in while the
 * data set is not inactive. editingFinished writes the text back only while the data set is in
 * edit or insert state. With the phone validation type the length is capped at 13. Keys then
 * become mask operations that rebuild the text and caret through ApplyMaskKey.
 */
#include "library/controls/cp_db_edit.h"

#include "library/controls/digit_mask.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

#include <QKeyEvent>

tcpdbedit::tcpdbedit(QWidget* parent) : CpFocusPosting<QLineEdit>(parent) {
    connect(this, &QLineEdit::editingFinished, this, &tcpdbedit::StoreToField);
}

void tcpdbedit::SetValidationType(TValidateType type) {
    // Setting the same type again does nothing.
    if (type == validationType_)
        return;
    validationType_ = type;
    if (type == TValidateType::vtPhone)
        setMaxLength(13);
}

void tcpdbedit::SetDataField(db::Dataset* dataset, const QString& field) {
    // An empty field name unbinds the edit, so loading and storing then do nothing.
    dataset_ = field.isEmpty() ? nullptr : dataset;
    field_ = field;
    LoadFromField();
}

void tcpdbedit::LoadFromField() {
    if (dataset_ && dataset_->state() != db::Dataset::State::Inactive)
        setText(dataset_->fieldByName(field_).asString());
}

void tcpdbedit::StoreToField() {
    if (!dataset_)
        return;
    const auto state = dataset_->state();
    // Outside edit or insert state the text is not written to the field.
    if (state == db::Dataset::State::Edit || state == db::Dataset::State::Insert)
        dataset_->fieldByName(field_).setAsString(text());
}

void tcpdbedit::keyPressEvent(QKeyEvent* event) {
    if (validationType_ != TValidateType::vtPhone) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Every key is consumed and the text rebuilt from its digits; keys that edit nothing
    // change nothing.
    const QString typed = event->text();
    MaskKey key;
    if (event->key() == Qt::Key_Backspace)
        key = MaskKey::Backspace;
    else if (event->key() == Qt::Key_Delete)
        key = MaskKey::Delete;
    else if (typed.size() == 1 && typed[0].isDigit())
        key = MaskKey::Digit;
    else {
        // Caret movement, tab keys and Ctrl shortcuts keep their normal handling, while other keys
        // such as letters are swallowed.
        const bool movement = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                              event->key() == Qt::Key_Home || event->key() == Qt::Key_End ||
                              event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (movement || (event->modifiers() & Qt::ControlModifier))
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    MaskedEdit edit{text(), cursorPosition()};
    // With no selection the key acts at the caret with a length of 0.
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLength = hasSelectedText() ? int(selectedText().size()) : 0;
    if (ApplyMaskKey(DigitMask::Phone, edit, selStart, selLength, key,
                     key == MaskKey::Digit ? typed[0] : QChar())) {
        setText(edit.text);
        setCursorPosition(edit.caret);
    }
    event->accept();
}

void tcpdbedit::keyReleaseEvent(QKeyEvent* event) {
    // Key releases are not passed on: no key-up event reaches the owner.
    event->accept();
}
