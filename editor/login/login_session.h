#pragma once

#include <QString>

class QWidget;
class TcpDataModule;

namespace db {
class Table;
} // namespace db

// The user session of the program: who is logged in, at which access level, with which
// permission items, and the override of a supervisor. One per program.

// The window that holds the session (the main window) answers the login through this.
class LoginHost {
public:
    virtual ~LoginHost() = default;
    virtual TcpDataModule* SessionData() = 0;
    virtual QString SessionUserCode() const = 0;
    virtual QString SessionUserPassword() const = 0;
    virtual int SessionAccessLevel() const = 0;
    virtual void SetSession(const QString& code, const QString& password, int level) = 0;
    virtual bool SessionEnterMovesFocus() const = 0;
    // Another user is logging in (called before SetSession): the documents of the session's
    // user close.
    virtual void SessionCloseAllDocuments() = 0;
    // The logged-in refresh (every 120 seconds).
    virtual void SetUserRefresh(bool running) = 0;
    virtual bool AutoLogOffRunning() const = 0;
    // Starts the override blink and shows the text on the override panel.
    virtual void ShowOverrideMode(const QString& text) = 0;
    virtual QWidget* SessionWindow() = 0;
    // A login window came on screen or went.
    virtual void LoginWindowShown(bool) {}
};

void SetLoginHost(LoginHost* host);
LoginHost* GetLoginHost();

// 0: nobody logged in, everything allowed.
extern int CurrentAccessLevel;
// At most 10 characters; shown in the override status text.
extern QString CurrentUserCode;
extern bool LoginNameFound;

constexpr int PermissionItemCount = 367; // items 0 to 366

// All flags allowed, then the rows of the permission table for CurrentAccessLevel; a level
// without rows, or above 5, allows everything. The table's errors reach the caller.
void LoadPermissions(db::Table& permissions);
// Every flag refused (after a failed login).
void RefusePermissions();
bool PermissionFlag(int item);

// The one gate of the permission items. With ask, a refused item offers the security warning
// and its override login; an item outside 0..366 is refused.
bool CheckPermission(int item, bool ask);
// True when "Override" closed the warning.
bool ShowSecurityWarning(const QString& text);
// True when the item stays refused.
bool AskOverride();
// True when the override login did not succeed.
bool OverrideLogin();
void StartOverrideMode();
QString OverrideStatusText();
// Logs the host's user in again without showing anything (ends an override).
void RestoreSession();

// The session as it stands, to come back to after a login window that logged nobody in.
struct SessionSnapshot {
    QString code, password; // the host's user
    int level = 0;
    int currentLevel = 0; // the rights in force (a supervisor's during an override)
    QString currentCode;
};
SessionSnapshot TakeSessionSnapshot();
// The user of the snapshot again with the rights that were in force: a login that replaced the
// host's user is undone by logging that user in again; otherwise only the rights come back.
// False when that user could not be logged in again.
bool KeepSession(const SessionSnapshot& before);
// CurrentAccessLevel and CurrentUserCode as given, with that level's rights from the
// permission table; every item refused when the table cannot be read.
void SetSessionRights(int level, const QString& code, db::Table& permissions);

// Clears the session (program start, tests).
void ResetSession();
