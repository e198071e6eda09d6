#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace wid {

// The application object of both programs. Every event reaches its handler through notify();
// an exception that a handler lets escape ends there: its text is shown in the standard error
// box and the program goes on, so that nothing a user types, clicks or opens ends the process
// and loses the open documents.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Called with the text of every exception the guard catches, before the box is shown
    // (tests use it to tell expected errors from faults). Returns the observer it replaced.
    using Observer = std::function<void(const QString&)>;
    static Observer setObserver(Observer observer);

private:
    void report(const QString& text);

    bool showing_ = false;
};

} // namespace wid
