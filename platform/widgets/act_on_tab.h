#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <functional>

namespace wid {

// An edit whose text is acted on a moment after typing stops: Tab pressed within that moment
// acts at once, before the focus moves, so a field the action enables can take the focus.
inline void actOnTab(QLineEdit* edit, QTimer* timer, std::function<void()> act) {
    class Filter : public QObject {
    public:
        Filter(QObject* parent, QTimer* timer, std::function<void()> act)
            : QObject(parent), timer_(timer), act_(std::move(act)) {}

        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab && timer_->isActive()) {
                timer_->stop();
                act_();
            }
            return false;
        }

    private:
        QTimer* timer_;
        std::function<void()> act_;
    };
    edit->installEventFilter(new Filter(edit, timer, std::move(act)));
}

} // namespace wid
