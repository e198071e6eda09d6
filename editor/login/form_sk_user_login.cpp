/*
 * Runs the practice's user login. The typed name and password are matched against the user table,
 * and the account is checked for lockout, expiry, password rules and a login elsewhere before the
 * session goes to the login host. ShowLogin points every table at the given connection and runs
 * the window. OK goes through runOK, btnOKClick, walk and matchedRow; done then calls
 * FormCloseQuery, which turns CurrentAccessLevel, LoginNameFound and LoginDone into the failure
 * messages or lets the window close. OverrideMode makes matching exact and lets another user take
 * over the session. A change panel replaces the password row and stores a new password in the user
 * table and its history.
 */
#include "editor/login/form_sk_user_login.h"

#include "editor/login/form_cp_message_dlg.h"
#include "editor/login/form_security_ques.h"
#include "editor/login/login_session.h"
#include "editor/login/upper_edit.h"
#include "library/data/cp_data_module.h"
#include "library/data/cp_registry.h"
#include "library/data/logged_in_users.h"
#include "library/data/password_policy.h"
#include "library/util/function_lib.h"
#include "platform/db/error.h"
#include "platform/system/clock.h"
#include "platform/system/endpoint.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"
#include "platform/widgets/whole_caption.h"

#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Program name under which this window claims, updates and removes entries in the logged-in users
// table.
const QString ProgramId = QStringLiteral("Scrivora");
// A done() code separate from Accepted and Rejected, so ShowLogin can tell a practice change from
// an exit.
constexpr int ChangePracticeResult = 5;
constexpr int UserPasswordWidth = 8; // the user table's Password field

void info(const QString& text, wid::MsgType type = wid::MsgType::Information) {
    wid::messageDlg(text, type, QMessageBox::Ok);
}

QString field(TcpTable& table, const char* name) {
    return table.fieldByName(QString::fromLatin1(name)).asString();
}

// Shows the watched panel's partners exactly while the panel is hidden.
class PanelPartners : public QObject {
public:
    // Parented to the panel, so the filter is deleted together with the panel.
    PanelPartners(QWidget* panel, QList<QWidget*> partners)
        : QObject(panel), partners_(std::move(partners)) {
        panel->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Show/HideToParent arrive when the panel itself is shown or hidden, not when the whole
        // window is, so the partners follow only pnlChange->show() and hide().
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            for (QWidget* partner : partners_)
                partner->setVisible(event->type() == QEvent::HideToParent);
        return false;
    }

private:
    QList<QWidget*> partners_;
};

} // namespace

