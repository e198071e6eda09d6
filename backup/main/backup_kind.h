#pragma once

#include <QString>

// What kind of backup an archive is, from the items it holds.
enum BackupKind : int {
    KindInvalid = 0,           // none of the marker items
    KindPractice = 1,          // holds "zvpat.adt" or the server dump of a practice
    KindRoot = 2,              // holds "SharedData.add" or the server dump of the shared data
                               // (decides when both kinds are there)
    KindDocuments = 3,         // holds a "Narrativ" folder
    KindEncrypted = 10,        // added when encrypted and the password opens it
    KindWrongPassword = 20,    // 21 to 23: the archive does not open with the password
    KindPasswordRequired = 30, // encrypted and no password given
};

// The kind code of the archive at path: 0 to 3, 11 to 13, 21 to 23 or 30. The password is
// tested against the marker item of a practice or root backup, and against the smallest
// encrypted file of a documents backup (which counts as encrypted when any of its files is).
// Throws zip::Error for a file that is not a readable archive.
int TestBackupKind(const QString& path, const QString& password);

// The hint of the file list for a code: ": Practice Backup" and so on; empty for the codes of
// encrypted archives.
QString BackupKindHint(int code);
