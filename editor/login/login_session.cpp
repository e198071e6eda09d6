/*
 * Keeps the program-wide session: the current access level and user code in globals, and one
 * permission flag per item in a fixed array. LoadPermissions and SetSessionRights fill the flags
 * from the permission table. CheckPermission consults the flags and, when allowed to ask, runs the
 * security warning and an override login through the registered LoginHost. TakeSessionSnapshot and
 * KeepSession bracket a login window so that the earlier user and rights can be put back. Without
 * a host, an override login counts as failed and RestoreSession and KeepSession do nothing.
 */
#include "editor/login/login_session.h"

#include "editor/login/form_sk_user_login.h"
#include "editor/login/frm_sec_warning.h"
#include "library/data/cp_data_module.h"
#include "library/data/cp_table.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <array>

int CurrentAccessLevel = 0;
QString CurrentUserCode;
bool LoginNameFound = false;

namespace {

LoginHost* host_ = nullptr;
// Starts all false, so PermissionFlag reports every item as refused until ResetSession or
// LoadPermissions fills the array.
std::array<bool, PermissionItemCount> flags_{};

void setAll(bool allowed) {
    flags_.fill(allowed);
}

} // namespace

void SetLoginHost(LoginHost* host) {
    host_ = host;
}

LoginHost* GetLoginHost() {
    return host_;
}

void ResetSession() {
    CurrentAccessLevel = 0;
    CurrentUserCode.clear();
    LoginNameFound = false;
    setAll(true);
}

void LoadPermissions(db::Table& permissions) {
    permissions.close();
    setAll(true);
    // One statement reads the table, not a read per row. It runs at every level, so that a
    // table that cannot be read refuses the session its rights; only the levels 1 to 5 have a
    // column of their own.
    const bool leveled = CurrentAccessLevel >= 1 && CurrentAccessLevel <= 5;
    // For level 3 and the table zvper.adt the statement is SELECT [Item Number], [Level 3] FROM
    // [zvper]; completeBaseName drops the extension.
    const QString level = QStringLiteral("Level %1").arg(CurrentAccessLevel);
    db::Query rights(permissions.connection());
    rights.setSqlText(
        QStringLiteral("SELECT [Item Number]%1 FROM [%2]")
            .arg(leveled ? QStringLiteral(", [") + level + QLatin1Char(']') : QString(),
                 QFileInfo(permissions.tableName()).completeBaseName()));
    rights.open();
    // At level 0 or above 5 the query only had to open without error; the flags stay all true.
    if (!leveled)
        return;
    for (rights.first(); !rights.eof(); rights.next()) {
        const qint64 item = rights.fieldByName("Item Number").asInteger();
        // Item numbers outside 0..366 are skipped, and items with no row stay allowed.
        if (item >= 0 && item < PermissionItemCount)
            flags_[std::size_t(item)] = rights.fieldByName(level).asBoolean();
    }
}

void RefusePermissions() {
    setAll(false);
}

bool PermissionFlag(int item) {
    return item >= 0 && item < PermissionItemCount && flags_[std::size_t(item)];
}

bool CheckPermission(int item, bool ask) {
    if (item < 0 || item >= PermissionItemCount)
        return false;
    bool overridden = false;
    for (;;) {
        // Level 0 allows everything whatever the flags say. After an override login the loop reads
        // the flags again, which that login may have changed; an item that is still refused offers
        // the warning again.
        if (CurrentAccessLevel == 0 || flags_[std::size_t(item)]) {
            // Override mode is shown only once an item has actually been granted through an
            // override.
            if (overridden)
                StartOverrideMode();
            return true;
        }
        if (!ask || AskOverride())
            return false;
        overridden = true;
    }
}

bool ShowSecurityWarning(const QString& text) {
    TfrmSecWarning warning(host_ ? host_->SessionWindow() : nullptr);
    warning.labWarning->setText(text);
    warning.exec();
    return warning.OverrideClicked();
}

bool AskOverride() {
    if (!ShowSecurityWarning(
            QStringLiteral("ACCESS DENIED\nSecurity level is insufficient for this operation.")))
        return true;
    return OverrideLogin();
}

bool OverrideLogin() {
    TcpDataModule* data = host_ ? host_->SessionData() : nullptr;
    if (!data)
        return true;
    TformSKUserLogin login(*data);
    login.SetOverrideMode(true);
    login.ShowLogin(host_->SessionEnterMovesFocus(), data->AdsConnection, true);
    // Inverted, so that true means the item stays refused, as AskOverride expects.
    return !login.OverrideSucceeded;
}

QString OverrideStatusText() {
    // A code of "SUPERVISOR01" is cut to "SUPERVISOR" here.
    return QStringLiteral("In override mode (") + CurrentUserCode.left(10) +
           QStringLiteral(").  Click here to exit or press Ctrl+Q.");
}

void StartOverrideMode() {
    if (host_)
        host_->ShowOverrideMode(OverrideStatusText());
}

void RestoreSession() {
    if (!host_ || host_->SessionUserCode().isEmpty() || !host_->SessionData())
        return;
    TcpDataModule& data = *host_->SessionData();
    TformSKUserLogin login(data);
    // Not shown on screen; the host's credentials are typed in and OK is pressed in code.
    login.ShowLogin(host_->SessionEnterMovesFocus(), data.AdsConnection, false);
    login.edUserCode->setText(host_->SessionUserCode());
    login.edPassWord->setText(host_->SessionUserPassword());
    login.btnOKClick();
}

SessionSnapshot TakeSessionSnapshot() {
    SessionSnapshot snapshot;
    if (host_) {
        snapshot.code = host_->SessionUserCode();
        snapshot.password = host_->SessionUserPassword();
        snapshot.level = host_->SessionAccessLevel();
    }
    snapshot.currentLevel = CurrentAccessLevel;
    snapshot.currentCode = CurrentUserCode;
    return snapshot;
}

void SetSessionRights(int level, const QString& code, db::Table& permissions) {
    CurrentAccessLevel = level;
    CurrentUserCode = code.left(10);
    // A table that cannot be read refuses every item instead of leaving the earlier rights in
    // force.
    try {
        LoadPermissions(permissions);
    } catch (const std::exception& error) {
        qWarning() << "No permission table:" << error.what();
        RefusePermissions();
    }
}

bool KeepSession(const SessionSnapshot& before) {
    TcpDataModule* data = host_ ? host_->SessionData() : nullptr;
    if (!data)
        return false;
    // If the host's user or level changed, the host gets the snapshot's user back; a non-empty
    // user is logged in again, and success means a level of 1 or more.
    if (host_->SessionUserCode() != before.code || host_->SessionAccessLevel() != before.level) {
        host_->SetSession(before.code, before.password, before.level);
        if (!before.code.isEmpty()) {
            RestoreSession();
            return CurrentAccessLevel >= 1;
        }
    }
    // Reached when the host's user is unchanged or was empty: only the level, code and rights in
    // force at the snapshot come back.
    TcpTable permissions(&data->AdsConnection);
    permissions.setTableName(QStringLiteral("zvper.adt"));
    SetSessionRights(before.currentLevel, before.currentCode, permissions);
    return true;
}
