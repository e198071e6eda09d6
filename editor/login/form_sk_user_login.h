#pragma once

#include "library/data/cp_table.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QWidget;
class TcpDataModule;

namespace db {
class Connection;
} // namespace db

namespace sys {
class Endpoint;
} // namespace sys

// "User Login": identifies the user against the practice's user table "zvsec.adt", applies
// the lock-out, expiry and password rules, records every attempt in the login log, registers
// the session in the logged-in users table, loads the user's permissions and reconnects the
// practice under the user's own dictionary account. Its modes:
// - start-up and "Lo&g in as another user...": ShowLogin(..., true);
// - silent: ShowLogin(..., false), then the two edits and btnOKClick();
// - override of a supervisor: SetOverrideMode(true) first (the host's session is kept);
// - the lock window of the automatic log-off: SetLockMode(code) first: the user code fixed,
//   "Exit Program" asks before it ends the login (ShowLogin then returns false, and
//   ChangePracticeChosen is false).
class TformSKUserLogin : public QDialog {
    Q_OBJECT

public:
    explicit TformSKUserLogin(TcpDataModule& data, QWidget* owner = nullptr);
    ~TformSKUserLogin() override;

    // --- components
    QLineEdit* edUserCode = nullptr;
    QLineEdit* edPassWord = nullptr;
    QWidget* pnlChange = nullptr; // the password change fields
    QLabel* lblOld = nullptr;
    QLabel* lblNew = nullptr;
    QLabel* lblConfirm = nullptr;
    QLineEdit* edOld = nullptr;
    QLineEdit* edNew = nullptr;
    QLineEdit* edConfirm = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnChangePractice = nullptr;
    QToolButton* SpeedButton1 = nullptr; // asks the security question (forgotten password)
    TcpTable tblUsers;
    TcpTable TblPermissions;
    TcpTable tblLogInOut;
    TcpTable tblPassMan;
    TcpTable tblPassword;

    // --- fields
    bool EnterMovesFocus = false;
    bool ChangePracticeChosen = false;
    bool LoginDone = false;
    bool OverrideMode = false;
    bool OverrideSucceeded = false;
    bool OldPasswordShown = false;
    QString OverriddenUser;
    bool ConfirmExit = false;

    void SetOverrideMode(bool on) { OverrideMode = on; }
    void SetLockMode(const QString& userCode);

    // False only when the window was shown and closed otherwise than with OK.
    bool ShowLogin(bool enterMovesFocus, db::Connection& connection, bool show);
    // The practice has a user table with rows (as ShowLogin found it).
    bool HasUsers() const { return hasUsers_; }
    // The practice of the connection has a user table with rows; a table that cannot be read
    // counts as one with users.
    static bool PracticeHasUsers(db::Connection& connection);
    // The window class a second start looks for while a login window is up.
    static constexpr const char* ClassName = "TformSKUserLogin";

    // True when the handler ran to its end (the window may then close).
    bool btnOKClick();
    void btnCancelClick();
    void btnChangePracticeClick();
    // True when the window may close.
    bool FormCloseQuery();
    void SpeedButton1Click();

    // The checks run on the user table's current row (the row the login found).
    bool CheckLoginExpiry();
    bool CheckLoginActive();
    bool CheckLockout(const QString& code);

    void ShowChangePanel(bool askOld);
    bool CheckOldPassword();
    bool CheckNewPassword();
    void StorePassword(const QString& password, const QString& user, bool updateUserTable);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runOK();
    void audit(const QString& note, bool successful, const QString& inOut = QStringLiteral("In"),
               const QString& updateUser = {});
    void prepareLoggedInTable();
    bool walk();
    bool matchedRow(const QString& code, const QString& password);
    void reconnect(const QString& code);
    bool locateTypedUser();
    bool sameText(const QString& a, const QString& b) const;
    void changePasswordClick();

    void setOnScreen(bool shown);
    // The window as wide as its title needs.
    void fitTitle();

    TcpDataModule& data_;
    bool hasUsers_ = false;
    bool onScreen_ = false;
    QSpacerItem* titleRoom_ = nullptr;
    std::unique_ptr<sys::Endpoint> endpoint_;
};
