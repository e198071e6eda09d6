#pragma once

#include <QString>

// The two files that tell other programs a data folder is being backed up or restored:
// "_LpLock.lok", held open with an exclusive lock while the program runs, and "_LpLockM.lok",
// holding the sentence for the user. Both go when the object does.
class BackupLockFiles {
public:
    static constexpr const char* MainName = "_LpLock.lok";
    static constexpr const char* MessageName = "_LpLockM.lok";
    static constexpr const char* Message = "Backup in progress.  Please select another practice.";

    // Whether an archive item (with its folders) is one of the two files: a restore leaves
    // them out, since they belong to whoever holds the folder at the time.
    static bool isLockFile(const QString& itemName);

    // Throws sys::Error ("Cannot create file ...") when either file cannot be made, or when
    // another copy of the program holds the main one; then nothing is left behind.
    explicit BackupLockFiles(const QString& folder);
    ~BackupLockFiles();
    BackupLockFiles(const BackupLockFiles&) = delete;
    BackupLockFiles& operator=(const BackupLockFiles&) = delete;

    // Closes the main file and deletes both; later calls do nothing.
    void release();

private:
    QString mainPath_;
    QString messagePath_;
    int fd_ = -1;
    bool messageMade_ = false;
};
