#pragma once

#include <QString>
#include <QStringList>

// What the backup program's command line asks for: the data folder, the mode and, for the
// unattended modes, where the archive goes and its password.
struct BackupCommandLine {
    enum Operation { Backup = 0, Restore = 1, View = 2 };

    QString dataPath; // absolute, '/' separators, trailing '/'
    QString modeText; // upper case; "VIEW" when none was given
    int operationKind = View;
    bool rootMode = false;   // "RBACKUP" or "RRESTORE"
    bool unattended = false; // "AUTO" or "AUTOIGNORE"
    bool lockFiles = true;   // every mode but "AUTOIGNORE"
    QString destination;     // unattended: argument 3 as given (separators made '/')
    QString password;        // unattended with exactly four arguments: argument 4

    // arguments without the program's own name.
    static BackupCommandLine parse(const QStringList& arguments);
};
