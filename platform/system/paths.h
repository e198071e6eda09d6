#pragma once

#include <QString>

namespace sys {

// Path text from outside (settings, lists, command lines) may use '\' or '/'; inside the program
// paths use '/'.
QString fromOutsidePath(const QString& text);

// Joins a folder and a name with exactly one '/' between them.
QString joinPath(const QString& folder, const QString& name);

// The one lookup of existing files and folders by name: the path as given when it exists, else a
// case-insensitive match component by component (an exact match of a component wins over a
// case-insensitive one). Components that match nothing are kept as given, so the result names
// where a new file would go. The input may use '\' or '/'.
QString resolvePath(const QString& path);
// The entry of folder whose name equals name, exactly or else ignoring case; empty when none.
QString findInFolder(const QString& folder, const QString& name);
bool existsCaseInsensitive(const QString& path);
bool fileExistsCaseInsensitive(const QString& path);
bool folderExistsCaseInsensitive(const QString& path);

// The folder parent/name: an existing one of any case, else a new one spelt as name is spelt.
// Throws sys::Error when it cannot be made.
QString ensureFolder(const QString& parent, const QString& name);

// The folder of the running executable (no trailing separator).
QString programFolder();
// Replaces programFolder() in tests; an empty path restores the real one.
void setProgramFolderForTesting(const QString& folder);

} // namespace sys
