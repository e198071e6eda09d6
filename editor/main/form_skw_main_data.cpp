// The main window's practice data: start-up, practice options, change of practice and the
// logged-in entry at the end.
#include "editor/login/form_sk_user_login.h"
#include "editor/login/login_session.h"
#include "editor/main/form_open_database.h"
#include "editor/main/form_skw_main.h"
#include "editor/main/main_status_bar.h"
#include "library/data/cp_registry.h"
#include "library/data/logged_in_users.h"
#include "library/data/logins_ahead.h"
#include "library/data/password_policy.h"
#include "library/data/skw_main_data.h"
#include "library/util/function_lib.h"
#include "platform/db/error.h"
#include "platform/system/clock.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <memory>

namespace {

// Names this program in the logged-in users table; RemoveLoggedInEntry passes it with the user
// code to RemoveLoggedInUser.
const QString ProgramId = QStringLiteral("Scrivora");
// A folder counts as a practice in ConnectStartPractice only if it holds this table.
const QString TransactionsTable = QStringLiteral("ZvTrn.Adt");
// Looked for in the root data path; without it ChooseDataPath connects to no practice.
const QString PracticeListFile = QStringLiteral("ZVDBLIST.adt");

} // namespace

// Reports each start-up stage by name to the optional hook; with no hook set, nothing happens.
void TformSKWMain::StartUpStep(const QString& step) {
    if (StartUpStepHook)
        StartUpStepHook(step);
}

// Builds the data module and then, in order, picks the server type, reads the root path, chooses
// and checks the data path, reads options, opens the logged-in users table and logs in. Any step
// that sets Terminating returns at once. Each early return, like the throw at the end, leaves
// dataStartedUp_ false.
void TformSKWMain::DataStartUp() {
    // Lets pending events run before the data module is built.
    QCoreApplication::processEvents();
    StartUpStep(QStringLiteral("data module"));
    auto* data = new TformSkwMainData(this);
    StartUpStep(QStringLiteral("server type"));
    // QStringList::value gives an empty string when there is no such argument. With a document
    // argument, the CS flag alone picks the server. Without one, only a last connection type of
    // exactly "Remote" picks the remote server.
    const QString document = arguments_.value(0);
    if (!document.isEmpty()) {
        if (IsParamPresent(QStringLiteral("CS")))
            data->SetRemoteServer();
        else
            data->SetLocalServer();
    } else if (data->GetLastConnectionType() == QLatin1String("Remote")) {
        data->SetRemoteServer();
    } else {
        data->SetLocalServer();
    }

    StartUpStep(QStringLiteral("root data path"));
    // Read before ChooseDataPath, which connects the root with RootDataPath.
    RootDataPath = data->GetRootDataPath();
    StartUpStep(QStringLiteral("data path"));
    DataPath = ChooseDataPath();
    // Tested only after ChooseDataPath, because that is where the root connection may be tried and
    // fail.
    if (data->RootConnectFailed) {
        Terminating = true;
        return;
    }
    // Opened through its dictionary: the folder, ending in its separator.
    if (DataPath.endsWith(QLatin1String("zvddf.add"), Qt::CaseInsensitive))
        DataPath.chop(9);
    StartUpStep(QStringLiteral("check data path"));
    // A missing folder is cleared unless the practice change offered by CheckDataPath returned a
    // choice. That change may set Terminating, hence the test right after.
    if (!DataPath.isEmpty() && !CheckDataPath() && !practiceChosen_)
        DataPath.clear();
    if (Terminating)
        return;
    StartUpStep(QStringLiteral("practice options"));
    // Compared after cleanPath so that "C:/App/" and "C:/App" both count as the exe folder, which
    // means no data.
    if (!DataPath.isEmpty() && QDir::cleanPath(DataPath) != QDir::cleanPath(ExeFolder)) {
        ReadPracticeOptions();
    } else {
        SetDataFunctionsOff();
        // Gives later code a folder even though the data functions are off.
        DataPath = ExeFolder;
        wid::messageDlg(QStringLiteral("Data Files not found.  Data Capabilities of Scrivora will "
                                       "not function."),
                        wid::MsgType::Information, QMessageBox::Ok, this);
    }

    StartUpStep(QStringLiteral("logged-in users"));
    // A third argument of "CS" skips the table and keeps the session's user as it is.
    if (arguments_.value(2) != QLatin1String("CS")) {
        // Without the logged-in users table nobody could log in: the program ends.
        try {
            // The root is read from the registry here, not taken from RootDataPath.
            const QString root = RegReadString(sys::RegistryRoot::CurrentUser, tcpRegistry::Key,
                                               QStringLiteral("Root Data Path"));
            if (!data->AdsConnectionRoot.connected() && !data->ConnectRoot(root)) {
                Terminating = true;
                return;
            }
            // A table that cannot be opened is created first and then opened; one already active
            // is left as it is.
            if (!data->tblLoggedIn.CanOpen())
                CreateLoggedInTable(sys::fromOutsidePath(root), QString(), data->AdsConnectionRoot);
            if (!data->tblLoggedIn.active())
                data->tblLoggedIn.Open();
        } catch (const std::exception& error) {
            wid::showError(db::Error(db::DataUnavailable, sys::messageOf(error)).message(), this);
            Terminating = true;
            return;
        }
        UserCode = arguments_.value(2);
        // A fourth argument of "CS" stands for no password.
        UserPassword = arguments_.value(3) == QLatin1String("CS") ? QString() : arguments_.value(3);
        // CurrentUserCode keeps at most 10 characters, e.g. "jonathanmiller" gives "jonathanmi".
        CurrentUserCode = UserCode.left(10);
    }
    StartUpStep(QStringLiteral("login"));
    if (!StartUpLogin()) {
        Terminating = true;
        return;
    }
    StartUpStep(QStringLiteral("user panel"));
    // The session's user; CurrentUserCode names a supervisor during an override.
    ShowUserPanel(UserCode.left(10));
    // Whatever the road, a practice with users is not used without one of them.
    if (LoginMissing())
        throw std::runtime_error("Nobody is logged in to the practice.");
    // Set only when every step above got through.
    dataStartedUp_ = true;
}