TformSKUserLogin::TformSKUserLogin(TcpDataModule& data, QWidget* owner)
    : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("formSKUserLogin"));
    setWindowTitle(QStringLiteral("User Login"));
    setToolTip(QStringLiteral("Change Practices"));
    // The window has a title bar without a close button, stays above other windows and cannot be
    // resized, so it is left only through Exit, Escape or OK, all of which pass the close check.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

    edUserCode = UpperEdit(this, "edUserCode", 10, false);
    edPassWord = UpperEdit(this, "edPassWord", 75, true);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Login Name:"), this), 0, 0);
    form->addWidget(edUserCode, 0, 1);
    auto* passwordLabel = new QLabel(QStringLiteral("Password:"), this);
    form->addWidget(passwordLabel, 1, 0);
    form->addWidget(edPassWord, 1, 1);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("?"));
    auto* forgot = new QHBoxLayout;
    forgot->addWidget(SpeedButton1);
    auto* forgotLabel = new QLabel(QStringLiteral("Forgot your password"), this);
    forgot->addWidget(forgotLabel);
    forgot->addStretch();
    form->addLayout(forgot, 2, 1);

    pnlChange = new QWidget(this);
    pnlChange->setObjectName(QStringLiteral("pnlChange"));
    lblOld = new QLabel(QStringLiteral("Old Password:"), pnlChange);
    lblOld->setObjectName(QStringLiteral("lblOld"));
    lblNew = new QLabel(QStringLiteral("New Password:"), pnlChange);
    lblNew->setObjectName(QStringLiteral("lblNew"));
    lblConfirm = new QLabel(QStringLiteral("Reconfirm:"), pnlChange);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    edOld = UpperEdit(pnlChange, "edOld", 75, true);
    edNew = UpperEdit(pnlChange, "edNew", 75, true);
    edConfirm = UpperEdit(pnlChange, "edConfirm", 75, true);
    auto* change = new QGridLayout(pnlChange);
    change->addWidget(lblOld, 0, 0);
    change->addWidget(edOld, 0, 1);
    change->addWidget(lblNew, 1, 0);
    change->addWidget(edNew, 1, 1);
    change->addWidget(lblConfirm, 2, 0);
    change->addWidget(edConfirm, 2, 1);
    pnlChange->hide();
    // The change panel takes the place of the password: only the user's name stays in view.
    new PanelPartners(pnlChange, {passwordLabel, edPassWord, SpeedButton1, forgotLabel});

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("E&xit"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnChangePractice = new QPushButton(QStringLiteral("&Change"), this);
    btnChangePractice->setObjectName(QStringLiteral("btnChangePractice"));
    // Without auto-default, a focused button does not take Enter itself. Enter reaches
    // keyPressEvent, which chooses between running OK, moving the focus and clicking the button.
    for (QPushButton* b : {btnOK, btnCancel, btnChangePractice})
        b->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TformSKUserLogin::runOK);
    connect(btnCancel, &QPushButton::clicked, this, &TformSKUserLogin::btnCancelClick);
    connect(btnChangePractice, &QPushButton::clicked, this,
            &TformSKUserLogin::btnChangePracticeClick);
    // The question path reads the user and log tables; its errors are shown here instead of
    // escaping the slot.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        try {
            SpeedButton1Click();
        } catch (const std::exception& error) {
            wid::showError(sys::messageOf(error), this);
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnChangePractice);
    auto* layout = new QVBoxLayout(this);
    // The window fits what it shows, also when the change panel comes and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(form);
    layout->addWidget(pnlChange);
    layout->addLayout(buttons);
    // Stays zero-sized until fitTitle widens it to the caption's width.
    titleRoom_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addItem(titleRoom_);

    // Names each table and binds it to the module's practice connection; ShowLogin rebinds them to
    // whatever connection it is given.
    const auto table = [&data](TcpTable& t, const char* name, const char* file) {
        t.setName(QString::fromLatin1(name));
        t.setConnection(&data.AdsConnection);
        t.setTableName(QString::fromLatin1(file));
    };
    table(tblUsers, "tblUsers", "zvsec.adt");
    table(TblPermissions, "TblPermissions", "zvper.adt");
    table(tblLogInOut, "tblLogInOut", "zvLIO.adt");
    DeclareEditorLoginLogFields(tblLogInOut);
    table(tblPassMan, "tblPassMan", "zvLPM.adt");
    table(tblPassword, "tblPassword", "zvPSW.adt");

    // FormCreate
    CurrentAccessLevel = 0;
    OverrideMode = false;
    ConfirmExit = false;
    OverriddenUser.clear();
    OldPasswordShown = false;
}

// Drops the endpoint and tells the host the window is gone, if it still counted as shown.
TformSKUserLogin::~TformSKUserLogin() {
    setOnScreen(false);
}

// A repeated call with the same state does nothing, so the host hears of each change once.
void TformSKUserLogin::setOnScreen(bool shown) {
    if (shown == onScreen_)
        return;
    onScreen_ = shown;
    // The endpoint exists only while the window is on screen. A failure to create it is only
    // logged, and the login goes on.
    endpoint_.reset();
    if (shown) {
        try {
            endpoint_ = std::make_unique<sys::Endpoint>(QString::fromLatin1(ClassName));
        } catch (const std::exception& error) {
            qWarning() << "A second start will not see the login window:" << error.what();
        }
    }
    if (LoginHost* host = GetLoginHost())
        host->LoginWindowShown(shown);
}

// Hides caused by the system, such as minimising, leave the window counted as on screen; only
// hide() and done() end that.
void TformSKUserLogin::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        setOnScreen(false);
}

// A practice without the user table has no users. A table that exists but cannot be read returns
// true, as a table with rows would.
bool TformSKUserLogin::PracticeHasUsers(db::Connection& connection) {
    if (!TcpDataModule::ConnectionHasTable(connection, QStringLiteral("zvsec.adt")))
        return false;
    try {
        TcpTable users(&connection);
        users.setTableName(QStringLiteral("zvsec.adt"));
        users.Open();
        users.first();
        return !users.isEmpty();
    } catch (const std::exception& error) {
        qWarning() << "The user table cannot be read:" << error.what();
        return true;
    }
}

