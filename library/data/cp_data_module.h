#pragma once

#include "library/data/cp_query.h"
#include "library/data/cp_table.h"
#include "platform/db/connection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;
class TcpComponentStringList;
class tcpRegistry;

// The connections of a program to the practice data: the root connection (practice list,
// logged-in users, shared-data dictionary), the practice connection, the security connection
// and the auxiliary ones; the choice of local or client/server access; the shared-data
// dictionary and practice list of a new root folder; and "LastCon.cfg" beside the program.
class TcpDataModule : public QObject {
    Q_OBJECT

public:
    // Clears the remembered practice when F8 or F7 is held, the root data path as well with
    // F7, and reads the settings of "LastCon.cfg".
    explicit TcpDataModule(QObject* owner = nullptr);
    ~TcpDataModule() override;

    enum ServerTypes { stRemote = 0, stLocal = 1, stInternet = 2 };

    // --- components
    db::Connection AdsConnection{QStringLiteral("AdsConnection")}; // the practice
    db::Connection AdsConnectionRoot{QStringLiteral("AdsConnectionRoot")};
    db::Connection AdsConnectionSecur{QStringLiteral("AdsConnectionSecur")};
    db::Connection AdsConnectiontest{QStringLiteral("AdsConnectiontest")};
    db::Connection AdsConnectionShared{QStringLiteral("AdsConnectionShared")};
    db::Connection AdsConnMR{QStringLiteral("AdsConnMR")};
    tcpRegistry* RegEntry = nullptr;
    TcpTable tblDBList{&AdsConnectionRoot};   // the practice list
    TcpTable tblLoggedIn{&AdsConnectionRoot}; // the logged-in users, index PRIMARY
    TcpTable tblPassword{&AdsConnectionSecur};
    TcpTable tblCustom{&AdsConnectiontest};
    TcpTable tblCustomdd{&AdsConnectionSecur};
    TcpTable tblPracticeID{&AdsConnection};
    TcpTable tblSecPassword{&AdsConnection};
    TcpQuery QueryBuild{&AdsConnectionSecur};
    TcpQuery QueryCreate{&AdsConnectiontest}; // runs the shared-data scripts
    TcpQuery qryTriggerCheck{&AdsConnection};
    TcpQuery qryMisc{&AdsConnection};
    TcpComponentStringList* cslSharedData = nullptr;
    TcpComponentStringList* cslShareddataSettings = nullptr;
    TcpComponentStringList* cslSharedDataTables = nullptr;
    TcpComponentStringList* cslSharedDataUsers = nullptr;
    TcpComponentStringList* cslSharedDataRights = nullptr;
    TcpComponentStringList* cslADOConnectionString = nullptr;
    TcpComponentStringList* cslSelectPassword = nullptr;

    // --- fields
    bool WriteConnType = false; // the next ConnectPractice writes "LastCon.cfg"
    QString ProgramFolder;      // no trailing separator
    bool RootConnectFailed = false;
    int ServerType = stRemote;
    QLabel* StatusControl = nullptr; // ShowStatus writes into it when set
    QString PhoneHome;
    QString Performance;
    // The pause after the root connection succeeded, before the practice list opens; new
    // modules take DefaultRootConnectPauseMs (tests shorten it).
    int RootConnectPauseMs = DefaultRootConnectPauseMs;
    static inline int DefaultRootConnectPauseMs = 1000;

    // --- server type
    void ApplyServerType();
    void SetLocalServer();
    void SetRemoteServer();
    db::Connection::ServerType ConnectionServerType() const;

    // --- root and practice
    QString GetRootDataPath();
    // Connects the root folder, creating the shared-data dictionary and the practice list when
    // missing, and asks with the Data files not found dialog until it is connected or the user
    // cancels; then RootConnectFailed is set, the program is asked to end and the result is
    // false: the caller goes no further.
    bool ConnectRoot(const QString& path);
    void SetDataPath(const QString& path, bool remember);
    void ConnectPractice();
    void ChangePractice(const QString& path, bool remember);
    void ConnectAsUser(const QString& userName, const QString& password);
    void Disconnect(bool all);
    QString GetCurrentPath();
    QString GetDataSetName();
    QString GetUserCode() const;

    // --- "LastCon.cfg"
    QString GetLastConnectionType() const;
    QString ReadSetting(const QString& name) const;
    void WriteConnectionType();
    QString LastConnectionFile() const;

    void ShowStatus(const QString& text);
    int ShowDataNotFound(const QString& details);

    // --- shared-data dictionary and practice list of the root folder
    bool CreateSharedData();
    void CleanUpSharedData();
    bool CreatePracticeList();
    // Creates "rtest.tst" in the folder; false (after its message) when that cannot be done.
    bool CheckRights(const QString& folder);
    // Folder (its folder part when it names "zvddf.add") joined with the file name.
    static QString JoinDataPath(const QString& folder, const QString& fileName);

    // Keeps the dictionary's users in step with the practice's users before the practice is
    // connected through its dictionary; it leaves the connection with the account to use (for
    // now the security account, when the connection has none).
    virtual void SyncDictionaryUsers(db::Connection& connection);

    // The account suffixes of a practice user's two dictionary accounts.
    static const QString UserAccountSuffix;   // four letters
    static const QString SecondAccountSuffix; // three letters

    static const QString DataNotFoundText;

protected:
    // Ends the program: at once when its event loop runs, else the caller sees
    // RootConnectFailed and returns.
    void RequestTerminate();

private:
    void CreateScripts();
    QString RootFolder() const;
    std::optional<QStringList> sharedDataBefore_; // the root folder's files before an attempt
};
