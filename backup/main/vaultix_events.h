#pragma once

#include "platform/archive/archive_events.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class TfrmVaultix;

// What the backup program's window answers when the archive reports progress or asks.
class VaultixEvents : public zip::ArchiveEvents {
public:
    // A file that cannot be read or written: ask the user, or answer without asking.
    enum class FailurePolicy { Ask, Ignore, Abort };

    explicit VaultixEvents(TfrmVaultix& form, FailurePolicy failures);

    bool fileProgress(const QString& itemName, double percent) override;
    bool overallProgress(double percent) override;
    bool password(const QString& itemName, QString& password) override;
    bool diskFull(int volume) override;
    FailureAction fileFailure(const QString& itemName, const QString& message) override;
    bool volumeRequest(VolumeKind kind, int number, const QString& fileName) override;

private:
    void keepWindowAlive();
    void showItem();

    TfrmVaultix& form_;
    FailurePolicy failures_;
    QString shownItem_;
    QString nextItem_;     // named on the label when the window next handles its events
    QString labelText_;    // what showItem() put on the label last
    bool showing_ = false; // a call of showItem() waits in the event queue
    QObject queue_;        // drops that call when these events go first
    QElapsedTimer sinceEvents_;
};
