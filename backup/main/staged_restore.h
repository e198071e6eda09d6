#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Replaces the files of a folder with those of a fresh copy as one step that survives being
// killed. The copy is made in a staging folder beside the target (".vaultix-staging-" and six
// letters, never inside the target); commit() writes a journal of every move and syncs it
// before the first one, so that Recover() at the next start puts the target wholly in its new
// state, or, when that cannot be done, wholly back in its old one.
class StagedRestore {
public:
    static constexpr const char* StagingPrefix = ".vaultix-staging-";

    // Throws sys::Error when no staging folder can be made beside target.
    explicit StagedRestore(const QString& target);
    // Removes the staging folder with the originals that commit() replaced.
    ~StagedRestore();
    StagedRestore(const StagedRestore&) = delete;
    StagedRestore& operator=(const StagedRestore&) = delete;

    // Where the new files go before commit().
    QString stagingFolder() const;

    // Moves the target's files that match removeMasks (the target folder only) aside, then
    // puts the staged files in place; with recurse false only those directly in the staging
    // folder. Names are case-sensitive: each staged file keeps its own name; an existing file
    // that differs from it in letter case only is replaced when no other staged name matches
    // it. Throws sys::Error after undoing every change when a file cannot be moved or a folder
    // stands where a file goes (or matches a mask).
    void commit(const QStringList& removeMasks, bool recurse);

    // Finishes the commits that were interrupted beside target and removes every staging
    // folder there that no running program holds. Throws sys::Error when an interrupted
    // commit can be neither finished nor undone; its staging folder then stays.
    static void Recover(const QString& target);

    // For tests: called after the journal is synced (0) and after each move (1, 2, ...).
    static void setStepHook(std::function<void(int)> hook);

    // A step of a commit: a rename, or, with the inode of the staged file from, a swap of it
    // with the file it replaces.
    struct Move {
        QByteArray from;
        QByteArray to;
        quint64 inode = 0;
    };

private:
    void plan(const QStringList& removeMasks, bool recurse);
    void planFolder(const QByteArray& staged, const QByteArray& target, bool recurse);
    void moveAside(const QByteArray& path);
    void writeJournal();

    QByteArray target_;
    QByteArray staging_;
    int lock_ = -1;
    std::vector<Move> moves_;                                  // the journal's
    std::vector<std::pair<QByteArray, unsigned>> folderModes_; // of folders that stay
    int asideCount_ = 0;
    bool exchange_ = false; // files are swapped in one step
};
