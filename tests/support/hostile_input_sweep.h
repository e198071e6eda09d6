#pragma once

#include "platform/widgets/guarded_application.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/typing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

// What users type that has ended programs: quotes, wildcards and separators of query and
// filter texts, a long text, lower case, letters outside cp1252, an emoji, control characters,
// numbers out of range, nothing.
inline QStringList hostileStrings() {
    return {QStringLiteral("\"Bob"),
            QStringLiteral("'t Hooft"),
            QStringLiteral("\\"),
            QStringLiteral("%"),
            QStringLiteral("*"),
            QStringLiteral(";"),
            QString(300, u'W'),
            QStringLiteral("lower case"),
            QStringLiteral(u"\u0141\u00f3d\u017a \u03a9 \u0416"), // Łódź Ω Ж
            QString::fromUtf8("\xF0\x9F\x98\x80"),                // an emoji
            QStringLiteral("\x01\x07\x1b\x7f"),
            QStringLiteral("-1"),
            QStringLiteral("99999999999"),
            QString()};
}

// Walks windows as a hostile user: into every editable field it types each hostile string,
// then presses Enter, Tab, F2, F5, F6 and Escape. A window that closes meanwhile is shown again.
// A dialog that comes up modally on the way is walked the same way (each kind once, two levels
// deep at most) and then closed; so are windows that an action opens without blocking. Message
// boxes are answered with Cancel, No or OK. What the programs' event guard catches is kept.
class HostileInputSweep {
public:
    HostileInputSweep() {
        wid::GuardedApplication::setObserver([this](const QString& text) { caught << text; });
        previousHandler_ = wid::setMessageHandler([](const wid::MessageRecord& m) {
            for (auto button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
                if (m.buttons.testFlag(button))
                    return button;
            return QMessageBox::Ok;
        });
        arm();
    }
    ~HostileInputSweep() {
        stopped_ = true;
        wid::GuardedApplication::setObserver({});
        wid::setMessageHandler(previousHandler_);
    }
    HostileInputSweep(const HostileInputSweep&) = delete;
    HostileInputSweep& operator=(const HostileInputSweep&) = delete;

    // Walks the window (shown first) under that name, then what it left open.
    void walk(QWidget* window, const QString& name) {
        const QList<QWidget*> before = visibleWindows();
        walkOne(window, name);
        closeNewWindows(before, window);
    }

    // Runs an action of a window (a menu entry) and walks the windows it opens.
    template <typename Action> void run(Action action) {
        const QList<QWidget*> before = visibleWindows();
        action();
        closeNewWindows(before, nullptr);
    }

    // A dialog that runs modally through a hook of its own (not a nested loop of ours).
    void walkModal(QDialog& dialog) {
        if (depth_ < 2 && !walked.contains(kindOf(&dialog)))
            walkOne(&dialog, kindOf(&dialog));
    }

    QStringList walked; // the kinds of window walked, in order
    QStringList caught; // texts the event guard caught
    int keys = 0;       // key events sent

private:
    static QString kindOf(const QWidget* window) {
        return window->objectName().isEmpty()
                   ? QString::fromLatin1(window->metaObject()->className())
                   : window->objectName();
    }

    static bool editable(QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(w))
            return !text->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            return !plain->isReadOnly();
        if (qobject_cast<QAbstractSpinBox*>(w))
            return false; // typed through its line edit
        return w->testAttribute(Qt::WA_InputMethodEnabled) && w->focusPolicy() != Qt::NoFocus;
    }

    // Last made first: a field that others depend on (a chart before its case) comes after
    // them, so they are walked while it still enables them.
    static QList<QPointer<QWidget>> fields(QWidget* window) {
        QList<QPointer<QWidget>> out;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() && editable(w))
                out.prepend(w);
        return out;
    }

    // The wait runs events, and a window closed for good (deleted on close) goes meanwhile:
    // it is watched, never waited on by a bare pointer.
    static void show(const QPointer<QWidget>& window) {
        if (!window)
            return;
        if (!window->isVisible())
            window->show();
        window->activateWindow();
        (void)QTest::qWaitFor([&] { return !window || window->isActiveWindow(); }, 100);
    }

    void key(QWidget* target, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ++keys;
        QTest::keyClick(target, Qt::Key(k), modifiers);
    }

    void type(QWidget* field, const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            keys += int(text.size()) + 1;
            typeOver(line, text);
            return;
        }
        key(field, Qt::Key_End, Qt::ControlModifier);
        keys += int(text.size());
        typeText(field, text);
    }

    void walkOne(QWidget* window, const QString& name) {
        if (walked.contains(name))
            return;
        walked << name;
        ++depth_;
        inWalk_.insert(window);
        const QPointer<QWidget> alive(window);
        show(alive);
        const QList<QPointer<QWidget>> all = alive ? fields(window) : QList<QPointer<QWidget>>();
        for (const QPointer<QWidget>& field : all) {
            for (const QString& text : hostileStrings()) {
                show(alive);
                if (!alive || !field || !field->isVisible() || !field->isEnabled())
                    break;
                field->setFocus();
                type(field, text);
                for (int k : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_F2, Qt::Key_F5, Qt::Key_F6,
                              Qt::Key_Escape}) {
                    QWidget* focus = QApplication::focusWidget();
                    QWidget* target = focus && focus->isVisible() ? focus : field.data();
                    if (!target)
                        break;
                    key(target, k);
                }
                closePopups();
            }
        }
        inWalk_.remove(window);
        --depth_;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QList<QWidget*> visibleWindows() {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                out << w;
        return out;
    }

    static void closePopups() {
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
    }

    // Windows shown since `before` (but `except`): walked, then closed.
    void closeNewWindows(const QList<QWidget*>& before, QWidget* except) {
        for (int round = 0; round < 3; ++round) {
            QList<QPointer<QWidget>> added;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != except && !before.contains(w) && w->isVisible() &&
                    w->windowType() != Qt::Popup && !w->inherits("QMenu"))
                    added << w;
            if (added.isEmpty())
                return;
            for (const QPointer<QWidget>& w : added) {
                if (w && w->isVisible() && depth_ < 2)
                    walkOne(w, kindOf(w));
                if (w)
                    w->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A chain of single-shot timers (a timer does not fire inside its own handler, and a
    // walk runs nested loops) that walks and closes the modal dialogs coming up.
    void arm() {
        if (!stopped_)
            QTimer::singleShot(5, &anchor_, [this] {
                arm();
                poll();
            });
    }

    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || inWalk_.contains(dialog))
            return;
        QPointer<QDialog> alive(dialog);
        const QString kind = kindOf(dialog);
        if (depth_ < 2 && !kind.startsWith(u'Q'))
            walkOne(dialog, kind);
        if (alive && alive->isVisible())
            alive->reject();
    }

    QObject anchor_;
    bool stopped_ = false;
    int depth_ = 0;
    QSet<QWidget*> inWalk_;
    wid::MessageHandler previousHandler_;
};