// The command line's user and password are taken out of the session before any login, so a failed
// attempt does not leave them there. A silent login is tried first, then the login window inside a
// LoginRoad. If the user asks there for another practice, the result is whether the practice
// change left the program running.
bool TformSKWMain::StartUpLogin() {
    TformSkwMainData* data = formSkwMainData();
    const bool silent = SilentLogin();
    const QString code = UserCode;
    const QString password = UserPassword;
    UserCode.clear();
    UserPassword.clear();
    if (silent) {
        TformSKUserLogin login(*data, this);
        // The silent window is shown with its last argument false; only its users and its OK
        // button are used.
        login.ShowLogin(UseEnterForNextField, data->AdsConnection, false);
        if (!login.HasUsers()) {
            // No login in a practice without users: the command line's user stands.
            UserCode = code;
            UserPassword = password;
            CurrentUserCode = code.left(10);
            return true;
        }
        // Both fields are filled in upper case, as ProveLoginsAhead expects.
        login.edUserCode->setText(code.toUpper());
        login.edPassWord->setText(password.toUpper());
        try {
            login.btnOKClick();
        } catch (const std::exception& error) {
            wid::showError(sys::messageOf(error), this);
            return false;
        }
        // A silent login that does not authenticate a user falls back to the login window.
        if (login.LoginDone && CurrentAccessLevel >= 1)
            return CheckPermission(215, true);
    }
    // Kept alive until the method returns, so it also spans ChangePractice.
    LoginRoad road(*this);
    bool loggedIn = false;
    bool changePractice = false;
    {
        TformSKUserLogin login(*data, this);
        try {
            loggedIn = login.ShowLogin(UseEnterForNextField, data->AdsConnection, true);
        } catch (const std::exception& error) {
            wid::showError(sys::messageOf(error), this);
        }
        // ChangePracticeChosen counts only when the login failed.
        changePractice = !loggedIn && login.ChangePracticeChosen;
    }
    if (loggedIn)
        return true;
    if (!changePractice)
        return false;
    ChangePractice(ChangeSender::StartUpLogin);
    // The result of ChangePractice is ignored; only Terminating tells whether start-up goes on.
    return !Terminating;
}

