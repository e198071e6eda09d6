#pragma once

#include <QStringList>

// The backup program from its command line (arguments without the program's name) to its
// end; returns the exit code. Needs the QApplication.
int RunVaultix(const QStringList& arguments);
