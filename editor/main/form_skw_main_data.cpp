// The main window's practice data: start-up, practice options, change of practice and the
// logged-in entry at the end.
#include "editor/login/form_sk_user_login.h"
#include "editor/login/login_session.h"
#include "editor/main/form_open_database.h"
#include "editor/main/form_skw_main.h"
#include "editor/main/main_status_bar.h"
#include "library/data/cp_registry.h"
#include "library/data/logged_in_users.h"
#include "library/data/password_policy.h"
#include "library/data/skw_main_data.h"
#include "library/util/function_lib.h"
#include "platform/db/error.h"
#include "platform/system/clock.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <memory>

namespace {

const QString ProgramId = QStringLiteral("Scrivora");
const QString TransactionsTable = QStringLiteral("ZvTrn.Adt");
const QString PracticeListFile = QStringLiteral("ZVDBLIST.adt");

bool hasFile(const QString& folder, const QString& name) {
    return !folder.isEmpty() && sys::fileExistsCaseInsensitive(sys::joinPath(folder, name));
}

} // namespace

void TformSKWMain::DataStartUp() {
    QCoreApplication::processEvents();
    auto* data = new TformSkwMainData(this);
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

    RootDataPath = data->GetRootDataPath();
    DataPath = ChooseDataPath();
    if (data->RootConnectFailed) {
        Terminating = true;
        return;
    }
    // Opened through its dictionary: the folder, ending in its separator.
    if (DataPath.endsWith(QLatin1String("zvddf.add"), Qt::CaseInsensitive))
        DataPath.chop(9);
    if (!DataPath.isEmpty() && !CheckDataPath() && !practiceChosen_)
        DataPath.clear();
    if (Terminating)
        return;
    if (!DataPath.isEmpty() && QDir::cleanPath(DataPath) != QDir::cleanPath(ExeFolder)) {
        ReadPracticeOptions();
    } else {
        SetDataFunctionsOff();
        DataPath = ExeFolder;
        wid::messageDlg(QStringLiteral("Data Files not found.  Data Capabilities of Scrivora will "
                                       "not function."),
                        wid::MsgType::Information, QMessageBox::Ok, this);
    }

    if (arguments_.value(2) != QLatin1String("CS")) {
        // Without the logged-in users table nobody could log in: the program ends.
        try {
            const QString root = RegReadString(sys::RegistryRoot::CurrentUser, tcpRegistry::Key,
                                               QStringLiteral("Root Data Path"));
            if (!data->AdsConnectionRoot.connected() && !data->ConnectRoot(root)) {
                Terminating = true;
                return;
            }
            if (!data->tblLoggedIn.CanOpen())
                CreateLoggedInTable(sys::fromOutsidePath(root), QString(), data->AdsConnectionRoot);
            if (!data->tblLoggedIn.active())
                data->tblLoggedIn.Open();
        } catch (const std::exception& error) {
            wid::showError(
                db::Error(db::DataUnavailable, QString::fromUtf8(error.what())).message(), this);
            Terminating = true;
            return;
        }
        UserCode = arguments_.value(2);
        UserPassword = arguments_.value(3) == QLatin1String("CS") ? QString() : arguments_.value(3);
        CurrentUserCode = UserCode.left(10);
    }
    if (!StartUpLogin()) {
        Terminating = true;
        return;
    }
    ShowUserPanel(CurrentUserCode.left(10));
}

