#pragma once

#include <QLineEdit>

namespace wid {

// Text typed into the edit turns upper case as it comes; the cursor stays where it was.
inline void typeUpperCase(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}

} // namespace wid