// Locks the window to one user. The name is fixed, so showEvent puts the focus on the password;
// Exit asks for confirmation, and there is no practice change.
void TformSKUserLogin::SetLockMode(const QString& userCode) {
    edUserCode->setText(userCode);
    edUserCode->setReadOnly(true);
    btnCancel->setText(QStringLiteral("Exit Program"));
    btnChangePractice->hide();
    ConfirmExit = true;
}

// Returns false only when the window ran and closed with something other than Accepted. No user
// table, no rows, or show false each return true with CurrentUserCode cleared. Example: closing
// through Change gives 5, so ChangePracticeChosen is true and the result is false.
bool TformSKUserLogin::ShowLogin(bool enterMovesFocus, db::Connection& connection, bool show) {
    EnterMovesFocus = enterMovesFocus;
    ChangePracticeChosen = false;
    bool result = true;
    for (TcpTable* t : {&tblUsers, &TblPermissions, &tblLogInOut, &tblPassMan, &tblPassword})
        if (t->connection() != &connection) {
            t->close();
            t->setConnection(&connection);
        }
    hasUsers_ = false;
    if (TcpDataModule::ConnectionHasTable(connection, QStringLiteral("zvsec.adt"))) {
        tblUsers.Open();
        tblUsers.first();
        hasUsers_ = !tblUsers.isEmpty();
        if (hasUsers_ && show) {
            const int modal = exec();
            ChangePracticeChosen = modal == ChangePracticeResult;
            if (modal != QDialog::Accepted) {
                result = false;
                OverrideSucceeded = false;
            }
            return result;
        }
    }
    CurrentUserCode.clear();
    return result;
}

// A show caused by the system, such as restoring from minimised, is not counted again. If the
// practice name cannot be read, the previous title stays.
void TformSKUserLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        setOnScreen(true);
    try {
        setWindowTitle(QStringLiteral("Scrivora User Login - ") + data_.GetDataSetName());
    } catch (const std::exception& error) {
        qInfo() << "No practice name for the login window:" << error.what();
    }
    // Fitted after the title is set and before centring, so the centre is taken from the final
    // size.
    fitTitle();
    // In the middle of the screen, whatever window is behind it (at start-up none is shown).
    if (const QScreen* shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());
    activateWindow();
    (edUserCode->isReadOnly() ? edPassWord : edUserCode)->setFocus();
}

