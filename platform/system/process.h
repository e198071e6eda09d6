#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace sys {

// Runs a program (an absolute path; never through a shell) with an argument vector and waits for
// it, processing the application's pending events every 100 ms and calling whileWaiting then.
// Returns the program's exit code (128 + the signal number when a signal ended it), or -1 at once
// when it cannot be started. hidden is accepted for the callers' sake: a desktop here has no
// show mode to pass on.
int runAndWait(const QString& program, const QStringList& arguments, bool hidden = false,
               const std::function<void()>& whileWaiting = {});

// Splits a whole command line the way the original platform does: blanks and tabs separate
// arguments outside double quotes, a double quote starts or ends quoting and is dropped, "" gives
// an empty argument; a backslash is an ordinary character, also before a quote.
QStringList splitCommandLine(const QString& commandLine);

} // namespace sys