bool TformSKWMain::SilentLogin() const {
    // Needs a practice argument and a user that is not "CS". For example, "", "D:/Prac", "ANNA"
    // gives true, while "", "D:/Prac", "CS" gives false.
    return !arguments_.value(1).isEmpty() && arguments_.value(2) != QLatin1String("CS");
}

bool TformSKWMain::LoginMissing() const {
    TformSkwMainData* data = formSkwMainData();
    // True only with data on, the module present, an access level below 1 and a practice that has
    // users.
    return DataAvailable && data && CurrentAccessLevel < 1 &&
           TformSKUserLogin::PracticeHasUsers(data->AdsConnection);
}

void TformSKWMain::EndWithoutLogin() {
    // Before the window has ever shown, setting the flag is enough to stop start-up.
    if (!isVisible() && !shown_) {
        Terminating = true;
        return;
    }
    // The program ends through its normal close; a document kept open keeps it running, but
    // not on the practice.
    if (!close())
        LeavePractice();
}

void TformSKWMain::LeavePractice() {
    // Removed first, while the connection is still up and timUpdateUser still runs;
    // RemoveLoggedInEntry needs both.
    RemoveLoggedInEntry();
    SetDataFunctionsOff();
    DataPath = ExeFolder;
    PracticeName.clear();
    setWindowTitle(QStringLiteral("Scrivora"));
    mniInsertField->setVisible(false);
    AutoLogOff = false;
    timerAutoLogOff->stop();
    if (TformSkwMainData* data = formSkwMainData())
        data->AdsConnection.disconnect();
    ResetSession();
    ShowUserPanel(QString());
}

// While any login window is open, the close is deferred to FinishLogins. The owner is recorded
// only at the first deferral, so repeated requests keep the user who was there before the logins.
void TformSKWMain::SessionCloseAllDocuments() {
    if (loginWindows_ == 0) {
        CloseAllDocuments();
        return;
    }
    if (!closeDocumentsAfterLogin_)
        documentsOwner_ = UserCode;
    closeDocumentsAfterLogin_ = true;
}

void TformSKWMain::LoginWindowShown(bool shown) {
    // Clamped at zero, so an extra hide after 0 still leaves 0.
    loginWindows_ = std::max(0, loginWindows_ + (shown ? 1 : -1));
    // A login window of its own (the override) has no road that finishes it.
    if (!shown)
        QTimer::singleShot(0, this, [this] { FinishLogins(); });
}

// Acts only once no road and no login window remain. While a modal widget is active, it restarts
// finishLoginsLater_ instead of closing documents. RunHandOvers runs whether or not there was
// anything to close.
void TformSKWMain::FinishLogins() {
    if (loginRoads_ > 0 || loginWindows_ > 0)
        return;
    if (closeDocumentsAfterLogin_) {
        if (QApplication::activeModalWidget()) {
            finishLoginsLater_->start();
            return;
        }
        closeDocumentsAfterLogin_ = false;
        // A road that ends with the user of before (a refused login, then that user restored)
        // leaves the documents to that user.
        if (UserCode.compare(documentsOwner_, Qt::CaseInsensitive) != 0)
            CloseAllDocuments();
    }
    RunHandOvers();
}

TcpDataModule* TformSKWMain::SessionData() {
    return formSkwMainData();
}

void TformSKWMain::SetSession(const QString& code, const QString& password, int level) {
    // Stores the values as given, without any check.
    UserCode = code;
    UserPassword = password;
    AccessLevel = level;
}

