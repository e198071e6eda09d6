/*
 * Owns the program's database connections and tables and takes them through start-up. ConnectRoot
 * connects to the root data folder and, when they are absent, builds the shared data dictionary
 * and practice list under an exclusive lock and a marker file, so that one workstation builds them
 * and an interrupted build is removed and redone; on errors it loops through the data-not-found
 * dialog. SetDataPath and ConnectPractice then open the practice connection, pointed at its
 * dictionary file when there is one. ReconnectPractice changes that connection's settings while
 * reopening its open tables. Settings and the last connection type come from LastCon.cfg beside
 * the program.
 */
#include "library/data/cp_data_module.h"

#include "library/data/advantage_funcs.h"
#include "library/data/cp_component_string_list.h"
#include "library/data/cp_registry.h"
#include "library/data/data_not_found.h"
#include "library/data/key_state.h"
#include "library/data/shared_data_scripts.h"
#include "library/util/built_in_settings.h"
#include "library/util/function_lib.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/db/exclusive_lock.h"
#include "platform/db/pg_dictionary.h"
#include "platform/db/query.h"
#include "platform/system/error.h"
#include "platform/system/group_files.h"
#include "platform/system/ini_file.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <memory>
#include <optional>

namespace {

const QString kDictionaryFile = QStringLiteral("zvddf.add");
const QString kSharedData = QStringLiteral("SharedData.add");
const QString kLastCon = QStringLiteral("LastCon.cfg");
const QString kPracticeListFile = QStringLiteral("ZVDBList.ADT");
// Held while one workstation makes what a new root folder lacks; the mark says an attempt
// began and has not finished (its process may have been killed).
const QString kCreationLock = QStringLiteral("SharedData.lck");
const QString kCreationMark = QStringLiteral("SharedData.new");
// This is two minutes of waiting for another workstation's creation lock before the folder is
// reported busy.
const int kCreationWaitMs = 120000;

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// most is how many trailing separators may go, -1 for all: C:/Data// with 1 gives C:/Data/.
QString chopSeparators(QString path, int most = -1) {
    while (most != 0 && !path.isEmpty() && isSeparator(path.back())) {
        path.chop(1);
        --most;
    }
    return path;
}

// The position of "\zvddf.add" (either separator, any case) in the path, or -1.
qsizetype dictionaryPosition(const QString& path) {
    // Every match is tried until one follows a separator: in C:/Data/ZVDDF.ADD the result is 7,
    // the separator's position.
    for (qsizetype at = path.indexOf(kDictionaryFile, 0, Qt::CaseInsensitive); at >= 0;
         at = path.indexOf(kDictionaryFile, at + 1, Qt::CaseInsensitive))
        if (at > 0 && isSeparator(path[at - 1]))
            return at - 1;
    return -1;
}

QStringList filesIn(const QString& folder) {
    // Names only, hidden and system files included, so the snapshot and the cleanup see every
    // file.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The root folder's files that every creation attempt may leave.
const char* const kSharedDataFiles[] = {"SharedData.add",          "SharedData.ai",
                                        "SharedData.am",           "ReportStorage.adt",
                                        "ReportStorage.adi",       "ReportSmartParam.adt",
                                        "ReportSmartParam.adi",    "ReportBundleActivity.adt",
                                        "ReportBundleActivity.adi"};

} // namespace

const QString TcpDataModule::UserAccountSuffix = QStringLiteral("Wkst");
const QString TcpDataModule::SecondAccountSuffix = QStringLiteral("Apx");
const QString TcpDataModule::DataNotFoundText = QStringLiteral(
    "Data is not found.  The data path has changed or the server is not found.  Check the server "
    "and retry the connection or change the data path.");

TcpDataModule::TcpDataModule(QObject* owner) : QObject(owner) {
    RegEntry = new tcpRegistry(this);
    RegEntry->DBListDesc = QStringLiteral("Clinova Database");

    const auto table = [](TcpTable& t, const char* name, const char* file, const char* index) {
        t.setName(QString::fromLatin1(name));
        t.setTableName(QString::fromLatin1(file));
        if (index)
            t.setIndexName(QString::fromLatin1(index));
    };
    table(tblDBList, "tblDBList", "Zvdblist.ADT", nullptr);
    table(tblLoggedIn, "tblLoggedIn", "ZVUSR.adt", "PRIMARY");
    table(tblPassword, "tblPassword", "zvpwd.adt", "PRIMARY");
    table(tblCustom, "tblCustom", "zvcpd.adt", nullptr);
    // tblCustom and tblCustomdd name the same table file.
    table(tblCustomdd, "tblCustomdd", "zvcpd.adt", nullptr);
    table(tblPracticeID, "tblPracticeID", "zvpra.adt", nullptr);
    table(tblSecPassword, "tblSecPassword", "zvsec.adt", "PRIMARY");
    QueryBuild.setName(QStringLiteral("QueryBuild"));
    QueryCreate.setName(QStringLiteral("QueryCreate"));
    qryTriggerCheck.setName(QStringLiteral("qryTriggerCheck"));
    qryMisc.setName(QStringLiteral("qryMisc"));
    AdsConnectionSecur.setUserName(BuiltInValue(BuiltInSecret::SecurityUser));
    AdsConnectionSecur.setPassword(BuiltInValue(BuiltInSecret::SecurityPassword));
    CreateScripts();

    WriteConnType = false;
    ProgramFolder = chopSeparators(sys::programFolder());
    // F8 or F7 held at start-up forgets the current practice path; F7 also forgets the root path.
    if (IsKeyHeld(Qt::Key_F8) || IsKeyHeld(Qt::Key_F7))
        RegEntry->ClearCurrentDataPath();
    if (IsKeyHeld(Qt::Key_F7))
        RegEntry->ClearRootDataPath();
    // ProgramFolder is set first because these reads go through LastConnectionFile, which is built
    // from it.
    PhoneHome = ReadSetting(QStringLiteral("PhoneHome"));
    Performance = ReadSetting(QStringLiteral("Performance"));
    RootConnectPauseMs = ReadPauseSetting(DefaultRootConnectPauseMs);
}

TcpDataModule::~TcpDataModule() = default;

void TcpDataModule::CreateScripts() {
    const auto list = [this](const char* name, const QStringList& lines) {
        auto* component = new TcpComponentStringList(this, QString::fromLatin1(name));
        component->setItems(lines);
        return component;
    };
    cslSharedData = list("cslSharedData", shared_data::DatabaseScript());
    cslShareddataSettings = list("cslShareddataSettings", shared_data::SettingsScript());
    cslSharedDataTables = list("cslSharedDataTables", shared_data::TablesScript());
    cslSharedDataUsers = list("cslSharedDataUsers", shared_data::UsersScript());
    cslSharedDataRights = list("cslSharedDataRights", shared_data::RightsScript());
    cslADOConnectionString = list("cslADOConnectionString", {});
    cslSelectPassword = list("cslSelectPassword", {});
}

// ---------------------------------------------------------------- server type

db::Connection::ServerType TcpDataModule::ConnectionServerType() const {
    // Every value other than stLocal and stInternet maps to a remote server.
    switch (ServerType) {
    case stLocal:
        return db::Connection::ServerType::Local;
    case stInternet:
        return db::Connection::ServerType::Internet;
    default:
        return db::Connection::ServerType::Remote;
    }
}

void TcpDataModule::ApplyServerType() {
    // Deleted rows are never shown and every server type reaches the files the same way: only
    // the connections record the type.
    if (ServerType < stRemote || ServerType > stInternet)
        wid::messageDlg(QStringLiteral("Server type has not been specified"), wid::MsgType::Error,
                        QMessageBox::Ok);
}

void TcpDataModule::SetLocalServer() {
    ServerType = stLocal;
    ApplyServerType();
}

void TcpDataModule::SetRemoteServer() {
    ServerType = stRemote;
    ApplyServerType();
}

// ---------------------------------------------------------------- root connection

QString TcpDataModule::GetRootDataPath() {
    return RegEntry->GetRootDataPath();
}

bool TcpDataModule::CheckRights(const QString& folder) {
    bool ok = false;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        // A write test: the probe file is created or emptied, closed when probe goes out of scope,
        // and left in the folder.
        QFile probe(sys::resolvePath(sys::joinPath(folder, QStringLiteral("rtest.tst"))));
        ok = probe.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // The message is shown here for every failure, including an empty path or one that is not a
    // folder.
    if (!ok)
        wid::messageDlg(QStringLiteral("You do not have rights to this data path."),
                        wid::MsgType::Error, QMessageBox::Ok);
    return ok;
}

bool TcpDataModule::ConnectRoot(const QString& rootPath) {
    QString path = rootPath;
    RootConnectFailed = false;
    while (true) {
        // Each pass converts the path again, so a path chosen through the browse dialog is
        // converted too.
        path = sys::fromOutsidePath(path);
        AdsConnectionRoot.disconnect();
        AdsConnectionRoot.setPath(path);
        AdsConnectionRoot.setServerType(ConnectionServerType());
        QString details;
        try {
            AdsConnectionRoot.connect();
            const QString folder = AdsConnectionRoot.folder();
            if (!CheckRights(folder)) {
                details = QStringLiteral("You do not have rights to ") + path + QLatin1Char('.');
            } else if (!SharedDataReady(folder) || !tblDBList.CanOpen()) {
                // Several workstations may find the folder new at the same moment: one makes
                // what is missing while the others wait, then they look again.
                const db::ExclusiveLock lock(sys::joinPath(folder, kCreationLock), kCreationWaitMs);
                if (!lock.held())
                    throw db::Error(db::DataUnavailable,
                                    QStringLiteral("Another workstation is preparing the root "
                                                   "data folder ") +
                                        folder + QStringLiteral(". Please try again later."));
                // Checked again under the lock: another workstation may have finished while this
                // one waited, and then nothing is rebuilt.
                if (!SharedDataReady(folder)) {
                    // Leftovers of an interrupted attempt go first, since a table already there
                    // would make the scripts fail.
                    RemoveHalfMadeSharedData();
                    CreateSharedData();
                }
                if (!tblDBList.CanOpen()) {
                    // A list that is there but cannot be opened is reported, never replaced.
                    if (PracticeListExists())
                        tblDBList.Open();
                    if (!CreatePracticeList())
                        throw db::Error(db::DataUnavailable,
                                        QStringLiteral("The practice list cannot be created in ") +
                                            folder);
                }
            }
        } catch (const db::Error& error) {
            details = error.message();
        }
        // Success needs both no error text and a live connection; everything else shows the
        // dialog.
        if (details.isEmpty() && AdsConnectionRoot.connected()) {
            ShowStatus(QStringLiteral("Connecting."));
            break;
        }
        const int answer = ShowDataNotFound(details);
        AdsConnectionRoot.disconnect();
        // Change Data browses for a new root and the loop tries it; Retry tries the same path; any
        // other answer leaves the loop without a connection.
        if (answer == TFormDataNotFound::ChangeData) {
            RegEntry->BrowseRootDataPath(path);
            path = RegEntry->GetRootDataPath();
        } else if (answer != TFormDataNotFound::Retry) {
            break;
        }
    }
    // A failed root connection sets RootConnectFailed, asks the application to quit and returns
    // false.
    if (!AdsConnectionRoot.connected()) {
        RootConnectFailed = true;
        RequestTerminate();
        return false;
    }
    // The pause from LastCon.cfg, or its default, runs before the root connection is closed and
    // the practice list is activated.
    if (RootConnectPauseMs > 0)
        QThread::msleep(RootConnectPauseMs);
    AdsConnectionRoot.disconnect();
    tblDBList.SetActive(true);
    return true;
}

void TcpDataModule::RequestTerminate() {
    QCoreApplication::quit();
}

int TcpDataModule::ShowDataNotFound(const QString& details) {
    TFormDataNotFound dialog(qobject_cast<QWidget*>(parent()));
    dialog.lblMain->setText(DataNotFoundText);
    dialog.Memo->setPlainText(MaskSecrets(details));
    const int result = dialog.exec();
    // Closing the dialog, or any result other than Change Data and Retry, counts as Cancel.
    return result == TFormDataNotFound::ChangeData || result == TFormDataNotFound::Retry
               ? result
               : int(TFormDataNotFound::Cancel);
}

void TcpDataModule::ShowStatus(const QString& text) {
    if (!StatusControl)
        return;
    StatusControl->setText(text);
    // Lets the label repaint while the caller keeps the event loop busy; without a status label
    // nothing happens.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- practice connection

void TcpDataModule::SetDataPath(const QString& path, bool remember) {
    // The connection is closed before its path changes; remember stores the path and makes the
    // next ConnectPractice record the connection type.
    AdsConnection.disconnect();
    AdsConnection.setPath(path);
    if (remember)
        RegEntry->SetCurrentDataPath(path);
    WriteConnType = remember;
}

void TcpDataModule::ConnectPractice() {
    ApplyServerType();
    AdsConnection.setServerType(ConnectionServerType());
    const QString path = AdsConnection.path();
    const QString native = sys::fromOutsidePath(path);
    // On a database server the dictionary is in the practice's schema, not a file.
    const bool hasDictionary =
        AdsConnection.remote()
            ? db::Dictionary::onServer(AdsConnection)
            : sys::fileExistsCaseInsensitive(JoinDataPath(native, kDictionaryFile)) ||
                  QFileInfo(sys::resolvePath(native)).isFile();
    if (hasDictionary) {
        SyncDictionaryUsers(AdsConnection);
        AdsConnection.disconnect();
        // A folder path is pointed at its dictionary unless it already names one or is itself a
        // file: the folder, with its trailing separators removed, is joined with zvddf.add.
        if (dictionaryPosition(native) < 0 &&
            (AdsConnection.remote() || !QFileInfo(sys::resolvePath(native)).isFile()))
            AdsConnection.setPath(sys::joinPath(chopSeparators(native), kDictionaryFile));
    }
    AdsConnection.connect();
    // The type is written once, right after a remembered path connects.
    if (WriteConnType) {
        WriteConnectionType();
        WriteConnType = false;
    }
}

void TcpDataModule::ChangePractice(const QString& path, bool remember) {
    // Only the practice connection is closed; the root and other connections stay as they are.
    Disconnect(false);
    SetDataPath(path, remember);
    ConnectPractice();
}

void TcpDataModule::ConnectAsUser(const QString& userName, const QString& password) {
    ReconnectPractice([&] {
        AdsConnection.setUserName(userName);
        AdsConnection.setPassword(password);
    });
}

void TcpDataModule::ReconnectPractice(const std::function<void()>& change,
                                      const std::function<void()>& undo) {
    db::Connection& connection = AdsConnection;
    struct Held {
        db::Dataset* dataset;
        db::Dataset::Bookmark row;
    };
    QList<Held> held;
    // Each open dataset is recorded with its row, -1 when empty, to be reopened after the
    // reconnect or after a successful undo.
    for (db::Dataset* d : connection.openDatasets())
        held << Held{d, d->isEmpty() ? -1 : d->bookmark()};
    const auto reopen = [&held] {
        for (const Held& h : held) {
            try {
                h.dataset->open();
                // A row is restored only when its bookmark is still valid after reopening.
                if (h.row >= 0 && h.dataset->bookmarkValid(h.row))
                    h.dataset->gotoBookmark(h.row);
            } catch (const std::exception& error) {
                // Its window opens it again when it needs it.
                qWarning() << "A table stays closed after the reconnect:" << error.what();
            }
        }
    };
    // change runs with the connection closed, so the new settings take effect on the next connect.
    connection.disconnect();
    try {
        change();
        connection.connect();
    } catch (const std::exception&) {
        // Without undo the datasets stay closed; in both cases the original error is raised again
        // for the caller.
        if (undo) {
            try {
                undo();
                connection.connect();
                reopen();
            } catch (const std::exception& error) {
                qWarning() << "The previous connection did not come back:" << error.what();
            }
        }
        throw;
    }
    reopen();
}

void TcpDataModule::Disconnect(bool all) {
    AdsConnection.disconnect();
    // Disconnect(false) closes only the practice connection; true also closes the build query,
    // four tables and the seven listed connections.
    if (!all)
        return;
    QueryBuild.close();
    for (TcpTable* table : {&tblDBList, &tblCustom, &tblCustomdd, &tblPassword})
        table->close();
    for (db::Connection* connection :
         {&AdsConnectionRoot, &AdsConnectionSecur, &AdsConnectiontest, &AdsConnectionShared,
          &AdsConnMR, &AdsDictionary, &AdsConnection})
        connection->disconnect();
}

bool TcpDataModule::FolderHasTable(const QString& folder, const QString& table) const {
    if (folder.isEmpty())
        return false;
    // A throwaway connection: it only carries the server type and path for the lookup and is
    // destroyed on return.
    db::Connection probe;
    probe.setServerType(ConnectionServerType());
    probe.setPath(sys::fromOutsidePath(folder));
    return ConnectionHasTable(probe, table);
}

bool TcpDataModule::ConnectionHasTable(db::Connection& connection, const QString& table) {
    return !connection.path().isEmpty() && TableInFolder(&connection, connection.path(), table);
}

bool TcpDataModule::TableInFolder(db::Connection* connection, const QString& folder,
                                  const QString& table) {
    if (connection && connection->remote()) {
        try {
            // A server that cannot answer counts as having the table, so a connection problem
            // never makes the table look absent.
            return connection->hasTable(table);
        } catch (const db::Error& error) {
            qInfo() << "The server did not say whether" << table << "is there:" << error.what();
            return true;
        }
    }
    // On files, the check is a case-insensitive file lookup in the folder.
    return !folder.isEmpty() && sys::fileExistsCaseInsensitive(JoinDataPath(folder, table));
}

QString TcpDataModule::GetCurrentPath() {
    const QString remembered = sys::fromOutsidePath(RegEntry->GetCurrentDataPath());
    QString result = remembered;
    if (AdsConnection.connected()) {
        const QString connected = sys::fromOutsidePath(AdsConnection.path());
        // The connected path wins unless it is just the remembered folder's dictionary file.
        if (connected.compare(sys::joinPath(remembered, kDictionaryFile), Qt::CaseInsensitive) != 0)
            result = connected;
    }
    result = chopSeparators(result);
    if (const qsizetype at = dictionaryPosition(result); at >= 0)
        result.remove(at, kDictionaryFile.size() + 1);
    return result;
}

QString TcpDataModule::GetDataSetName() {
    if (!tblDBList.active())
        tblDBList.Open();
    tblDBList.first();
    // Data Path values lose one trailing separator and the current path up to two before a
    // case-insensitive compare; the first match wins and leaves the table cursor on it.
    const QString wanted = chopSeparators(GetCurrentPath(), 2);
    for (; !tblDBList.eof(); tblDBList.next()) {
        const QString path =
            chopSeparators(sys::fromOutsidePath(tblDBList.fieldByName("Data Path").asString()), 1);
        if (path.compare(wanted, Qt::CaseInsensitive) == 0)
            return tblDBList.fieldByName("DataSet Name").asString();
    }
    // When nothing matches, this text is returned instead of an error.
    return QStringLiteral("Data Set Name has been removed.");
}

QString TcpDataModule::GetUserCode() const {
    const QString name = AdsConnection.userName().trimmed();
    const QString upper = name.toUpper();
    // Suffixes are compared case-insensitively: smithWKST gives smith and jdoeapx gives jdoe.
    // ADSSYS and STARTUP come back whole, and any other name gives an empty code.
    if (upper.endsWith(UserAccountSuffix.toUpper()))
        return name.chopped(UserAccountSuffix.size());
    if (upper.endsWith(SecondAccountSuffix.toUpper()))
        return name.chopped(SecondAccountSuffix.size());
    if (upper == QLatin1String("ADSSYS") || upper == QLatin1String("STARTUP"))
        return name;
    return {};
}

QString TcpDataModule::JoinDataPath(const QString& folder, const QString& fileName) {
    QString base = sys::fromOutsidePath(folder);
    if (const qsizetype at = dictionaryPosition(base); at >= 0)
        base = base.left(at);
    base = chopSeparators(base, 1);
    const QString name = sys::fromOutsidePath(fileName);
    // A name that already starts with a separator is not given another.
    if (name.startsWith(QLatin1Char('/')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

// ---------------------------------------------------------------- "LastCon.cfg"

QString TcpDataModule::LastConnectionFile() const {
    return sys::resolvePath(sys::joinPath(ProgramFolder, kLastCon));
}

QString TcpDataModule::GetLastConnectionType() const {
    try {
        return sys::IniFile(LastConnectionFile())
            .readString(QStringLiteral("Connection"), QStringLiteral("Type"));
    } catch (const std::exception&) {
        // An unreadable file gives an empty type.
        return {};
    }
}

QString TcpDataModule::ReadSetting(const QString& name) const {
    QString fallback;
    if (name == QLatin1String("Performance"))
        fallback = QStringLiteral("OFF");
    else if (name == QLatin1String("PhoneHome"))
        fallback = QStringLiteral("ON");
    // Only Performance (OFF), PhoneHome and Mobile1 to Mobile7 (ON) have defaults; any other name
    // returns empty without reading the file.
    for (int i = 1; i <= 7; ++i)
        if (name == QStringLiteral("Mobile%1").arg(i))
            fallback = QStringLiteral("ON");
    if (fallback.isEmpty())
        return {};
    try {
        return sys::IniFile(LastConnectionFile())
            .readString(QStringLiteral("Settings"), name, fallback)
            .toUpper();
    } catch (const std::exception&) {
        return fallback;
    }
}

int TcpDataModule::ReadPauseSetting(int fallback) const {
    try {
        bool ok = false;
        // Empty, non-numeric, negative or over-60000 values, and a read error, all give the
        // fallback.
        const int ms =
            sys::IniFile(LastConnectionFile())
                .readString(QStringLiteral("Settings"), QStringLiteral("RootConnectPauseMs"))
                .trimmed()
                .toInt(&ok);
        // Beyond a minute it is a typing error, not a wish to wait.
        return ok && ms >= 0 && ms <= 60000 ? ms : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

void TcpDataModule::WriteConnectionType() {
    const QString type = AdsConnection.connectionType();
    // An empty type is not written; a non-empty one is saved at once.
    if (type.isEmpty())
        return;
    sys::IniFile ini(LastConnectionFile());
    ini.writeString(QStringLiteral("Connection"), QStringLiteral("Type"), type);
    ini.save();
}

// ---------------------------------------------------------------- shared data, practice list

QString TcpDataModule::RootFolder() const {
    return sys::resolvePath(chopSeparators(sys::fromOutsidePath(AdsConnectionRoot.path())));
}

bool TcpDataModule::SharedDataReady(const QString& folder) {
    // The creation mark outranks a finished-looking dictionary, so an attempt that was cut off is
    // always treated as not ready.
    if (sys::fileExistsCaseInsensitive(sys::joinPath(folder, kCreationMark)))
        return false;
    if (AdsConnectionRoot.remote())
        return db::Dictionary::onServer(AdsConnectionRoot);
    return sys::fileExistsCaseInsensitive(sys::joinPath(folder, kSharedData));
}

bool TcpDataModule::PracticeListExists() {
    if (AdsConnectionRoot.remote())
        return AdsConnectionRoot.hasTable(kPracticeListFile);
    return sys::fileExistsCaseInsensitive(sys::joinPath(RootFolder(), kPracticeListFile));
}

void TcpDataModule::RemoveSharedDataOnServer() {
    // As the root's own role (libpq's defaults), which made the schema and owns what is in it.
    db::Connection& connection = AdsConnectiontest;
    // Any open statement on the build query is closed before its connection is dropped.
    QueryCreate.CloseStatement();
    connection.disconnect();
    connection.setUserName(QString());
    connection.setPassword(QString());
    connection.setServerType(ConnectionServerType());
    connection.setPath(RootFolder());
    // On a file-based root there is nothing on a server to drop.
    if (!connection.remote())
        return;
    QStringList tables = shared_data::TableNames();
    // The report tables are listed as file names; their .adt names without the extension are added
    // to the tables to drop.
    for (const char* file : kSharedDataFiles)
        if (QString name = QString::fromLatin1(file); name.endsWith(QLatin1String(".adt")))
            tables << name.chopped(4);
    db::Query drop(&connection);
    for (const QString& table : tables) {
        // Absent tables are skipped, since an interrupted attempt may have made only some of them.
        if (!connection.hasTable(table))
            continue;
        drop.setSqlText(QStringLiteral("DROP TABLE \"%1\"").arg(table));
        drop.execSql();
    }
    drop.close();
    // The dictionary schema goes after its tables.
    db::dropPgDictionary(connection.pg(), connection.schema());
    connection.disconnect();
}

bool TcpDataModule::IsSharedDataFile(const QString& name) {
    // Built once per process: the listed files plus a .adt and a .adi name for every shared table,
    // matched case-insensitively.
    static const QStringList names = [] {
        QStringList out;
        for (const char* file : kSharedDataFiles)
            out << QString::fromLatin1(file);
        for (const QString& table : shared_data::TableNames())
            out << table + QStringLiteral(".adt") << table + QStringLiteral(".adi");
        return out;
    }();
    return names.contains(name, Qt::CaseInsensitive);
}

void TcpDataModule::RemoveHalfMadeSharedData() {
    // Called with the creation lock held and no finished dictionary: whatever shared-data
    // files lie there are the rest of an attempt that did not finish, and would make every
    // new attempt fail on a table that already exists.
    const QString root = RootFolder();
    // On a server its objects go first, then any local shared-data files.
    if (AdsConnectionRoot.remote())
        RemoveSharedDataOnServer();
    for (const QString& name : filesIn(root))
        if (IsSharedDataFile(name))
            QFile::remove(QDir(root).filePath(name));
    // The mark goes last, so an interruption before it leaves the folder still marked and the next
    // attempt cleans again.
    if (const QString mark = sys::findInFolder(root, kCreationMark); !mark.isEmpty())
        QFile::remove(mark);
}

bool TcpDataModule::CreateSharedData() {
    const QString root = RootFolder();
    // These are the folder's files before the attempt, so a failed attempt removes only what it
    // added.
    sharedDataBefore_ = filesIn(root);
    QFile mark(sys::joinPath(root, kCreationMark));
    // The mark is made before any script runs; failing to make it is not an error.
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
    QCoreApplication::processEvents();
    // The messages are indexed by step: 0 connecting or preparing settings, 1 dictionary, 2
    // settings, 3 tables, 4 users, 5 rights. A failing tables script shows message 3.
    const QStringList failures{
        QStringLiteral("Could not create data. Please check your settings and try again."),
        QStringLiteral("Could not create the Database Dictionary. Please check your settings and "
                       "try again."),
        QStringLiteral("Could not update the shared database dictionary settings. Please check "
                       "your settings and try again."),
        QStringLiteral("Could not create the shared data tables. Please check your settings and "
                       "try again."),
        QStringLiteral("Could not setup users in the shared database. Please check your settings "
                       "and try again."),
        QStringLiteral("Could not setup users rights in the shared database. Please check your "
                       "settings and try again.")};
    int step = 0;
    bool created = false;
    try {
        AdsConnectiontest.setServerType(ConnectionServerType());
        MakeSharedData(AdsConnectiontest, QueryCreate, root,
                       {cslSharedData->Items(), cslShareddataSettings->Items(),
                        cslSharedDataTables->Items(), cslSharedDataUsers->Items(),
                        cslSharedDataRights->Items()},
                       &step);
        created = true;
    } catch (const std::exception& error) {
        wid::messageDlg(failures[step] + QStringLiteral("\rError received: ") +
                            MaskSecrets(sys::messageOf(error)),
                        wid::MsgType::Warning, QMessageBox::Ok);
        // Cleanup runs while the snapshot is still set, so only files this attempt made are
        // removed.
        CleanUpSharedData();
    }
    // These run after success and failure alike; the mark goes last.
    sharedDataBefore_.reset();
    AdsConnectiontest.disconnect();
    QueryCreate.CloseStatement();
    mark.remove();
    return created;
}

void TcpDataModule::MakeSharedData(db::Connection& setup, db::Query& query, const QString& root,
                                   const QList<QStringList>& scripts, int* step) {
    *step = 0;
    setup.disconnect();
    setup.setUserName(QString());
    setup.setPassword(QString());
    setup.setPath(root);
    setup.connect();
    *step = 1;
    // Dictionary-exists errors are ignored for the database script; every script raises any other
    // error.
    ExecScript(query, scripts.value(0), true, true);
    *step = 0;
    // The step is back at 0 while the settings are prepared, so a short script reports the general
    // message.
    QStringList settings = scripts.value(1);
    // Script lines are counted from 1, hence the -1 below; a script shorter than the temp path
    // line is refused.
    if (settings.size() < shared_data::TempTablePathLine)
        throw std::runtime_error("The settings script has no table path lines.");
    // The folder goes into the script as a quoted text: its apostrophes cannot end it.
    const QString tablePath =
        shared_data::Quoted(GetUNCPath(JoinDataPath(setup.folder(), QStringLiteral("\\"))));
    settings[shared_data::DefaultTablePathLine - 1] = tablePath;
    settings[shared_data::TempTablePathLine - 1] = tablePath;
    // The scripts after the first run against the new SharedData.add dictionary as ADSSYS with an
    // empty password.
    setup.disconnect();
    setup.setPath(JoinDataPath(root, kSharedData));
    setup.setUserName(QStringLiteral("ADSSYS"));
    setup.setPassword(QString());
    setup.connect();
    const QList<QStringList> rest{settings, scripts.value(2), scripts.value(3), scripts.value(4)};
    // Settings, tables, users and rights run as steps 2 to 5.
    for (int i = 0; i < rest.size(); ++i) {
        *step = i + 2;
        ExecScript(query, rest[i], true, false);
    }
}

void TcpDataModule::CleanUpSharedData() {
    AdsConnectiontest.disconnect();
    QueryCreate.CloseStatement();
    const QString root = RootFolder();
    // On a server, a cleanup error is only logged and local files are left alone.
    if (AdsConnectionRoot.remote()) {
        // With the creation lock held nothing of the shared data was there before the attempt.
        try {
            RemoveSharedDataOnServer();
        } catch (const std::exception& error) {
            qWarning() << "The unfinished shared data stays on the server:" << error.what();
        }
        return;
    }
    // Without a snapshot, every shared-data file name found in the folder is removed.
    if (!sharedDataBefore_) {
        for (const char* name : kSharedDataFiles) {
            const QString found = sys::findInFolder(root, QString::fromLatin1(name));
            if (!found.isEmpty())
                QFile::remove(found);
        }
        return;
    }
    // Within an attempt only what it made goes (another workstation's files stay), so that
    // the next attempt starts as this one did.
    for (const QString& name : filesIn(root))
        if (!sharedDataBefore_->contains(name) && IsSharedDataFile(name))
            QFile::remove(QDir(root).filePath(name));
}

void TcpDataModule::MakePracticeList(db::Connection& connection) {
    TcpTable table(&connection);
    table.setName(QStringLiteral("tblNewDBList"));
    table.setTableName(kPracticeListFile);
    // Four fixed-width character fields: DataSet Name 35, Data Path 128, GL_Practice_ID 38,
    // UserApiKey 32.
    table.createFieldDefs() = {{QStringLiteral("DataSet Name"), db::FieldType::Char, 35},
                               {QStringLiteral("Data Path"), db::FieldType::Char, 128},
                               {QStringLiteral("GL_Practice_ID"), db::FieldType::Char, 38},
                               {QStringLiteral("UserApiKey"), db::FieldType::Char, 32}};
    table.CreateTable();
}

bool TcpDataModule::CreatePracticeList() {
    const QString root = RootFolder();
    try {
        // An existing list is never replaced, even when it cannot be opened.
        if (PracticeListExists())
            return false;
        // A root folder that is not there is made first.
        if (!QFileInfo(root).isDir())
            sys::makeGroupFolders(root);
        MakePracticeList(AdsConnectionRoot);
    } catch (const std::exception&) {
        return false;
    }
    // The remembered practice path is cleared only after a new list is made; any error, or an
    // existing list, gives false.
    RegEntry->SetCurrentDataPath(QString());
    return true;
}
