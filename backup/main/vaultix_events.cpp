/*
 * Passes the archive's events on to the form. Progress sets the two meters and the status label,
 * and returns the form's cancel request. The item name is fitted to the label by a queued call, so
 * only the newest name is measured, and pending window events are handled at most every 20 ms.
 * Failures, a full volume and volume requests are answered by the failure policy or by dialogs.
 * When Unattended, the progress handlers skip the label and meters, and volumeRequest asks
 * nothing.
 */
#include "backup/main/vaultix_events.h"

#include "backup/main/fit_text.h"
#include "backup/main/modal.h"
#include "backup/main/vaultix_form.h"
#include "library/controls/cp_meter.h"
#include "platform/widgets/message_dlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <cmath>

namespace {
// Halves go to the even neighbour.
int roundPercent(double percent) {
    // Uses the current floating-point rounding mode, which is round-to-nearest by default: 2.5
    // gives 2, 3.5 gives 4.
    return static_cast<int>(std::nearbyint(percent));
}
} // namespace

VaultixEvents::VaultixEvents(TfrmVaultix& form, FailurePolicy failures)
    : form_(form), failures_(failures) {
    // Starting the timer here means the first progress call within 20 ms of construction handles
    // no events.
    sinceEvents_.start();
}

// Fitting a name into the label measures it: of thousands of small files a second only the
// last name before the window is painted is fitted. A status the window put on the label since
// (the next step's) stays.
void VaultixEvents::showItem() {
    // Cleared first, so that the next change of name can queue another call.
    showing_ = false;
    // labelText_ is null until the first fit, so any label text is accepted then; later, a text
    // other than the one last fitted means the window set a status.
    if (nextItem_ == shownItem_ || (!labelText_.isNull() && form_.labStatus->text() != labelText_))
        return;
    shownItem_ = nextItem_;
    FitTextToControl(&form_, form_.labStatus, shownItem_, FitStatusText(form_.ModeText));
    // Kept so that a later call can tell whether something else has replaced the fitted text.
    labelText_ = form_.labStatus->text();
}

// Pending window messages are handled often enough to keep the window painted, not on every
// block of every small file.
void VaultixEvents::keepWindowAlive() {
    if (sinceEvents_.elapsed() < 20)
        return;
    QCoreApplication::processEvents();
    sinceEvents_.restart();
}

bool VaultixEvents::fileProgress(const QString& itemName, double percent) {
    if (form_.Unattended) // nobody sees the window: no text to fit, no meter to draw
        return form_.CancelRequested;
    if (itemName != nextItem_) {
        nextItem_ = itemName;
        // showing_ allows at most one queued call at a time; it shows whatever nextItem_ holds
        // when it runs.
        if (!showing_ && nextItem_ != shownItem_) {
            showing_ = true;
            QMetaObject::invokeMethod(
                &queue_, [this] { showItem(); }, Qt::QueuedConnection);
        }
    }
    // The meter is set on every call, whether or not the name changed.
    form_.meterOneFile->SetValue(roundPercent(percent));
    keepWindowAlive();
    return form_.CancelRequested;
}

bool VaultixEvents::overallProgress(double percent) {
    if (form_.Unattended)
        return form_.CancelRequested;
    form_.meterAllFiles->SetValue(roundPercent(percent));
    keepWindowAlive();
    return form_.CancelRequested;
}

bool VaultixEvents::password(const QString&, QString& password) {
    // Every request gets the form's stored password; the item name is ignored.
    password = form_.StoredPassword;
    return true;
}

bool VaultixEvents::diskFull(int) {
    // Shows a pending name now, so the label names the item while the dialog is open.
    showItem();
    if (!form_.Unattended)
        wid::messageDlg(QStringLiteral("The volume is full."), wid::MsgType::Error, QMessageBox::Ok,
                        &form_);
    return true;
}

zip::ArchiveEvents::FailureAction VaultixEvents::fileFailure(const QString&,
                                                             const QString& message) {
    showItem();
    if (failures_ == FailurePolicy::Ignore)
        return FailureAction::Ignore;
    if (failures_ == FailurePolicy::Abort)
        return FailureAction::Abort;
    QString reason = message;
    // Trailing periods are dropped because the text adds its own: "Disk error." is shown as "Disk
    // error.".
    while (reason.endsWith(u'.'))
        reason.chop(1);
    const auto answer = wid::messageDlg(
        QStringLiteral("An error occured, \"%1.\" Do you wish to retry, ignore or abort?")
            .arg(reason),
        wid::MsgType::Warning, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
        &form_);
    if (answer == QMessageBox::Retry)
        return FailureAction::Retry;
    if (answer == QMessageBox::Ignore)
        return FailureAction::Ignore;
    // Any other answer, such as closing the dialog, aborts.
    return FailureAction::Abort;
}

bool VaultixEvents::volumeRequest(VolumeKind kind, int number, const QString& fileName) {
    if (form_.Unattended)
        return true;
    showItem();
    QString text;
    switch (kind) {
    case VolumeKind::Blank:
        text =
            QStringLiteral("Please insert disk for volume #%1 of the set or press ok.").arg(number);
        break;
    case VolumeKind::First:
        text = QStringLiteral("Please insert the first disk containing volume %1 of the set or "
                              "press ok.")
                   .arg(fileName);
        break;
    case VolumeKind::Middle:
        text = QStringLiteral("Please insert disk #%1 containing volume %2 of the set or press ok.")
                   .arg(number)
                   .arg(fileName);
        break;
    case VolumeKind::Last:
        text = QStringLiteral("Please insert the last disk containing volume %1 of the set or "
                              "press ok.")
                   .arg(fileName);
        break;
    }
    // True unless Ok was pressed.
    return wid::messageDlg(text, wid::MsgType::Confirmation, QMessageBox::Ok | QMessageBox::Cancel,
                           &form_) != QMessageBox::Ok;
}
