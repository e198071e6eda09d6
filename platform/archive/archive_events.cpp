/*
 * Supplies the default answers: progress never cancels, no password is offered, a full disk or a
 * missing volume cancels, and a failed file aborts.
 */
#include "platform/archive/archive_events.h"

namespace zip {

bool ArchiveEvents::fileProgress(const QString&, double) {
    return false;
}
bool ArchiveEvents::overallProgress(double) {
    return false;
}
bool ArchiveEvents::password(const QString&, QString&) {
    return false;
}
bool ArchiveEvents::diskFull(int) {
    return true;
}
ArchiveEvents::FailureAction ArchiveEvents::fileFailure(const QString&, const QString&) {
    return FailureAction::Abort;
}
bool ArchiveEvents::volumeRequest(VolumeKind, int, const QString&) {
    return true;
}

} // namespace zip