void TformSKWMain::SetUserRefresh(bool running) {
    if (running)
        timUpdateUser->start();
    else
        timUpdateUser->stop();
}

bool TformSKWMain::AutoLogOffRunning() const {
    // Also false while the timer does not exist.
    return timerAutoLogOff && timerAutoLogOff->isActive();
}

void TformSKWMain::ShowOverrideMode(const QString& text) {
    // ChangePractice hides this panel and the undo item again and stops TimerMode.
    panOverMode->setText(text);
    panOverMode->show();
    miUndoOverride->setVisible(true);
    TimerMode->start();
}

// A snapshot of the session is taken before the login window can change it. A successful login
// shows the new user. Otherwise the old session is kept, or the program ends without login when it
// cannot be kept. A wish for another practice is acted on only after the login window is gone.
void TformSKWMain::miLoginAsAnotherUserClick() {
    TformSkwMainData* data = formSkwMainData();
    if (!data)
        return;
    LoginRoad road(*this);
    // Without users here, logging in means going to a practice that has them.
    if (!DataAvailable || !TformSKUserLogin::PracticeHasUsers(data->AdsConnection)) {
        ChangePractice(ChangeSender::Command);
        return;
    }
    const SessionSnapshot before = TakeSessionSnapshot();
    bool changePractice = false;
    {
        TformSKUserLogin login(*data, this);
        try {
            if (login.ShowLogin(UseEnterForNextField, data->AdsConnection, true)) {
                ShowUserPanel(CurrentUserCode.left(10));
                // Returning here also destroys the login window and the road.
                return;
            }
        } catch (const std::exception& error) {
            wid::showError(sys::messageOf(error), this);
        }
        changePractice = login.ChangePracticeChosen;
    }
    // Nobody new logged in: the user of before goes on with the rights of before.
    if (!KeepSession(before)) {
        EndWithoutLogin();
        return;
    }
    // The panel shows the user of the kept session.
    ShowUserPanel(UserCode.left(10));
    if (changePractice)
        ChangePractice(ChangeSender::Command);
}

void TformSKWMain::WriteLogOutRow() {
    TformSkwMainData* data = formSkwMainData();
    // Writes the row only when the user panel is visible and shows a name; that name is the one
    // logged out.
    if (!data || pnlUser->text().isEmpty() || !pnlUser->isVisible())
        return;
    TcpTable log(&data->AdsConnection);
    log.setTableName(QStringLiteral("zvLIO.adt"));
    DeclareEditorLoginLogFields(log);
    WriteLoginAudit(pnlUser->text(), QStringLiteral("Out"), QStringLiteral("[Sk]Exited program"),
                    true, log, QString(), true);
}

// A practice argument is tried first, but only when the root holds the practice list. If that
// fails, a missing folder is returned as given, so CheckDataPath asks about it. An existing folder
// or a failed root connection gives an empty path. Without an argument, the registry's practice is
// connected or the result is empty.
QString TformSKWMain::ChooseDataPath() {
    TformSkwMainData* data = formSkwMainData();
    const QString second = sys::fromOutsidePath(arguments_.value(1));
    const QString root = sys::fromOutsidePath(RootDataPath);
    // Sets PracticeName and the window title as a side effect and returns the connection's path.
    const auto connected = [&] {
        PracticeName = data->GetDataSetName();
        setWindowTitle(QStringLiteral("Scrivora - ") + PracticeName);
        return data->AdsConnection.path();
    };
    if (!second.isEmpty()) {
        if (data->FolderHasTable(root, PracticeListFile) && ConnectStartPractice())
            return connected();
        if (data->RootConnectFailed)
            return {};
        // A folder that is not there is asked about (CheckDataPath); one that is there but
        // cannot be connected leaves the data functions off rather than on without data.
        return sys::folderExistsCaseInsensitive(second) ? QString() : second;
    }
    if (!data->FolderHasTable(root, PracticeListFile))
        return {};
    if (ConnectStartPractice())
        return connected();
    return {};
}

