#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QTest>

// Replaces the text of an edit as a user does: select it all, delete it, type the new one.
inline void typeOver(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// What a user may type into a number's lookup box that can be no number of it.
inline QStringList notANumber() {
    return {QStringLiteral("x"), QStringLiteral("3'; DROP %\""), QStringLiteral("9999999999")};
}
