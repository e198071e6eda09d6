#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// Replaces the files of a folder with those of a fresh copy as one step: the copy is made in
// a staging folder beside the target, and only commit() touches the target. When commit()
// fails, the target is put back as it was.
class StagedRestore {
public:
    // Throws sys::Error when no staging folder can be made.
    explicit StagedRestore(const QString& target);
    ~StagedRestore();
    StagedRestore(const StagedRestore&) = delete;
    StagedRestore& operator=(const StagedRestore&) = delete;

    QString stagingFolder() const { return staging_->path(); }

    // Moves the target's files that match removeMasks (in that order, the target folder only)
    // out of the way, then puts the staged files in place, replacing files of the same name
    // (letter case aside); with recurse false only the staged files directly in the staging
    // folder. Throws sys::Error after undoing every change when a file cannot be moved, a
    // folder stands where a file goes (or matches a mask), or a link lies on the way.
    void commit(const QStringList& removeMasks, bool recurse);

private:
    struct Move {
        QString from;
        QString to;
        bool exchanged; // the two swapped places: swapping again undoes it
    };
    void move(const QString& from, const QString& to);
    // Puts the staged file in place of the existing one in one step where the file system can.
    void replace(const QString& staged, const QString& existing);
    void moveAside(const QString& path);
    void rollback();

    QString target_;
    std::unique_ptr<QTemporaryDir> staging_;
    std::unique_ptr<QTemporaryDir> replaced_;
    std::vector<Move> journal_;
    QStringList createdFolders_;
    int asideCount_ = 0;
};
