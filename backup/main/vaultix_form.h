#pragma once

#include "backup/main/backup_command_line.h"
#include "backup/main/disk_splitting.h"
#include "backup/main/registry_store.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class BackupLockFiles;
struct ServerSchema;
namespace zip {
class Archive;
class ArchiveEvents;
} // namespace zip
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class PathLabel;
class TCPMeter;
class TcpButton;
class TcpVEdit;
class tcpFileListBox;

// The backup program's one window: backs the data folder up into an archive, restores an
// archive into it, or shows what an archive holds, as the command line says.
class TfrmVaultix : public QWidget {
    Q_OBJECT

public:
    // Starts up from the command line (without the program's name). A lock file that cannot
    // be made stops the start-up there: StartupError() then says why and the program ends.
    explicit TfrmVaultix(const QStringList& arguments, QWidget* parent = nullptr);
    ~TfrmVaultix() override;

    QString StartupError() const { return startupError_; }
    // The unattended modes: the backup runs at once and the program ends with its exit code,
    // 0 for success, 1 for a failure (on standard error), 2 when files had to be skipped.
    int RunUnattended();

    // The archive file the window works on.
    QString ArchivePath() const;
    // The help topic of the window's mode.
    int HelpTopic() const;

    // State.
    QString DataPath;
    QString ModeText;
    int OperationKind = BackupCommandLine::View;
    bool RootMode = false;
    bool Unattended = false;
    QString ArchiveDir;
    QString ArchiveName;
    QString StoredPassword;
    bool Busy = false;
    bool CancelRequested = false;
    QStringList ViewNames, ViewDates, ViewTimes, ViewSizes;
    DiskSplitting Splitting;
    tcpRegistryStore RegistryStore;

    // --- components
    QLabel* lblDestination;
    QLineEdit* edPath;
    QToolButton* sbtnFind; // browse for the archive
    QLabel* lblExistingFiles;
    tcpFileListBox* flbBackup; // the archives in the folder
    QLabel* lblPassword;
    TcpVEdit* edPassword;
    QFrame* pnDiskSplitting;
    QComboBox* cbDiscSplitting;
    QLineEdit* txtVolSizeInKB; // volume size of a custom split
    QFrame* pnldrivebox;       // the source path and the two progress meters
    QLabel* lblSourcePath;
    PathLabel* labSourcePath; // the data (or, restoring, destination) folder
    QLabel* lblBackupProgress;
    QLabel* lblFileProgress;
    TCPMeter* meterAllFiles;
    TCPMeter* meterOneFile;
    QFrame* pnlbtn;        // the command buttons
    TcpButton* btnStartBR; // Start Backup / Start Restore
    TcpButton* btnClose;
    TcpButton* btnHelp;
    TcpButton* btnAbort;
    QFrame* bvlStatus; // the status line frame
    QLabel* labStatus;

    // Operations; they throw when they fail (the Start button shows the error).
    void DoBackup();
    void DoRestore();
    void DoView();

    // Handlers.
    void btnStartBRClick();
    void edPathChange();
    void flbBackupChange();
    void flbBackupClick();
    void flbBackupExit();
    void sbtnFindClick();
    void btnHelpClick();
    void btnCloseClick();
    // Takes the password field: in "BACKUP" a new password is confirmed first. False when
    // the confirmation did not match (the field is then emptied).
    bool edPasswordAfterExit();
    void cbDiscSplittingChange(int index);
    void txtVolSizeInKBChange();

signals:
    void helpRequested(int topic);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void applyModeTexts();
    void readRememberedPath();
    void FormShow();
    void takeArchivePathFromBox();
    void restoreRefused();
    bool archiveFound(const QString& path);
    std::unique_ptr<zip::Archive> openBackup(const QString& path, zip::ArchiveEvents* events);
    void endAndClose();
    // Runs step as the practice's role: with the user's own password file first and, when the
    // server wants a password that is not there and someone can type it, once more with it.
    void runAsRole(const ServerSchema& server, const std::function<void(const QString&)>& step);

    std::unique_ptr<BackupLockFiles> locks_;
    QString startupError_;
    QString confirmedPassword_;
    QString lastArchivePath_;
    QStringList skipped_;
    bool locksPending_ = false; // a restore takes them once the folder exists
    bool shown_ = false;
    bool confirming_ = false;
};

// The user's documents folder with a trailing '/', or the home folder when there is no
// documents folder; empty when there is neither.
QString GetMyDocumentsDirectory();
// Whether folder is the editor's documents folder ("SkwData"): the only place a documents
// backup may be restored into.
bool IsDocumentsFolder(const QString& folder);
// The message that refuses restoring an archive of kind code, or empty when it may go on.
QString RestoreRefusal(int code, bool rootMode, bool documentsFolder);
// The archive's default names: "zv" with the date as mm-dd-yyyy (backup) or mm_dd_yy (the
// window and "AUTO"), and ".qzv".
QString DefaultBackupName();
QString DefaultWindowName();
