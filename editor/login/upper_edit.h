#pragma once

#include "platform/widgets/upper_case.h"

#include <QLineEdit>

// An edit of the login windows: upper case as typed, at most maxLength characters, and
// shown as "*" when it holds a secret.
inline QLineEdit* UpperEdit(QWidget* parent, const char* name, int maxLength, bool secret) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    wid::typeUpperCase(edit);
    return edit;
}