bool TformSKWMain::StartUpLogin() {
    TformSkwMainData* data = formSkwMainData();
    const bool silent =
        !arguments_.value(1).isEmpty() && arguments_.value(2) != QLatin1String("CS");
    const QString code = UserCode;
    const QString password = UserPassword;
    UserCode.clear();
    UserPassword.clear();
    if (silent) {
        TformSKUserLogin login(*data, this);
        login.ShowLogin(UseEnterForNextField, data->AdsConnection, false);
        if (!login.HasUsers()) {
            // No login in a practice without users: the command line's user stands.
            UserCode = code;
            UserPassword = password;
            CurrentUserCode = code.left(10);
            return true;
        }
        login.edUserCode->setText(code.toUpper());
        login.edPassWord->setText(password.toUpper());
        try {
            login.btnOKClick();
        } catch (const std::exception& error) {
            wid::showError(QString::fromUtf8(error.what()), this);
            return false;
        }
        // A silent login that does not authenticate a user falls back to the login window.
        if (login.LoginDone && CurrentAccessLevel >= 1)
            return CheckPermission(215, true);
    }
    SetHandOverHeld(true);
    bool loggedIn = false;
    bool changePractice = false;
    {
        TformSKUserLogin login(*data, this);
        try {
            loggedIn = login.ShowLogin(UseEnterForNextField, data->AdsConnection, true);
        } catch (const std::exception& error) {
            wid::showError(QString::fromUtf8(error.what()), this);
        }
        changePractice = !loggedIn && login.ChangePracticeChosen;
    }
    SetHandOverHeld(false);
    if (loggedIn)
        return true;
    if (!changePractice)
        return false;
    ChangePractice(false);
    return !Terminating;
}

TcpDataModule* TformSKWMain::SessionData() {
    return formSkwMainData();
}

void TformSKWMain::SetSession(const QString& code, const QString& password, int level) {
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
    return timerAutoLogOff && timerAutoLogOff->isActive();
}

void TformSKWMain::ShowOverrideMode(const QString& text) {
    panOverMode->setText(text);
    panOverMode->show();
    miUndoOverride->setVisible(true);
    TimerMode->start();
}

void TformSKWMain::miLoginAsAnotherUserClick() {
    TformSkwMainData* data = formSkwMainData();
    if (!data)
        return;
    bool changePractice = false;
    {
        TformSKUserLogin login(*data, this);
        try {
            if (login.ShowLogin(UseEnterForNextField, data->AdsConnection, true)) {
                ShowUserPanel(CurrentUserCode.left(10));
                return;
            }
        } catch (const std::exception& error) {
            wid::showError(QString::fromUtf8(error.what()), this);
            return;
        }
        changePractice = login.ChangePracticeChosen;
    }
    if (changePractice)
        ChangePractice(true);
}

void TformSKWMain::WriteLogOutRow() {
    TformSkwMainData* data = formSkwMainData();
    if (!data || pnlUser->text().isEmpty() || !pnlUser->isVisible())
        return;
    TcpTable log(&data->AdsConnection);
    log.setTableName(QStringLiteral("zvLIO.adt"));
    DeclareEditorLoginLogFields(log);
    WriteLoginAudit(pnlUser->text(), QStringLiteral("Out"), QStringLiteral("[Sk]Exited program"),
                    true, log, QString(), true);
}

QString TformSKWMain::ChooseDataPath() {
    TformSkwMainData* data = formSkwMainData();
    const QString second = sys::fromOutsidePath(arguments_.value(1));
    const QString root = sys::fromOutsidePath(RootDataPath);
    const auto connected = [&] {
        PracticeName = data->GetDataSetName();
        setWindowTitle(QStringLiteral("Scrivora - ") + PracticeName);
        return data->AdsConnection.path();
    };
    if (!second.isEmpty()) {
        if (hasFile(root, PracticeListFile) && ConnectStartPractice())
            return connected();
        if (data->RootConnectFailed)
            return {};
        // A folder that is not there is asked about (CheckDataPath); one that is there but
        // cannot be connected leaves the data functions off rather than on without data.
        return sys::folderExistsCaseInsensitive(second) ? QString() : second;
    }
    if (!hasFile(root, PracticeListFile))
        return {};
    if (ConnectStartPractice())
        return connected();
    return {};
}