void TformSKUserLogin::fitTitle() {
    // The layout fixes the window's size, so the room for the title is a spacer of that width.
    int wanted = wid::captionWidth(this);
    // Never wider than the screen's free area, however long the caption.
    if (const QScreen* shownOn = screen())
        wanted = std::min(wanted, shownOn->availableGeometry().width());
    const QMargins margins = layout()->contentsMargins();
    // The spacer sits inside the layout's margins, so the margins are taken off. invalidate and
    // activate apply the new width at once rather than at the next layout pass.
    titleRoom_->changeSize(std::max(0, wanted - margins.left() - margins.right()), 0,
                           QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout()->invalidate();
    layout()->activate();
}

// In override mode names and passwords must match exactly; otherwise case is ignored by
// upper-casing both sides. Example: "smith" matches "SMITH" only outside override mode.
bool TformSKUserLogin::sameText(const QString& a, const QString& b) const {
    return OverrideMode ? a == b : a.toUpper() == b.toUpper();
}

// Each audit row is written for the name typed in the window, whichever user row matched.
void TformSKUserLogin::audit(const QString& note, bool successful, const QString& inOut,
                             const QString& updateUser) {
    WriteLoginAudit(edUserCode->text(), inOut, note, successful, tblLogInOut, updateUser, true);
}

// Connects the root connection from the registry's root data path when needed, creates the
// logged-in users table if it cannot be opened, then opens it. Any failure becomes a db::Error of
// kind DataUnavailable with the same message, which runOK shows before any user row is read.
void TformSKUserLogin::prepareLoggedInTable() {
    try {
        if (!data_.AdsConnectionRoot.connected()) {
            data_.AdsConnectionRoot.setPath(
                sys::fromOutsidePath(RegReadString(sys::RegistryRoot::CurrentUser, tcpRegistry::Key,
                                                   QStringLiteral("Root Data Path"))));
            data_.AdsConnectionRoot.connect();
        }
        if (!data_.tblLoggedIn.CanOpen())
            CreateLoggedInTable(data_.AdsConnectionRoot.folder(), QString(),
                                data_.AdsConnectionRoot);
        if (!data_.tblLoggedIn.active())
            data_.tblLoggedIn.Open();
    } catch (const std::exception& error) {
        throw db::Error(db::DataUnavailable, sys::messageOf(error));
    }
}

// Accepted is requested only when btnOKClick succeeds, and done still runs the close check, which
// can keep the window open.
void TformSKUserLogin::runOK() {
    // Errors of the tables and connections end the attempt with their message; the window
    // stays open.
    try {
        if (btnOKClick())
            done(QDialog::Accepted);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
}

bool TformSKUserLogin::btnOKClick() {
    // With no open user table, as when ShowLogin found none, OK does nothing.
    if (!tblUsers.active())
        return false;
    // While the change panel is up, OK applies the password change instead of logging in.
    if (!pnlChange->isHidden()) {
        changePasswordClick();
        return false;
    }
    // The walk moves the level off 0 only for a successful row, so each attempt starts at 0.
    CurrentAccessLevel = 0;
    prepareLoggedInTable();
    tblUsers.first();
    LoginNameFound = false;
    // A walk that runs out of rows returns true with level 0. This method then still reports
    // success, and the close check turns it into the invalid-name or invalid-password message.
    if (!walk())
        return false;
    // A user table row of level 0 leaves the walk with level 0: the close check refuses it.
    if (CurrentAccessLevel > 0 || !OverrideMode) {
        try {
            LoadPermissions(TblPermissions);
        } catch (const std::exception& error) {
            // Without its rights a session would allow everything: no login.
            qWarning() << "No permission table:" << error.what();
            info(QStringLiteral("The permission table cannot be read: ") + sys::messageOf(error),
                 wid::MsgType::Error);
            CurrentAccessLevel = 0;
            RefusePermissions();
            LoginDone = false;
            return false;
        }
    }
    CurrentUserCode = edUserCode->text().left(10);
    LoginDone = true;
    // OverrideSucceeded is set only here; ShowLogin clears it when the window closes with
    // something other than Accepted.
    if (OverrideMode)
        OverrideSucceeded = true;
    return true;
}

// Goes through the user rows from wherever the table stands; btnOKClick moves it to the first row.
// A row whose name matches but whose password does not is skipped, so a later row with the same
// name and that password can still log in. The lockout check runs for every row whose name
// matches. Returning through matchedRow skips next(), so the matched row stays current for the
// expiry and activity checks that read it.
bool TformSKUserLogin::walk() {
    LoginHost* host = GetLoginHost();
    const QString code = edUserCode->text();
    const QString password = edPassWord->text();
    for (; !tblUsers.eof() && CurrentAccessLevel == 0; tblUsers.next()) {
        // In override mode the session's current user is remembered as the one being overridden,
        // for the audit in FormCloseQuery.
        if (OverrideMode && host)
            OverriddenUser = host->SessionUserCode();
        if (!sameText(code, field(tblUsers, "Code").trimmed()))
            continue;
        LoginNameFound = true;
        // A locked account answers the same whatever password is typed.
        if (!CheckLockout(code))
            return false;
        if (!sameText(password, field(tblUsers, "Password").trimmed()))
            continue;
        return matchedRow(code, password);
    }
    // The rows ran out without a match; the close check reports it.
    return true;
}

// Every false return leaves CurrentAccessLevel at 0; the row's level is taken only on the paths
// that return true.
bool TformSKUserLogin::matchedRow(const QString& code, const QString& password) {
    LoginHost* host = GetLoginHost();
    const int level = field(tblUsers, "Access Level").trimmed().toInt();
    if (OverrideMode) {
        // An override must win the logged-in entry. When the user is in use elsewhere, answering
        // No restores the previous session, and the attempt fails either way.
        if (!ClaimLoggedInUser(code, ProgramId, data_.tblLoggedIn)) {
            if (wid::messageDlg(
                    QStringLiteral("This user is already logged-in on another machine. Try again?"),
                    wid::MsgType::Information, QMessageBox::Yes | QMessageBox::No,
                    this) != QMessageBox::Yes)
                RestoreSession();
            return false;
        }
        if (host)
            host->SetUserRefresh(true);
    } else {
        if (host)
            host->SetUserRefresh(false);
        // Outside override mode, this program's entry for the code is removed before the claim
        // further down.
        RemoveLoggedInUser(code, ProgramId, data_.tblLoggedIn);
    }
    // True means expired or inactive; by then the row is already marked inactive and the attempt
    // logged.
    if (CheckLoginExpiry())
        return false;
    // A password that breaks the rules opens the change panel asking for the old password, and the
    // typed password is cleared.
    if (CheckPasswordRules(password, code, tblPassMan, tblPassword, tblLogInOut, true, false) ==
        QLatin1String("BAD")) {
        ShowChangePanel(true);
        audit(QStringLiteral("[Sk]Did not meet Login/Logout requirements, try again"), true);
        edPassWord->clear();
        return false;
    }
    if (!CheckLoginActive())
        return false;
    if (OverrideMode) {
        RemoveLoggedInUser(code, ProgramId, data_.tblLoggedIn);
        UpdateLoggedInUser(code, ProgramId, data_.tblLoggedIn);
        CurrentAccessLevel = level;
        return true;
    }
    // The login goes on if the entry could be claimed, or if it is locked and no automatic log-off
    // is running. Otherwise the user is told and may retry; answering No rejects the window when
    // there is no session, or restores the existing one.
    const bool claimed = ClaimLoggedInUser(code, ProgramId, data_.tblLoggedIn);
    const bool autoLogOff = host && host->AutoLogOffRunning();
    if (claimed || (IsLoggedInUserLocked(code, ProgramId, data_.tblLoggedIn) && !autoLogOff)) {
        if (host)
            host->SetUserRefresh(true);
        // A claim stamps its entry with the time already: one write (and sync) less.
        if (!claimed)
            UpdateLoggedInUser(code, ProgramId, data_.tblLoggedIn);
    } else {
        audit(QStringLiteral("User already logged in, try again"), true, QStringLiteral("IN"));
        if (wid::messageDlg(
                QStringLiteral("This user is already logged-in on another machine. Try again?"),
                wid::MsgType::Information, QMessageBox::Yes | QMessageBox::No,
                this) == QMessageBox::Yes)
            return false;
        if (!host || host->SessionUserCode().isEmpty())
            done(QDialog::Rejected);
        else
            RestoreSession();
        return false;
    }
    CurrentAccessLevel = level;
    if (host) {
        // The open documents are the user's own: the same user logging in again (the idle
        // lock, the session restored after an override) keeps them.
        if (host->SessionUserCode().compare(code, Qt::CaseInsensitive) != 0)
            host->SessionCloseAllDocuments();
        host->SetSession(code, password, level);
    }
    // Reconnecting comes last because it closes the tables the checks above read.
    reconnect(code);
    return true;
}

// Fetches the user's own database password through the security connection, drops that connection,
// and reconnects the practice as the user's account.
void TformSKUserLogin::reconnect(const QString& code) {
    // Only a practice opened through its dictionary has accounts of its own users.
    if (!data_.AdsConnection.isDictionary())
        return;
    data_.ConnectSecurity(data_.AdsConnection);
    const QString password = data_.GetUserPassword(code);
    data_.AdsConnectionSecur.disconnect();
    // The login is done with its tables: closed, the new connection does not open them again
    // (the log opens itself when it is written).
    for (TcpTable* table : {&tblUsers, &tblPassMan, &tblPassword, &tblLogInOut})
        table->close();
    // The account name is the user code followed by the module's account suffix.
    data_.ConnectAsUser(code + TcpDataModule::UserAccountSuffix, password);
}

// Returns true when the row is inactive or past its expire date, and then marks it inactive, so
// later attempts are refused by the flag alone. On the expire date itself the login still passes;
// from the next day it is expired. An empty date never expires.
bool TformSKUserLogin::CheckLoginExpiry() {
    const QDate expire = tblUsers.fieldByName("Expire Date").asDate();
    const bool expired = expire.isValid() && sys::today() > expire;
    if (!tblUsers.fieldByName("Inactive").asBoolean() && !expired)
        return false;
    info(QStringLiteral("This security login has expired or is inactive."), wid::MsgType::Warning);
    audit(QStringLiteral("[Sk]This security login has expired or is inactive."), false);
    tblUsers.edit();
    tblUsers.fieldByName("Inactive").setAsBoolean(true);
    tblUsers.post();
    return true;
}

// Same test as CheckLoginExpiry, but it returns true when the login may go on and never writes to
// the row.
bool TformSKUserLogin::CheckLoginActive() {
    const QDate expire = tblUsers.fieldByName("Expire Date").asDate();
    if (!tblUsers.fieldByName("Inactive").asBoolean() &&
        (!expire.isValid() || sys::today() <= expire))
        return true;
    info(QStringLiteral("This account is no longer active."), wid::MsgType::Warning);
    audit(QStringLiteral("[Sk]Security account is expired/inactive."), false);
    return false;
}

// Returns false when the account is disabled. No lockout applies without a rules row, or when the
// maximum attempts or the disable period is 0 or less. Otherwise the user's log rows are collected
// in the table's order, matched exactly against the trimmed name.
bool TformSKUserLogin::CheckLockout(const QString& code) {
    OpenRulesRow(tblPassMan);
    if (tblPassMan.isEmpty())
        return true;
    const qint64 attempts = tblPassMan.fieldByName("Max Attempts").asInteger();
    const qint64 period = tblPassMan.fieldByName("Disable Period").asInteger();
    if (attempts <= 0 || period <= 0)
        return true;
    // The user's rows are picked in code, not through a filter text built from the code.
    if (!tblLogInOut.active())
        tblLogInOut.OpenPlain();
    struct Row {
        bool successful;
        QDateTime at;
    };
    QList<Row> rows;
    for (tblLogInOut.first(); !tblLogInOut.eof(); tblLogInOut.next())
        if (field(tblLogInOut, "User").trimmed() == code)
            rows << Row{tblLogInOut.fieldByName("Successful").asBoolean(),
                        QDateTime(tblLogInOut.fieldByName("Date").asDate(),
                                  tblLogInOut.fieldByName("Time").value().toTime())};
    // An account is disabled only when all of these hold: the last row is a failure, it is at most
    // period minutes old (whole minutes, rounded down), and the last attempts rows are all
    // failures. Example: with 3 attempts and 15 minutes, three final failures, the newest 15
    // minutes 59 seconds ago, still disable it; at 16 minutes it is allowed.
    if (rows.isEmpty() || rows.last().successful)
        return true;
    if (rows.last().at.secsTo(sys::now()) / 60 > period)
        return true;
    // Only the failed rows that exist count.
    if (rows.size() < attempts)
        return true;
    for (qsizetype i = rows.size() - 1; i >= rows.size() - attempts; --i)
        if (rows[i].successful)
            return true;
    info(QStringLiteral("This login account has been disabled."), wid::MsgType::Warning);
    audit(QStringLiteral("[Sk]Too many failed attempts"), false);
    return false;
}

// Decides whether the window may close. With the change panel up, it only hides the panel and
// brings back the practice button, so Exit, Escape and done return to the login. Without
// LoginDone, as after an exit or a practice change, the window may close. After an attempt it
// shows the failure message, checks permission 215, or writes the success or override audit.
bool TformSKUserLogin::FormCloseQuery() {
    if (!pnlChange->isHidden()) {
        pnlChange->hide();
        btnChangePractice->show();
        return false;
    }
    if (!LoginDone)
        return true;
    // Level 0 after a finished attempt means no row matched: a found name puts the focus on the
    // password, otherwise on the name.
    if (CurrentAccessLevel < 1) {
        if (LoginNameFound) {
            ShowCpMessage(QStringLiteral("Error"), QStringLiteral("Invalid password"),
                          QStringLiteral("OK"), 3, true, false, 0, 0, this, QString());
            audit(QStringLiteral("[Sk]Invalid password"), false);
            edPassWord->setFocus();
        } else {
            ShowCpMessage(QStringLiteral("Error"), QStringLiteral("Invalid login name"),
                          QStringLiteral("OK"), 3, true, false, 0, 0, this, QString());
            audit(QStringLiteral("[Sk]Login Name not found"), false);
            edUserCode->setFocus();
        }
        return false;
    }
    if (!CheckPermission(215, false)) {
        wid::messageDlg(
            QStringLiteral("ACCESS DENIED\nSecurity level is insufficient for this operation."),
            wid::MsgType::Error, QMessageBox::Ok, this);
        audit(QStringLiteral("[Sk]Security level is insufficient"), false);
        return false;
    }
    if (OverrideMode)
        audit(QStringLiteral("Override"), true, QStringLiteral("In"), OverriddenUser);
    else
        audit(QStringLiteral("Success"), true);
    return true;
}

// When the check refuses, the window stays open and the result is dropped.
void TformSKUserLogin::done(int result) {
    // A hidden window (silent login, RestoreSession) has no close check.
    if (isVisible() && !FormCloseQuery())
        return;
    QDialog::done(result);
}

// In lock mode Exit needs a Yes first. Clearing LoginDone lets the close check pass without the
// failure messages.
void TformSKUserLogin::btnCancelClick() {
    if (ConfirmExit &&
        !ShowCpMessage(QStringLiteral("Exit Confirmation"),
                       QStringLiteral("Any unsaved data will be lost if you continue.            "
                                      "Do you want to continue?"),
                       QStringLiteral("Yes"), 2, true, false, 0, 0, this, QStringLiteral("No")))
        return;
    LoginDone = false;
    if (OverrideMode) {
        // The user logged in before keeps the session: the level and rights come back in
        // memory; the documents and the connection were never touched.
        LoginHost* host = GetLoginHost();
        SetSessionRights(host ? host->SessionAccessLevel() : 0,
                         host ? host->SessionUserCode() : QString(), TblPermissions);
    }
    // With the change panel up, the close check takes the user back to the login.
    done(QDialog::Rejected);
}

// Closes with the practice-change code, which ShowLogin turns into ChangePracticeChosen.
void TformSKUserLogin::btnChangePracticeClick() {
    LoginDone = false;
    done(ChangePracticeResult);
}

// Enter in the password or confirmation field runs OK. Elsewhere it moves the focus (backwards
// with Shift) when ShowLogin asked for that, or else clicks the focused button. Escape goes
// through btnCancelClick, so the exit confirmation and the override restore apply as for the Exit
// button.
void TformSKUserLogin::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        QWidget* focus = focusWidget();
        if (focus == edPassWord || focus == edConfirm) {
            runOK();
        } else if (EnterMovesFocus) {
            focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        } else if (auto* button = qobject_cast<QPushButton*>(focus)) {
            button->click();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        btnCancelClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- password change

void TformSKUserLogin::ShowChangePanel(bool askOld) {
    // The old password field is cleared only when the panel opens, while the new and confirmation
    // fields are cleared on every call, so a refused new password is typed again. askOld false,
    // used after a correct security answer, hides the old field. OldPasswordShown tells the later
    // checks how the panel was opened.
    if (pnlChange->isHidden()) {
        pnlChange->show();
        btnChangePractice->hide();
        edOld->clear();
    }
    edNew->clear();
    edConfirm->clear();
    edOld->setVisible(askOld);
    lblOld->setVisible(askOld);
    (askOld ? edOld : edNew)->setFocus();
    OldPasswordShown = askOld;
}

// Leaves the user table on the typed user's row, or past the end when there is none, using the
// same name comparison as the login.
bool TformSKUserLogin::locateTypedUser() {
    if (!tblUsers.active())
        tblUsers.Open();
    for (tblUsers.first(); !tblUsers.eof(); tblUsers.next())
        if (sameText(edUserCode->text(), field(tblUsers, "Code").trimmed()))
            return true;
    return false;
}

// Passes only when the typed user exists and the old password matches that row.
bool TformSKUserLogin::CheckOldPassword() {
    if (locateTypedUser() && sameText(edOld->text(), field(tblUsers, "Password").trimmed()))
        return true;
    info(QStringLiteral("Invalid password!"), wid::MsgType::Error);
    edOld->setFocus();
    return false;
}

bool TformSKUserLogin::CheckNewPassword() {
    if (edNew->text() != edConfirm->text()) {
        info(QStringLiteral("The confirmation password is not the same as the password."),
             wid::MsgType::Warning);
        edConfirm->setFocus();
        return false;
    }
    return CheckPasswordReuse(edNew->text(), edUserCode->text(), tblPassMan, tblPassword);
}

// The checks run in order: the old password when asked, the confirmation and reuse, the length,
// then the password rules; only after all of them is the password stored. Example: a 9-character
// password is refused because the field holds 8.
void TformSKUserLogin::changePasswordClick() {
    if (OldPasswordShown && !CheckOldPassword())
        return;
    if (!CheckNewPassword())
        return;
    const QString password = edNew->text();
    // Cut to the user table's width it would be a password the user never chose.
    if (password.size() > UserPasswordWidth) {
        info(QStringLiteral("Your password exceeds the maximum character requirement of %1.  "
                            "Please create a new one.")
                 .arg(UserPasswordWidth));
        ShowChangePanel(OldPasswordShown);
        return;
    }
    if (CheckPasswordRules(password, edUserCode->text(), tblPassMan, tblPassword, tblLogInOut,
                           false, false) == QLatin1String("BAD")) {
        ShowChangePanel(OldPasswordShown);
    } else {
        try {
            StorePassword(password, edUserCode->text(), true);
        } catch (const std::exception& error) {
            wid::showError(sys::messageOf(error), this);
        }
    }
    edPassWord->clear();
}

// With updateUserTable, the user row gets the new password first. Then the user's active history
// row is deactivated, and the row for this password is reused or appended, dated today and made
// active.
void TformSKUserLogin::StorePassword(const QString& password, const QString& user,
                                     bool updateUserTable) {
    QString previous;
    if (updateUserTable) {
        // The row the old password was checked on stays current, so that the edit refuses it
        // when another workstation changed the password in between.
        const bool checked = OldPasswordShown && tblUsers.active() && !tblUsers.eof() &&
                             sameText(edUserCode->text(), field(tblUsers, "Code").trimmed());
        // Otherwise the row is found again by name. A user no longer in the table ends with a
        // RecordNotFound error before anything is written.
        if (!checked && !locateTypedUser())
            throw db::Error(db::RecordNotFound, QStringLiteral("The user is not in the user "
                                                               "table."));
        // Kept so the user row can be put back if writing the history fails.
        previous = field(tblUsers, "Password");
        tblUsers.edit();
        tblUsers.fieldByName("Password").setAsString(password);
        tblUsers.post();
    }
    // The history in one batch; a failure there puts the old password back, so that the
    // user table and the history never disagree.
    try {
        if (!tblPassword.active())
            tblPassword.OpenPlain();
        tblPassword.beginBatch();
        if (tblPassword.locate(QStringLiteral("User;Active"), {user, true})) {
            tblPassword.edit();
            tblPassword.fieldByName("Active").setAsBoolean(false);
            tblPassword.post();
        }
        if (tblPassword.locate(QStringLiteral("User;Password"), {user, password}))
            tblPassword.edit();
        else
            tblPassword.append();
        tblPassword.fieldByName("User").setAsString(user);
        tblPassword.fieldByName("Password").setAsString(password);
        tblPassword.fieldByName("Date Used").setAsDate(sys::today());
        tblPassword.fieldByName("Active").setAsBoolean(true);
        tblPassword.post();
        tblPassword.commitBatch();
    } catch (...) {
        tblPassword.close(); // rolls the batch back
        if (updateUserTable && locateTypedUser()) {
            tblUsers.edit();
            tblUsers.fieldByName("Password").setAsString(previous);
            tblUsers.post();
        }
        throw;
    }
    // Without the user table update, no message is shown and the panel is left as it is.
    if (!updateUserTable)
        return;
    info(QStringLiteral("Your password was successfully changed."));
    pnlChange->hide();
    btnChangePractice->show();
    edPassWord->setFocus();
}

void TformSKUserLogin::SpeedButton1Click() {
    // The question of the user typed, with a stored answer.
    if (!locateTypedUser() || field(tblUsers, "Question").trimmed().isEmpty() ||
        field(tblUsers, "Answer").trimmed().isEmpty()) {
        info(QStringLiteral("There is not a security question set up for this user"),
             wid::MsgType::Warning);
        return;
    }
    // A locked account cannot be won back through its question: its wrong answers are logged
    // as failed attempts, like wrong passwords.
    if (!CheckLockout(edUserCode->text()))
        return;
    TformSecurityQues question(this);
    question.SetQuestion(field(tblUsers, "Question").trimmed(),
                         field(tblUsers, "Answer").trimmed());
    question.exec();
    if (!question.Answered)
        return;
    // A correct answer opens the change panel without the old password. Closing the question with
    // Exit returns earlier with nothing done.
    if (question.AnswerCorrect) {
        ShowChangePanel(false);
        edPassWord->clear();
    } else {
        info(QStringLiteral("Your answer is incorrect.  Please try again."), wid::MsgType::Warning);
        audit(QStringLiteral("[Sk]Security Question not answered correctly."), false);
    }
}
