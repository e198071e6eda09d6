/*
 * Starts an external program by absolute path and waits for it while keeping the caller's event
 * loop running, and splits command-line text into an argument list. runAndWait waits in 100 ms
 * slices so that the callback and queued events run between them. splitCommandLine makes one pass
 * over the characters and tracks two flags.
 */
#include "platform/system/process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace sys {

int runAndWait(const QString& program, const QStringList& arguments, bool hidden,
               const std::function<void()>& whileWaiting) {
    Q_UNUSED(hidden);
    // Only an absolute path: a bare name would be looked up along PATH.
    if (!QFileInfo(program).isAbsolute())
        return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Output and input are shared with this process, so nothing has to be drained from the child's
    // pipes while it runs.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    // Each slice that ends unfinished runs the callback and pending events; the NotRunning check
    // leaves the loop once the process has stopped, even though waitForFinished reported false.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (whileWaiting)
            whileWaiting();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return 128 + process.exitCode();
    return process.exitCode();
}

QStringList splitCommandLine(const QString& commandLine) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    // Trace of `a "b c" ""`: this gives a, b c and an empty argument, because each quote sets
    // inArgument, so "" still counts at the end.
    for (const QChar c : commandLine) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace sys