bool TformSKWMain::ConnectStartPractice() {
    TformSkwMainData* data = formSkwMainData();
    QString path = arguments_.value(1);
    if (path.isEmpty())
        path = data->RegEntry->GetCurrentDataPath();
    path = sys::fromOutsidePath(path);
    if (path.isEmpty() || !hasFile(path, TransactionsTable))
        return false;
    try {
        if (!data->ConnectRoot(RootDataPath))
            return false;
        data->SetDataPath(path, false);
        data->ConnectPractice();
        return true;
    } catch (const std::exception& error) {
        qInfo() << "No practice connection:" << error.what();
        return false;
    }
}

bool TformSKWMain::CheckDataPath() {
    practiceChosen_ = false;
    if (sys::folderExistsCaseInsensitive(DataPath))
        return true;
    wid::messageDlg(QStringLiteral("Data Path not found.  Please choose another practice."),
                    wid::MsgType::Information, QMessageBox::Ok, this);
    practiceChosen_ = ChangePractice(false);
    return false;
}

void TformSKWMain::ReadPracticeOptions() {
    AutoLogOff = false;
    TformSkwMainData* data = formSkwMainData();
    if (data && hasFile(DataPath, QStringLiteral("zvopt.adt"))) {
        if (!tblMainOpt) {
            tblMainOpt = std::make_unique<TcpTable>();
            tblMainOpt->setName(QStringLiteral("tblMainOpt"));
            tblMainOpt->setTableName(QStringLiteral("zvopt.adt"));
        }
        tblMainOpt->setConnection(&data->AdsConnection);
        tblMainOpt->Open();
        tblMainOpt->first();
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
    LastActivity = sys::now();
    if (AutoLogOff)
        timerAutoLogOff->start();
    else
        timerAutoLogOff->stop();
}

void TformSKWMain::mniChangePracticeClick() {
    ChangePractice(true);
}

bool TformSKWMain::ChangePractice(bool fromCommand) {
    StatusBar->setCaption(QString());
    bool chosen = false;
    bool loginCancelled = false;
    if (CloseAllDocuments()) {
        for (int pass = 0;; ++pass) {
            int result = QDialog::Rejected;
            {
                TformOpenDatabase dialog(this);
                result = dialog.exec();
            }
            if (Terminating)
                return false;
            if (result != QDialog::Accepted) {
                // From the menu nothing changes; at start-up it means no practice.
                if (pass == 0 || !fromCommand)
                    break;
            } else {
                chosen = true;
            }
            TimerMode->stop();
            panOverMode->hide();
            panOverMode->clear();
            miUndoOverride->setVisible(false);
            try {
                formSkwMainData()->ChangePractice(DataPath, false);
            } catch (const std::exception& error) {
                wid::showError(QString::fromUtf8(error.what()), this);
            }
            bool again = false;
            {
                TformSKUserLogin login(*formSkwMainData(), this);
                try {
                    if (!login.ShowLogin(UseEnterForNextField, formSkwMainData()->AdsConnection,
                                         true)) {
                        again = login.ChangePracticeChosen;
                        loginCancelled = !again;
                    }
                } catch (const std::exception& error) {
                    wid::showError(QString::fromUtf8(error.what()), this);
                    loginCancelled = true;
                }
            }
            ReadPracticeOptions();
            if (!again)
                break;
        }
    }
    if (loginCancelled) {
        if (!fromCommand) {
            Terminating = true; // the start-up ends the program
        } else {
            close();
        }
        return chosen;
    }
    ShowUserPanel(CurrentUserCode.left(10));
    return chosen;
}

void TformSKWMain::RemoveLoggedInEntry() {
    TformSkwMainData* data = formSkwMainData();
    if (!data || !timUpdateUser->isActive())
        return;
    try {
        if (data->tblLoggedIn.connection() && data->tblLoggedIn.connection()->connected())
            RemoveLoggedInUser(UserCode, ProgramId, data->tblLoggedIn);
    } catch (const std::exception& error) {
        qWarning() << "The logged-in entry stays behind:" << error.what();
    }
    timUpdateUser->stop();
}
