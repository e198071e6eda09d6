#pragma once

#include <QString>

// Whether another process has the file open under an advisory lock (the editor and the
// database engine hold shared locks on the files they have open). Only regular files count;
// a missing file is not in use.
bool IsFileInUse(const QString& path);

// Looks at the file each item of the archive would replace in folder. True when none is in
// use; else false, with the names of those that are (as stored, each followed by LF CR) in
// inUse. Throws zip::Error when the archive cannot be read.
bool FindFilesInUse(const QString& archivePath, const QString& folder, QString& inUse);
