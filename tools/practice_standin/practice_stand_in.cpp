#include "tools/practice_standin/practice_stand_in.h"

#include "platform/system/process.h"
#include "platform/system/window_messages.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <stdexcept>

namespace tools {

namespace {

const QString kMainForm = QStringLiteral("TMainForm");

// Returns the value after the option at i and moves i onto it, so parse's loop skips it; an option
// given last on the line throws.
QString next(const QStringList& arguments, qsizetype& i) {
    if (i + 1 >= arguments.size())
        throw std::invalid_argument(arguments[i].toStdString() + " needs a value");
    return arguments[++i];
}

// Accepts only a whole number of zero or more: "-1" or "5s" throws.
int number(const QString& option, const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw std::invalid_argument(option.toStdString() + " needs a number, not " +
                                    text.toStdString());
    return value;
}

} // namespace

QString PracticeStandIn::usage() {
    return QStringLiteral(
        "PracticeStandIn [--answer idle|busy] [--serve-seconds N] [--refresh TABLE]...\n"
        "                [--ask CLASS [--ask-msecs N]] [--wait] [--start-editor PATH ARGS...]\n");
}

PracticeStandIn::Options PracticeStandIn::parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == "--answer") {
            const QString answer = next(arguments, i);
            if (answer != "idle" && answer != "busy")
                throw std::invalid_argument("--answer is idle or busy");
            options.idle = answer == "idle";
        } else if (option == "--serve-seconds") {
            options.serveSeconds = number(option, next(arguments, i));
        } else if (option == "--refresh") {
            options.refreshTables.append(next(arguments, i));
        } else if (option == "--ask") {
            options.askClass = next(arguments, i);
        } else if (option == "--ask-msecs") {
            options.askMsecs = number(option, next(arguments, i));
        } else if (option == "--wait") {
            options.waitForEditor = true;
        } else if (option == "--start-editor") {
            options.editor = next(arguments, i);
            if (!QDir::isAbsolutePath(options.editor))
                throw std::invalid_argument("--start-editor needs an absolute path");
            // Everything after the path goes to the editor, even texts that look like options, so
            // --start-editor must be the last option; the break ends parsing.
            options.editorArguments = arguments.mid(i + 1); // taken as they are
            break;
        } else {
            throw std::invalid_argument("unknown option " + option.toStdString());
        }
    }
    return options;
}

PracticeStandIn::PracticeStandIn(Options options, Report report)
    : options_(std::move(options)), report_(std::move(report)) {}

PracticeStandIn::~PracticeStandIn() = default;

int PracticeStandIn::run() {
    // The endpoint is made only when serving, asking or waiting for the editor. ask and handle
    // send its handle as the reply address, so both need it to exist.
    if (options_.serveSeconds > 0 || !options_.askClass.isEmpty() || options_.waitForEditor) {
        mainForm_ = std::make_unique<sys::Endpoint>(kMainForm);
        connect(mainForm_.get(), &sys::Endpoint::messageReceived, this, &PracticeStandIn::handle);
        report_(QStringLiteral("ready %1").arg(mainForm_->handle()));
    }
    for (const QString& table : options_.refreshTables) {
        // The sender handle is 0 when there is no endpoint; the number reported is sendToAll's
        // count.
        const int count =
            sys::sendToAll(QString(), sys::WM_COPYDATA, 0, 0, sys::copyDataFromText(table),
                           mainForm_ ? mainForm_->handle() : 0);
        report_(QStringLiteral("refreshed %1 %2").arg(table).arg(count));
    }
    if (!options_.askClass.isEmpty()) {
        if (const int code = ask())
            return code;
    }
    if (!options_.editor.isEmpty()) {
        if (const int code = startEditor())
            return code;
    }
    // Idle queries reach handle only while this loop runs events; the timer ends the loop after
    // serveSeconds.
    if (options_.serveSeconds > 0) {
        QEventLoop loop;
        QTimer::singleShot(options_.serveSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return 0;
}

int PracticeStandIn::startEditor() {
    if (options_.waitForEditor) {
        const int code = sys::runAndWait(options_.editor, options_.editorArguments);
        report_(code < 0 ? QStringLiteral("editor not started")
                         : QStringLiteral("ended %1").arg(code));
        return code < 0 ? 3 : 0;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(options_.editor, options_.editorArguments, QString(), &pid)) {
        report_(QStringLiteral("editor not started"));
        return 3;
    }
    report_(QStringLiteral("started %1").arg(pid));
    return 0;
}

int PracticeStandIn::ask() {
    const auto window = sys::findWindow(options_.askClass);
    if (!window) {
        report_(QStringLiteral("no window"));
        return 4;
    }
    // Cleared so that an answer left from an earlier message does not end the wait at once.
    answer_.reset();
    // wParam carries this endpoint's handle, the address to reply to, as handle uses it when this
    // program is the one asked.
    sys::postMessage(*window, sys::WM_IDLEQUERY, mainForm_->handle(), sys::IDLE_ASK);
    QEventLoop loop;
    QTimer::singleShot(options_.askMsecs, &loop, &QEventLoop::quit);
    // run connected handle to the same signal earlier, and Qt calls slots in connection order, so
    // handle has already stored the answer when this check runs. Any other message leaves the loop
    // waiting for the timer.
    connect(mainForm_.get(), &sys::Endpoint::messageReceived, &loop, [&] {
        if (answer_)
            loop.quit();
    });
    loop.exec();
    if (!answer_) {
        report_(QStringLiteral("no answer"));
        return 5;
    }
    report_(*answer_ == sys::IDLE_ANSWER_IDLE ? QStringLiteral("idle") : QStringLiteral("busy"));
    return 0;
}

// Only WM_IDLEQUERY is handled. Its lParam either asks, and gets the idle or busy answer sent back
// to the window in wParam, or carries an answer that ask is waiting for.
void PracticeStandIn::handle(int number, qint64 wParam, qint64 lParam, const QByteArray&) {
    if (number != sys::WM_IDLEQUERY)
        return;
    if (lParam == sys::IDLE_ASK) {
        const qint64 answer = options_.idle ? sys::IDLE_ANSWER_IDLE : sys::IDLE_ANSWER_BUSY;
        // A failed delivery is reported rather than thrown, so serving goes on.
        const bool sent = sys::postMessage(wParam, sys::WM_IDLEQUERY, mainForm_->handle(), answer);
        report_(QStringLiteral("asked by %1, answered %2%3")
                    .arg(wParam)
                    .arg(options_.idle ? "idle" : "busy")
                    .arg(sent ? "" : " (not delivered)"));
    } else if (lParam == sys::IDLE_ANSWER_IDLE || lParam == sys::IDLE_ANSWER_BUSY) {
        // Kept even when no ask is pending; ask clears it before each query.
        answer_ = lParam;
    }
}

} // namespace tools
