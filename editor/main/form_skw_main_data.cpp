// The main window's practice data: start-up, practice options, change of practice and the
// logged-in entry at the end.
#include "editor/main/form_open_database.h"
#include "editor/main/form_skw_main.h"
#include "editor/main/main_status_bar.h"
#include "library/data/cp_registry.h"
#include "library/data/logged_in_users.h"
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
            throw db::Error(db::DataUnavailable, QString::fromUtf8(error.what()));
        }
        UserCode = arguments_.value(2);
        UserPassword = arguments_.value(3) == QLatin1String("CS") ? QString() : arguments_.value(3);
        // The login (silent with the command line's user, or through the login window) comes
        // with the login window; a practice without users needs none.
    }
    ShowUserPanel(UserCode.left(10));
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
            // The login in the new practice comes with the login window; a practice without
            // users needs none, so there is no further pass.
            ReadPracticeOptions();
            break;
        }
    }
    ShowUserPanel(UserCode.left(10));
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
