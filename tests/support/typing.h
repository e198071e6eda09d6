#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTest>

// Types a text key by key. A character without a key of its own (a letter outside ASCII, an
// emoji, a control character) comes as one key event carrying it, as from an input method.
inline void typeText(QWidget* widget, const QString& text) {
    const QPointer<QWidget> alive(widget); // a key may close its window
    for (qsizetype i = 0; i < text.size() && alive; ++i) {
        const QChar c = text[i];
        if (c.unicode() > 32 && c.unicode() < 127) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, c == u' ' ? Qt::Key_Space : Qt::Key_unknown,
                            text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// Replaces the text of an edit as a user does: select it all, delete it, type the new one.
inline void typeOver(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

// What a user may type into a number's lookup box that can be no number of it.
inline QStringList notANumber() {
    return {QStringLiteral("x"), QStringLiteral("3'; DROP %\""), QStringLiteral("9999999999")};
}

// Waits until the window takes the keys, as a user does before typing into it. QTest's
// qWaitForWindowActive answers at once for a dialog whose parent window is active (Qt counts
// the dialog active with its parent), while the keys still go to the parent until the dialog's
// activation has come.
inline bool waitUntilActive(QWidget* window, int timeout = 5000) {
    const QPointer<QWidget> alive(window);
    return QTest::qWaitFor([&] { return alive && QApplication::activeWindow() == alive->window(); },
                           timeout);
}
