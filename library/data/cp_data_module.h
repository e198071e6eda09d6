#pragma once

#include "library/data/cp_query.h"
#include "library/data/cp_table.h"
#include "platform/db/connection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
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
    // The pause after the root connection succeeded, before the practice list opens. A
    // database server may want time to settle there; the files opened directly need none, so
    // it is 0 unless "LastCon.cfg" sets [Settings] RootConnectPauseMs.
    int RootConnectPauseMs = DefaultRootConnectPauseMs;
    static inline int DefaultRootConnectPauseMs = 0;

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
    // The practice connection under another account; what is open on it stays open.
    void ConnectAsUser(const QString& userName, const QString& password);
    // Connects the practice connection anew after change() (another path or account). The
    // tables and queries that windows hold open on it are opened again on their rows. When the
    // connect fails, undo() (when given) puts the settings back and that connection returns
    // with what was open; the error goes on.
    void ReconnectPractice(const std::function<void()>& change,
                           const std::function<void()>& undo = {});
    void Disconnect(bool all);
    // Whether the folder has that table: its file, or in client/server mode, when the root's
    // connection file names a server, the table there. A server that cannot be reached counts
    // as having it: the connection that follows says why.
    bool FolderHasTable(const QString& folder, const QString& table) const;
    // The same for the folder of a connection (its path, or its dictionary's folder) and the
    // server the connection is on.
    static bool ConnectionHasTable(db::Connection& connection, const QString& table);
    // The table of a folder: on the connection's server when it has one, else its file there.
    static bool TableInFolder(db::Connection* connection, const QString& folder,
                              const QString& table);
    QString GetCurrentPath();
    QString GetDataSetName();
    QString GetUserCode() const;

    // --- "LastCon.cfg"
    QString GetLastConnectionType() const;
    QString ReadSetting(const QString& name) const;
    // [Settings] RootConnectPauseMs of "LastCon.cfg", or the fallback when unset or unusable.
    int ReadPauseSetting(int fallback) const;
    void WriteConnectionType();
    QString LastConnectionFile() const;

    void ShowStatus(const QString& text);
    int ShowDataNotFound(const QString& details);

    // --- shared-data dictionary and practice list of the root folder
    bool CreateSharedData();
    void CleanUpSharedData();
    bool CreatePracticeList();
    // The shared data of the root folder made through setup and its query from scripts: the
    // dictionary, its settings, the tables, users and rights. *step tells the script that
    // failed: 1 the dictionary, 2 to 5 the others, 0 none of them.
    static void MakeSharedData(db::Connection& setup, db::Query& query, const QString& root,
                               const QList<QStringList>& scripts, int* step);
    // The empty practice list of the root folder that connection is on.
    static void MakePracticeList(db::Connection& connection);
    // Creates "rtest.tst" in the folder; false (after its message) when that cannot be done.
    bool CheckRights(const QString& folder);
    // Folder (its folder part when it names "zvddf.add") joined with the file name.
    static QString JoinDataPath(const QString& folder, const QString& fileName);

    // --- dictionary users (dictionary_users.cpp)
    // Keeps the dictionary's accounts in step with the practice's users before the practice is
    // connected through its dictionary, and leaves the connection with the "Startup" account.
    // The whole of it holds an exclusive lock beside the password table, so that two
    // workstations cannot give the administrator two different passwords.
    virtual void SyncDictionaryUsers(db::Connection& connection);
    // Connects the security connection to the dictionary of the connection's folder and opens
    // the password table (creating an empty one when the folder has none).
    void ConnectSecurity(db::Connection& connection);
    void SyncSecurityUsers(db::Connection& connection, bool force);
    // Connects AdsDictionary as the administrator; true when no administrator password is
    // stored yet (the fallback password was used).
    bool ConnectDictionary();
    void CreateAdministrators(db::Connection& connection, bool withStartup);
    // Creates the account (or, when it exists or create is false, sets its password); the
    // password table's row is written only after the dictionary accepted the password.
    void CreateDictionaryUser(const QString& name, const QString& password, const QString& group,
                              TcpTable& table, db::Connection& dictionary, bool create);
    void CreateStartupUser(db::Connection& connection);
    // The stored password of an account: "ADSSYS" (the fallback when none is stored),
    // "Startup", or a user code's own account (asIs) or its working account.
    QString GetUserPassword(const QString& userName, bool asIs = false);
    // The accounts a start-up on the practice folder logs in with after the security account,
    // with the passwords the folder's password table (enciphered with the key) stores for them:
    // "Startup" and, for a user code, the user's working account; one without a stored
    // password is left out. Reads through a connection of its own: any thread may call it.
    static QList<QPair<QString, QString>>
    StoredStartUpLogins(const QString& folder, const QString& userCode, const QString& key);
    // False only when opening the table fails with one of the error codes given.
    static bool SecurityTableReadable(db::Connection& connection, const QString& table,
                                      const QList<int>& codes);
    db::Connection AdsDictionary{QStringLiteral("AdsDictionary")}; // the dictionary as ADSSYS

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
    // The dictionary is there (a file, or on the root's server) and no creation of it is
    // unfinished.
    bool SharedDataReady(const QString& folder);
    // The root's practice list is there (a file, or a table of the root's server schema).
    bool PracticeListExists();
    // Drops from the root's server schema what a creation of the shared data makes: its
    // tables and its dictionary with the dictionary's roles.
    void RemoveSharedDataOnServer();
    // A file name that a creation of the shared data makes (any case).
    static bool IsSharedDataFile(const QString& name);
    // With the creation lock held: removes what an unfinished creation left.
    void RemoveHalfMadeSharedData();
    std::optional<QStringList> sharedDataBefore_; // the root folder's files before an attempt
};