// Takes the practice from the second argument or the registry's current data path. The user is
// given only for a silent login. No practice means no LoginsAhead.
void TformSKWMain::ProveLoginsAhead() {
    // Only a guess: whatever fails here leaves the proofs to the connections themselves.
    try {
        QString practice = arguments_.value(1);
        if (practice.isEmpty())
            practice = tcpRegistry().GetCurrentDataPath();
        // The silent login's code as its login window takes it: upper case, ten letters.
        const QString user = SilentLogin() ? arguments_.value(2).toUpper().left(10) : QString();
        if (!practice.isEmpty())
            loginsAhead_ = std::make_unique<LoginsAhead>(sys::fromOutsidePath(practice), user);
    } catch (const std::exception& error) {
        qInfo() << "No logins proven ahead:" << error.what();
    }
}

bool TformSKWMain::ConnectStartPractice() {
    TformSkwMainData* data = formSkwMainData();
    QString path = arguments_.value(1);
    // Same source as ProveLoginsAhead, but read through the data module's registry entry.
    if (path.isEmpty())
        path = data->RegEntry->GetCurrentDataPath();
    path = sys::fromOutsidePath(path);
    if (path.isEmpty() || !data->FolderHasTable(path, TransactionsTable))
        return false;
    try {
        if (!data->ConnectRoot(RootDataPath))
            return false;
        // Connected in order: root first, then the data path, then the practice.
        data->SetDataPath(path, false);
        // The proofs run on their own threads; waiting here spares deriving them again.
        loginsAhead_.reset();
        data->ConnectPractice();
        return true;
    } catch (const std::exception& error) {
        // Any exception here means no practice; the caller then decides between an empty path and
        // the argument.
        qInfo() << "No practice connection:" << error.what();
        return false;
    }
}

bool TformSKWMain::CheckDataPath() {
    // Reset on each call, so only a choice made in this call counts.
    practiceChosen_ = false;
    if (sys::folderExistsCaseInsensitive(DataPath))
        return true;
    wid::messageDlg(QStringLiteral("Data Path not found.  Please choose another practice."),
                    wid::MsgType::Information, QMessageBox::Ok, this);
    // Returns false even when another practice was chosen; DataStartUp reads practiceChosen_ for
    // that.
    practiceChosen_ = ChangePractice(ChangeSender::StartUp);
    return false;
}

void TformSKWMain::ReadPracticeOptions() {
    // Switched off first, so a missing table or an empty one leaves auto log-off off.
    // LogOffMinutes and UseEnterForNextField keep their earlier values in that case.
    AutoLogOff = false;
    TformSkwMainData* data = formSkwMainData();
    if (data && data->FolderHasTable(DataPath, QStringLiteral("zvopt.adt"))) {
        // Created once and reused; its connection is set again on every call because the practice
        // may have changed.
        if (!tblMainOpt) {
            tblMainOpt = std::make_unique<TcpTable>();
            tblMainOpt->setName(QStringLiteral("tblMainOpt"));
            tblMainOpt->setTableName(QStringLiteral("zvopt.adt"));
        }
        tblMainOpt->setConnection(&data->AdsConnection);
        tblMainOpt->Open();
        tblMainOpt->first();
        // Only the first row is read.
        if (!tblMainOpt->isEmpty()) {
            AutoLogOff = tblMainOpt->fieldByName("Auto Log Off").value().toBool();
            LogOffMinutes = int(tblMainOpt->fieldByName("Log Off Min").value().toLongLong());
            UseEnterForNextField =
                tblMainOpt->fieldByName("Use ENTER for next Field").value().toBool();
        }
        tblMainOpt->close();
    }
    ResetIdleTimer();
}

