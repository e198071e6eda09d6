#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <queue>

// Answers the modal dialogs a test's code opens, in order: each handler gets the next dialog
// that comes up and closes it (clicking a button, setting a field). A dialog that comes up
// with no handler left is rejected, and counted, so that a test never hangs on one.
class DialogAnswerer {
public:
    using Handler = std::function<void(QDialog&)>;

    DialogAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    void then(Handler handler) { handlers_.push(std::move(handler)); }
    int unexpected() const { return unexpected_; }
    int answered() const { return answered_; }
    bool allUsed() const { return handlers_.empty(); }

private:
    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_ || !dialog->isVisible())
            return;
        last_ = dialog;
        if (handlers_.empty()) {
            ++unexpected_;
            dialog->reject();
            return;
        }
        Handler handler = std::move(handlers_.front());
        handlers_.pop();
        ++answered_;
        handler(*dialog);
    }

    QTimer timer_;
    std::queue<Handler> handlers_;
    QPointer<QDialog> last_;
    int unexpected_ = 0;
    int answered_ = 0;
};

// Clicks the dialog's button of that object name.
inline void clickButton(QWidget& dialog, const char* name) {
    auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}
