#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

class QSaveFile;

// A practice's files are patient records: the users of the practice share them through the
// group of its folder (setgid folders hand their group down to what is made in them), and
// nobody else may read them.
namespace sys {

inline constexpr mode_t GroupFileMode = 0660;
inline constexpr mode_t GroupFolderMode = 02770;

// Called first thing in main(): whatever the user's umask, what the process makes from then on
// (files through Qt, SQLite, logs, settings) leaves others out and lets the group read and write.
void keepFilesInGroup();

// mkdir -p whose new folders get GroupFolderMode. False when path is no folder afterwards.
bool makeGroupFolders(const QString& path);

// Opens path with flags, making it with GroupFileMode first when it is missing (whatever the
// umask); -1 with errno set when it cannot be opened.
int openGroupFile(const QString& path, int flags);

// Makes path an empty file with GroupFileMode; false when it exists or cannot be made.
bool createGroupFile(const QString& path);

// chmod that keeps the setgid bit the folder has (set up for the practice or handed down by its
// parent): modes from elsewhere, such as an archive's, would drop it.
void setFolderMode(const QByteArray& nativePath, mode_t mode);

// Opens file for writing; a new file gets GroupFileMode, one it replaces keeps its own mode.
bool openGroupSaveFile(QSaveFile& file);

// Gives a file just made GroupFileMode; a file system without modes keeps what it has.
void setGroupFileMode(int fd);

} // namespace sys