void TformSKWMain::ResetIdleTimer() {
    // Each call restarts the idle time from now; the timer runs only with AutoLogOff on.
    LastActivity = sys::now();
    if (AutoLogOff)
        timerAutoLogOff->start();
    else
        timerAutoLogOff->stop();
}

void TformSKWMain::mniChangePracticeClick() {
    ChangePractice(ChangeSender::Command);
}

// Closes all documents, then shows the open-database dialog until a practice is logged into, the
// user cancels, or a failure occurs. Each accepted practice clears the override mode, reconnects
// and shows the login. A refused login that asks for another practice goes round again. The result
// tells whether any dialog was accepted.
bool TformSKWMain::ChangePractice(ChangeSender sender) {
    LoginRoad road(*this);
    StatusBar->setCaption(QString());
    bool chosen = false;
    bool ends = false;
    // If the documents refuse to close, no dialog is shown, nothing ends and only the user panel
    // is refreshed.
    if (CloseAllDocuments()) {
        for (int pass = 0;; ++pass) {
            int result = QDialog::Rejected;
            {
                // The dialog is destroyed before the Terminating test below.
                TformOpenDatabase dialog(this);
                result = dialog.exec();
            }
            if (Terminating)
                return false;
            if (result != QDialog::Accepted) {
                // The first Cancel from the menu changes nothing and after "Data Path not
                // found" means no practice; any other leaves nobody logged in.
                ends = pass > 0 || sender == ChangeSender::StartUpLogin;
                break;
            }
            chosen = true;
            TimerMode->stop();
            panOverMode->hide();
            panOverMode->clear();
            miUndoOverride->setVisible(false);
            bool again = false;
            try {
                // Reconnects with DataPath as it stands after the dialog.
                formSkwMainData()->ChangePractice(DataPath, false);
                TformSKUserLogin login(*formSkwMainData(), this);
                if (!login.ShowLogin(UseEnterForNextField, formSkwMainData()->AdsConnection,
                                     true)) {
                    again = login.ChangePracticeChosen;
                    // A refused login without a new practice choice leaves nobody logged in.
                    ends = !again;
                }
                // Options are read only for a practice that goes on being used.
                if (!ends)
                    ReadPracticeOptions();
            } catch (const std::exception& error) {
                wid::showError(sys::messageOf(error), this);
                // At start-up a failure ends the program; from the menu it leaves the practice,
                // and the change-practice item stays visible.
                if (sender != ChangeSender::Command) {
                    Terminating = true;
                    return chosen;
                }
                LeavePractice();
                mniChangePractice->setVisible(true);
                return chosen;
            }
            if (!again)
                break;
        }
    }
    if (ends) {
        if (sender == ChangeSender::Command)
            EndWithoutLogin();
        else
            Terminating = true; // the start-up ends the program
        return chosen;
    }
    ShowUserPanel(CurrentUserCode.left(10));
    // A folder without practice data leaves the way to another practice (and its users) open.
    if (!DataAvailable) {
        mniChangePractice->setVisible(true);
        miSecurityLine->setVisible(true);
        miLoginAsAnotherUser->setVisible(true);
    }
    return chosen;
}

void TformSKWMain::RemoveLoggedInEntry() {
    TformSkwMainData* data = formSkwMainData();
    // Does nothing unless the user refresh timer runs. Stopping it at the end makes a second call
    // do nothing.
    if (!data || !timUpdateUser->isActive())
        return;
    try {
        if (data->tblLoggedIn.connection() && data->tblLoggedIn.connection()->connected())
            RemoveLoggedInUser(UserCode, ProgramId, data->tblLoggedIn);
    } catch (const std::exception& error) {
        // A failed removal is only logged; the timer is stopped anyway.
        qWarning() << "The logged-in entry stays behind:" << error.what();
    }
    timUpdateUser->stop();
}

void TformSKWMain::ConnectPracticeDictionary() {
    // Uses DataPath as it stands at the call.
    if (TformSkwMainData* data = formSkwMainData())
        data->ConnectPracticeDictionary(DataPath);
}
