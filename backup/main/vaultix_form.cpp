/*
 * The main window of the backup program. It builds its widgets in code, reads the command line
 * into a data folder, a mode and an operation, and runs one of three operations when Start is
 * pressed: writing an archive of the data folder, restoring an archive into it, or listing an
 * archive's entries in a viewer. The path box, the file list and the ArchiveDir/ArchiveName pair
 * are kept in step through splitArchivePath. A backup dumps any database-server tables first and
 * then writes the archive. A restore tests the archive, extracts it into a staging folder, loads
 * the server tables and only then commits the staged files over the data folder. While Busy is set
 * the window refuses to close, and RunUnattended performs a backup with no dialogs, reporting
 * through standard error and its return value.
 */
#include "backup/main/vaultix_form.h"

#include "backup/main/backup_kind.h"
#include "backup/main/backup_lock_files.h"
#include "backup/main/backup_password.h"
#include "backup/main/debug_log.h"
#include "backup/main/file_list_box.h"
#include "backup/main/files_in_use.h"
#include "backup/main/folder_dialog.h"
#include "backup/main/modal.h"
#include "backup/main/password_form.h"
#include "backup/main/path_label.h"
#include "backup/main/server_password_form.h"
#include "backup/main/server_schema.h"
#include "backup/main/staged_restore.h"
#include "backup/main/vaultix_events.h"
#include "backup/main/zip_viewer.h"
#include "library/controls/cp_button.h"
#include "library/controls/cp_meter.h"
#include "library/controls/cp_vedit.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/zip_error.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/group_files.h"
#include "platform/system/paths.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// File attribute filters. DoBackup passes one of the first two to the file selection, depending on
// RootMode, and DoView passes the third to findFirst. Their bits mean what the archive library
// makes of them.
constexpr quint32 PracticeAttributes = 0x28B3;
constexpr quint32 RootAttributes = 0x28A3;
constexpr quint32 AllAttributes = 0x28BF;

// Colours for the window background, the volume-size box (read-only or editable) and the greyed
// meters of view mode.
const QColor GradientInactiveCaption(0xD7, 0xE4, 0xF2);
const QColor BtnFace(0xF0, 0xF0, 0xF0);
const QColor BtnShadow(0xA0, 0xA0, 0xA0);
const QColor WindowColor(0xFF, 0xFF, 0xFF);

// The old database files a restore replaces, in this order.
const QStringList OldDatabaseMasks{
    QStringLiteral("*.adi"),  QStringLiteral("*.adm"),   QStringLiteral("adsdeploy.log"),
    QStringLiteral("*.adt"),  QStringLiteral("*.apl"),   QStringLiteral("*.bak"),
    QStringLiteral("zvat.*"), QStringLiteral("zvddf.*"), QStringLiteral("SharedData.*")};

// Creates a widget as a child of parent, so Qt deletes it with its parent, then gives it the
// object name and its fixed place in pixels.
template <class W> W* make(QWidget* parent, const char* name, QRect geometry) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* widget = make<QLabel>(parent, name, geometry);
    widget->setText(text);
    return widget;
}

TcpButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* widget = make<TcpButton>(parent, name, geometry);
    widget->setText(text);
    return widget;
}

// Borderless panels are only containers, so applyModeTexts can hide or move a whole group of
// controls at once.
QFrame* panel(QWidget* parent, const char* name, QRect geometry) {
    auto* frame = make<QFrame>(parent, name, geometry);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// The folder part and the name part of a path typed into the path box; text without any "."
// (or ending in a separator) is a folder.
void splitArchivePath(const QString& text, QString& folder, QString& name) {
    const QString path = sys::fromOutsidePath(text);
    if (!path.contains(u'.') || path.endsWith(u'/')) {
        folder = path;
        name.clear();
    } else {
        // Examples: "/bak/zv01.qzv" gives folder "/bak/" and name "zv01.qzv". "zv01.qzv" has no
        // slash, so slash is -1, the folder is empty and the name is the whole text. "backups" has
        // no dot, so it becomes folder "backups/" with an empty name.
        const qsizetype slash = path.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : path.left(slash + 1);
        name = path.mid(slash + 1);
    }
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
}

// True when the item is either of the two database-server dump entries, compared without regard to
// case.
bool IsDumpEntry(const QString& itemName) {
    return itemName.compare(PracticeDumpEntry(), Qt::CaseInsensitive) == 0 ||
           itemName.compare(SharedDumpEntry(), Qt::CaseInsensitive) == 0;
}

// Why an archive cannot go back where its tables would not: the server's dump into a folder
// whose tables are in files, or table files into one whose tables are on the server (they
// would lie there unread while the restore said it was complete). Empty when it may go on.
QString ServerMismatch(const QString& archivePath, const std::optional<ServerSchema>& server) {
    // The archive is opened only to read its item list. With a server, only that server's own
    // entry name counts as a dump. Without one, either dump name counts. Directory entries never
    // count.
    const zip::Archive archive(archivePath);
    const bool holdsDump =
        std::any_of(archive.items().begin(), archive.items().end(), [&](const zip::Item& item) {
            return !item.directory &&
                   (server ? item.name.compare(server->entryName(), Qt::CaseInsensitive) == 0
                           : IsDumpEntry(item.name));
        });
    if (holdsDump && !server)
        return QStringLiteral("The selected backup holds tables of a database server, but this "
                              "folder's tables are not on a server (neither it nor the folder "
                              "that holds it has SkwServer.cfg).");
    if (!holdsDump && server)
        return QStringLiteral("This folder's tables are on a database server, but the selected "
                              "backup holds none of them (it was made while they were in table "
                              "files).");
    return QString();
}

// Prefixes the program name and flushes at once, so the message reaches standard error before the
// unattended run returns its exit code.
void writeStandardError(const QString& text) {
    std::fputs(("Vaultix: " + text + "\n").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

QString GetMyDocumentsDirectory() {
    // A desktop without a Documents folder keeps the user's files in the home folder; a first
    // backup must not fail on a folder nobody made.
    for (const QString& folder :
         {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder + u'/';
    // Empty when neither folder exists. FormShow then shows only the archive name in the path box,
    // and ArchivePath resolves that name on its own.
    return QString();
}

bool IsDocumentsFolder(const QString& folder) {
    // cleanPath drops a trailing separator, so "/data/SkwData/" and "/data/skwdata" both count as
    // a documents folder.
    return QDir::cleanPath(sys::fromOutsidePath(folder))
               .section(u'/', -1)
               .compare(u"SkwData", Qt::CaseInsensitive) == 0;
}

// Empty means the restore may go on; otherwise the text to show. The switch pairs each kind with
// kind + KindEncrypted, so an encrypted backup is judged like its plain counterpart.
QString RestoreRefusal(int code, bool rootMode, bool documentsFolder) {
    const QString invalid = QStringLiteral("The selected backup file is invalid.");
    // A practice or root backup holds database files and a documents folder of its own:
    // inside a documents folder it would only nest a second copy and restore nothing.
    if (documentsFolder && code != KindPasswordRequired && code < KindWrongPassword &&
        code % KindEncrypted != KindDocuments)
        return invalid;
    switch (code) {
    case KindPractice:
    case KindPractice + KindEncrypted:
        return rootMode ? QStringLiteral("The selected file is a practice backup.  Please select "
                                         "a root backup file.")
                        : QString();
    case KindRoot:
    case KindRoot + KindEncrypted:
        return rootMode ? QString()
                        : QStringLiteral("The selected file is a root backup.  Please select a "
                                         "practice backup file.");
    case KindDocuments:
    case KindDocuments + KindEncrypted:
        // Never over a practice's database: documents go back into a documents folder only.
        return !rootMode && documentsFolder ? QString() : invalid;
    case KindPasswordRequired:
        return QStringLiteral("A password is required.");
    default:
        // Five codes, KindWrongPassword through KindWrongPassword + 4, all mean a wrong password.
        // Any other code not listed above is an invalid backup.
        if (code >= KindWrongPassword && code <= KindWrongPassword + 4)
            return QStringLiteral("The password is invalid.");
        return invalid;
    }
}

// The name DoBackup falls back to when no name was given. It uses a four-digit year joined by
// hyphens; DefaultWindowName uses a two-digit year joined by underscores.
QString DefaultBackupName() {
    return QStringLiteral("zv") + sys::formatDate(QStringLiteral("mm-dd-yyyy"), sys::today()) +
           QStringLiteral(".qzv");
}

QString DefaultWindowName() {
    return QStringLiteral("zv") + sys::formatDate(QStringLiteral("mm_dd_yy"), sys::today()) +
           QStringLiteral(".qzv");
}

// The order matters. The widgets exist before anything sets their texts. A restore left half-done
// is recovered before locks are taken. The unattended password is checked before any folder is
// touched. Each early return leaves startupError_ set and skips the rest, which closeEvent relies
// on when it does not save the path.
TfrmVaultix::TfrmVaultix(const QStringList& arguments, QWidget* parent) : QWidget(parent) {
    buildWindow();

    ReadDebugSwitch();
    const BackupCommandLine line = BackupCommandLine::parse(arguments);
    DataPath = line.dataPath;
    ModeText = line.modeText;
    OperationKind = line.operationKind;
    Unattended = line.unattended;
    labSourcePath->SetPath(DataPath);
    labStatus->clear();
    // In AUTO mode the archive gets a dated default name before FormShow, which keeps it unless
    // the path box names another file.
    if (ModeText == u"AUTO")
        ArchiveName = DefaultWindowName();
    // An archive whose password the window cannot be given would be a backup nobody restores.
    if (Unattended) {
        startupError_ = BackupPasswordRefusal(line.password);
        if (!startupError_.isEmpty())
            return;
    }

    try {
        // Before anything reads the folder: a restore killed half-way is finished first.
        if (!DataPath.isEmpty())
            StagedRestore::Recover(DataPath);
    } catch (const sys::Error& error) {
        startupError_ = error.message();
        return;
    }
    // A restore into a folder that is gone (the disaster it is for) asks to create it first
    // and takes the locks then.
    locksPending_ = line.lockFiles && OperationKind == BackupCommandLine::Restore &&
                    !QFileInfo(DataPath).isDir();
    if (line.lockFiles && !locksPending_) {
        try {
            // A lock that cannot be taken becomes a startup error rather than an exception out of
            // the constructor.
            locks_ = std::make_unique<BackupLockFiles>(DataPath);
        } catch (const sys::Error& error) {
            startupError_ = error.message();
            return;
        }
    }
    RootMode = line.rootMode;
    // The key includes the data folder, so each data folder remembers its own last archive path.
    RegistryStore.SetKeyName(QStringLiteral("Software\\Jorvane\\Backup") + DataPath);

    // An unattended run needs no mode texts or remembered path. Its destination defaults to the
    // program folder with a trailing separator, so ArchivePath joins it correctly.
    if (Unattended) {
        StoredPassword = line.password;
        ArchiveDir = line.destination.isEmpty() ? sys::programFolder() + u'/' : line.destination;
        return;
    }
    applyModeTexts();
    readRememberedPath();
}

TfrmVaultix::~TfrmVaultix() = default;

// Lays out the backup form, the tallest one. applyModeTexts later hides or moves parts of it for
// restore and view.
void TfrmVaultix::buildWindow() {
    setObjectName(QStringLiteral("frmVaultix"));
    setWindowTitle(QStringLiteral("Clinova Backup"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, GradientInactiveCaption);
    setPalette(colours);
    setAutoFillBackground(true);
    setFixedSize(304, 419);

    lblDestination = label(this, "lblDestination", QStringLiteral("Destination File Path and Name"),
                           {8, 4, 250, 16});
    edPath = make<QLineEdit>(this, "edPath", {8, 20, 250, 21});
    edPath->setMaxLength(250);
    sbtnFind = make<QToolButton>(this, "sbtnFind", {262, 20, 36, 21});
    sbtnFind->setText(QStringLiteral("&Find"));
    lblExistingFiles =
        label(this, "lblExistingFiles", QStringLiteral("Existing Backup Files"), {8, 46, 250, 16});
    flbBackup = make<tcpFileListBox>(this, "flbBackup", {8, 62, 288, 80});
    lblPassword = label(this, "lblPassword", QStringLiteral("Password:"), {8, 152, 60, 16});
    edPassword = make<TcpVEdit>(this, "edPassword", {72, 150, 150, 21});
    SetUpPasswordBox(edPassword);
    // The filter turns leaving the password box into a password check; see eventFilter.
    edPassword->installEventFilter(this);

    pnDiskSplitting = panel(this, "pnDiskSplitting", {0, 188, 304, 48});
    label(pnDiskSplitting, "lblDiskSplitting", QStringLiteral("Disk Splitting"), {8, 2, 130, 16});
    cbDiscSplitting = make<QComboBox>(pnDiskSplitting, "cbDiscSplitting", {8, 20, 130, 21});
    cbDiscSplitting->addItems(DiskSplitting::items());
    label(pnDiskSplitting, "lblVolumeSize", QStringLiteral("Volume Size (in KB)"),
          {150, 2, 140, 16});
    txtVolSizeInKB = make<QLineEdit>(pnDiskSplitting, "txtVolSizeInKB", {150, 20, 100, 21});
    txtVolSizeInKB->setMaxLength(7);
    txtVolSizeInKB->setText(QStringLiteral("0"));
    txtVolSizeInKB->setReadOnly(true);
    // The filter drops non-digit keys typed into the volume-size box.
    txtVolSizeInKB->installEventFilter(this);
    QPalette boxColours = txtVolSizeInKB->palette();
    boxColours.setColor(QPalette::Base, GradientInactiveCaption);
    txtVolSizeInKB->setPalette(boxColours);

    pnldrivebox = panel(this, "pnldrivebox", {0, 236, 200, 150});
    lblSourcePath =
        label(pnldrivebox, "lblSourcePath", QStringLiteral("Source Path"), {8, 0, 185, 16});
    labSourcePath = make<PathLabel>(pnldrivebox, "labSourcePath", {8, 16, 185, 16});
    lblBackupProgress = label(pnldrivebox, "lblBackupProgress", QStringLiteral("Backup Progress"),
                              {8, 40, 185, 16});
    meterAllFiles = make<TCPMeter>(pnldrivebox, "meterAllFiles", {8, 56, 175, 20});
    lblFileProgress =
        label(pnldrivebox, "lblFileProgress", QStringLiteral("File Progress"), {8, 84, 185, 16});
    meterOneFile = make<TCPMeter>(pnldrivebox, "meterOneFile", {8, 100, 175, 20});
    for (TCPMeter* meter : {meterAllFiles, meterOneFile}) {
        meter->SetMeterStyle(TCPMeterStyle::CPmsBar);
        meter->SetBorderSpace(0);
        meter->SetPercent(0);
    }

    pnlbtn = panel(this, "pnlbtn", {200, 236, 104, 150});
    btnStartBR = button(pnlbtn, "btnStartBR", QStringLiteral("&Start Backup"), {4, 4, 96, 25});
    btnClose = button(pnlbtn, "btnClose", QStringLiteral("&Close"), {4, 34, 96, 25});
    btnHelp = button(pnlbtn, "btnHelp", QStringLiteral("&Help"), {4, 64, 96, 25});
    btnAbort = button(pnlbtn, "btnAbort", QStringLiteral("Abort"), {4, 94, 96, 25});
    // Abort starts hidden; restoreRefused hides and disables it again.
    btnAbort->hide();

    bvlStatus = make<QFrame>(this, "bvlStatus", {4, 394, 296, 22});
    bvlStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    labStatus = label(this, "labStatus", QString(), {8, 399, 288, 16});

    // Setting edPath's text from code also fires edPathChange, so every setText below keeps the
    // list and the stored path in step.
    connect(edPath, &QLineEdit::textChanged, this, &TfrmVaultix::edPathChange);
    connect(sbtnFind, &QToolButton::clicked, this, &TfrmVaultix::sbtnFindClick);
    connect(flbBackup, &tcpFileListBox::Change, this, &TfrmVaultix::flbBackupChange);
    connect(flbBackup, &tcpFileListBox::Clicked, this, &TfrmVaultix::flbBackupClick);
    connect(flbBackup, &tcpFileListBox::Exited, this, &TfrmVaultix::flbBackupExit);
    connect(cbDiscSplitting, &QComboBox::currentIndexChanged, this,
            &TfrmVaultix::cbDiscSplittingChange);
    connect(txtVolSizeInKB, &QLineEdit::textChanged, this, &TfrmVaultix::txtVolSizeInKBChange);
    connect(btnStartBR, &QPushButton::clicked, this, &TfrmVaultix::btnStartBRClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmVaultix::btnCloseClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmVaultix::btnHelpClick);
}

// For a restore, the splitting panel is hidden and the two panels below it move up into its place.
// The status bar and the window then shrink by the panel's 48 pixels: 394 becomes 346 and 419
// becomes 371. View mode keeps the layout, greys the meters and lists *.qzh files as well.
void TfrmVaultix::applyModeTexts() {
    if (ModeText == u"RESTORE" || ModeText == u"RRESTORE") {
        setWindowTitle(QStringLiteral("Clinova Restore"));
        btnStartBR->setText(QStringLiteral("&Start Restore"));
        lblBackupProgress->setText(QStringLiteral("Restore Progress"));
        lblDestination->setText(QStringLiteral("Backup File Path and Name"));
        lblSourcePath->setText(QStringLiteral("Destination Path"));
        pnDiskSplitting->hide();
        pnldrivebox->move(pnldrivebox->x(), pnDiskSplitting->y());
        pnlbtn->move(pnlbtn->x(), pnDiskSplitting->y());
        bvlStatus->move(bvlStatus->x(), 346);
        labStatus->move(labStatus->x(), 351);
        setFixedSize(width(), 371);
    } else if (ModeText == u"VIEW") {
        setWindowTitle(QStringLiteral("Clinova View Backup"));
        btnStartBR->setText(QStringLiteral("&View Backup"));
        lblBackupProgress->setText(QStringLiteral("Restore Progress"));
        lblDestination->setText(QStringLiteral("Backup File Path and Name"));
        lblSourcePath->setText(QStringLiteral("Data Path"));
        for (TCPMeter* meter : {meterAllFiles, meterOneFile}) {
            meter->SetColor(BtnFace);
            meter->SetMeterColor(BtnShadow);
        }
        pnDiskSplitting->hide();
        flbBackup->SetMask(flbBackup->Mask() + QStringLiteral(";*.qzh"));
    }
    if (RootMode)
        setWindowTitle(windowTitle() + QStringLiteral(" Root Data"));
}

// Setting the text fires edPathChange, which points the file list at the remembered folder.
void TfrmVaultix::readRememberedPath() {
    const QString remembered =
        RegistryStore.ReadString(QStringLiteral("TformMain"), QStringLiteral("edPath.Text"));
    if (!remembered.isEmpty())
        edPath->setText(remembered);
}

// Only the first show centres the window on its screen and fills the path box. Later shows, such
// as after a restore, leave the position and the path alone.
void TfrmVaultix::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

// Escape is the Close button, and like it does nothing while an operation runs.
void TfrmVaultix::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (btnClose->isEnabled())
            btnClose->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Text already in the path box wins; the fields keep their earlier values only for what the box
// leaves out. For example, an empty box in AUTO mode ends up as the Documents folder plus the
// dated name set in the constructor.
void TfrmVaultix::FormShow() {
    QString folder, name;
    splitArchivePath(edPath->text(), folder, name);
    if (!name.isEmpty())
        ArchiveName = name;
    if (!folder.isEmpty())
        ArchiveDir = folder;
    if (ArchiveDir.isEmpty())
        ArchiveDir = GetMyDocumentsDirectory();
    if (ArchiveName.isEmpty())
        ArchiveName = DefaultWindowName();
    edPath->setText(ArchiveDir + ArchiveName);
}

// Closing is refused while an operation runs; endAndClose clears Busy before it calls close for
// that reason. The path is saved only for a window that started normally, so an unattended run or
// a failed start writes nothing. A failure to save is swallowed so it never blocks closing.
void TfrmVaultix::closeEvent(QCloseEvent* event) {
    if (Busy) {
        event->ignore();
        return;
    }
    if (locks_)
        locks_->release();
    if (!Unattended && startupError_.isEmpty()) {
        try {
            RegistryStore.WriteString(QStringLiteral("TformMain"), QStringLiteral("edPath.Text"),
                                      edPath->text());
        } catch (const sys::Error&) {
        }
    }
    QCoreApplication::processEvents();
    event->accept();
}

bool TfrmVaultix::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPassword && event->type() == QEvent::FocusOut) {
        // Focus lost to another window or to a popup is not a finished entry and is not checked.
        // The check is queued with a zero timer so it runs after the focus change, outside this
        // event.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            QTimer::singleShot(0, this, [this] { edPasswordAfterExit(); });
    } else if (watched == txtVolSizeInKB && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Only single printable characters that are not digits are eaten. Control keys such as
        // backspace, which have codes below 32, and keys with no text still reach the box.
        if (typed.size() == 1 && typed[0].unicode() >= 32 && !typed[0].isDigit())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString TfrmVaultix::ArchivePath() const {
    return sys::resolvePath(sys::joinPath(ArchiveDir, ArchiveName));
}

// Root mode has its own help topic for backup and for restore; view uses one topic in both modes.
int TfrmVaultix::HelpTopic() const {
    if (OperationKind == BackupCommandLine::Backup)
        return RootMode ? 800 : 3;
    if (OperationKind == BackupCommandLine::Restore)
        return RootMode ? 801 : 5;
    return 4;
}

void TfrmVaultix::edPathChange() {
    const QString text = edPath->text();
    if (text.isEmpty())
        return;
    QString folder, name;
    splitArchivePath(text, folder, name);
    // A folder the list cannot show leaves ArchiveDir and ArchiveName as they were. That is why
    // Start takes the path again through takeArchivePathFromBox. An empty folder part lists the
    // current folder while ArchiveDir becomes empty.
    if (!flbBackup->SetDirectory(folder.isEmpty() ? QStringLiteral(".") : folder))
        return;
    ArchiveDir = folder;
    ArchiveName = name;
    // The list shows the named archive selected, so list and box never disagree.
    if (!name.isEmpty())
        flbBackup->SelectFile(name);
}

// What Start works on is always what the path box shows, also when its folder is missing.
void TfrmVaultix::takeArchivePathFromBox() {
    if (edPath->text().isEmpty())
        return;
    // Unlike edPathChange, this does not depend on whether the file list accepted the folder.
    splitArchivePath(edPath->text(), ArchiveDir, ArchiveName);
}

void TfrmVaultix::flbBackupChange() {
    const QString file = flbBackup->FileName();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        flbBackup->setToolTip(QString());
        return;
    }
    // The hint tests the file with the password entered so far, so an encrypted archive can be
    // recognised before Start.
    int code = KindInvalid;
    try {
        code = TestBackupKind(file, StoredPassword);
    } catch (const zip::Error&) {
        code = KindInvalid; // merely pointing at a file is no reason for an error box
    }
    const QString hint = BackupKindHint(code);
    if (!hint.isEmpty())
        flbBackup->setToolTip(QFileInfo(file).fileName() + hint);
}

void TfrmVaultix::flbBackupClick() {
    const QString file = flbBackup->FileName();
    if (file.isEmpty())
        return;
    const QString name = QFileInfo(file).fileName();
    // Setting the text fires edPathChange, which splits the path and moves the list. The second
    // SelectFile keeps the clicked file selected afterwards.
    edPath->setText(file);
    flbBackup->SelectFile(name);
}

void TfrmVaultix::flbBackupExit() {
    flbBackup->setToolTip(QString());
}

void TfrmVaultix::sbtnFindClick() {
    // Start stays disabled while the folder dialog is open.
    btnStartBR->setEnabled(false);
    TFolderDialog dialog(this);
    dialog.Caption = QStringLiteral("Selection");
    dialog.Title = OperationKind == BackupCommandLine::Backup
                       ? QStringLiteral("Select Destination Drive and Directory")
                       : QStringLiteral("Select Source Drive and Directory");
    QString folder, name;
    splitArchivePath(edPath->text(), folder, name);
    dialog.Directory = folder;
    if (dialog.Execute()) {
        QString chosen = dialog.Directory;
        // The trailing separator makes splitArchivePath read the choice as a folder even when its
        // name contains a dot.
        if (!chosen.endsWith(u'/'))
            chosen += u'/';
        edPath->setText(chosen);
    }
    btnStartBR->setEnabled(true);
}

void TfrmVaultix::btnHelpClick() {
    emit helpRequested(HelpTopic());
}

void TfrmVaultix::btnCloseClick() {
    // closeEvent still refuses while Busy is set.
    CancelRequested = true;
    close();
}

// Returns false only when the password was refused or its confirmation failed, and Start then
// stops. In BACKUP mode each new password must be typed a second time once; confirmedPassword_
// remembers the one that matched, so leaving the field again does not ask again.
bool TfrmVaultix::edPasswordAfterExit() {
    const QString text = BackupPasswordOf(edPassword->text());
    if (text.isEmpty())
        return true; // an empty field leaves the stored password as it was
    if (const QString refusal = BackupPasswordRefusal(text); !refusal.isEmpty()) {
        wid::showError(refusal, this);
        confirmedPassword_.clear();
        edPassword->clear();
        edPassword->setFocus();
        return false;
    }
    if (ModeText == u"BACKUP" && text != confirmedPassword_) {
        // Start pressed with the mouse leaves the field too: that exit waits for this answer.
        if (confirming_)
            return true;
        // confirming_ goes back to false when the guard leaves scope, also when the confirmation
        // dialog ends by an exception.
        const QScopedValueRollback guard(confirming_, true);
        TformPassword confirmation(this);
        vx::execModal(confirmation);
        if (confirmation.Password() != text) {
            wid::messageDlg(QStringLiteral("The passwords you typed did not match! Try again."),
                            wid::MsgType::Error, QMessageBox::Ok, this);
            confirmedPassword_.clear();
            edPassword->clear();
            edPassword->setFocus();
            return false;
        }
        confirmedPassword_ = text;
    }
    StoredPassword = text;
    return true;
}

void TfrmVaultix::cbDiscSplittingChange(int index) {
    // Splitting.choose gives the size text of the chosen preset; when that text is empty, the box
    // keeps its text. Editable choices get a white, writable box; the others get a grey, read-only
    // one.
    const QString text = Splitting.choose(index);
    if (!text.isEmpty())
        txtVolSizeInKB->setText(text);
    txtVolSizeInKBChange();
    txtVolSizeInKB->setReadOnly(!Splitting.editable());
    QPalette colours = txtVolSizeInKB->palette();
    colours.setColor(QPalette::Base, Splitting.editable() ? WindowColor : BtnFace);
    txtVolSizeInKB->setPalette(colours);
}

void TfrmVaultix::txtVolSizeInKBChange() {
    const QString text = txtVolSizeInKB->text();
    const QString shown = Splitting.sizeTextChanged(text);
    if (shown != text) {
        // The blocker keeps this setText from firing txtVolSizeInKBChange again. The cursor moves
        // to the end of the corrected text.
        const QSignalBlocker blocker(txtVolSizeInKB);
        txtVolSizeInKB->setText(shown);
        txtVolSizeInKB->setCursorPosition(int(shown.size()));
    }
}

// The path and the password are taken again here, because a typed folder the list rejected and a
// mouse click on Start both bypass the usual updates.
void TfrmVaultix::btnStartBRClick() {
    CancelRequested = false;
    takeArchivePathFromBox();
    if (!edPasswordAfterExit())
        return; // a password that did not match is asked for again, not dropped
    btnStartBR->setEnabled(false);
    btnClose->setEnabled(false);
    try {
        if (OperationKind == BackupCommandLine::Backup)
            DoBackup();
        else if (OperationKind == BackupCommandLine::Restore)
            DoRestore();
        else
            DoView();
    } catch (const std::exception& error) {
        // Busy is cleared here as well, so an exception thrown before DoBackup or DoRestore reset
        // it cannot leave the window unclosable.
        Busy = false;
        // A failed run must not leave the meters saying it got through.
        for (TCPMeter* meter : {meterAllFiles, meterOneFile})
            meter->SetPercent(0);
        wid::showError(sys::messageOf(error), this);
    }
    labStatus->clear();
    btnStartBR->setEnabled(true);
    btnClose->setEnabled(true);
    // Disabling Start pushed the focus on to Help; it comes back unless the run sent it
    // somewhere on purpose (the path or the password).
    if (btnHelp->hasFocus())
        btnStartBR->setFocus();
}

// The exit code is 0 for a complete backup, 1 when the backup failed, and 2 when the archive was
// written but some items were skipped. Skipped items are listed on standard error.
int TfrmVaultix::RunUnattended() {
    try {
        DoBackup();
    } catch (const std::exception& error) {
        const QString text = sys::messageOf(error);
        WriteDebugLog(QStringLiteral(" DoBackup Failed: ") + text);
        writeStandardError(text);
        return 1;
    }
    if (!skipped_.isEmpty()) {
        writeStandardError(QStringLiteral("%1 written without these items: %2")
                               .arg(ArchivePath(), skipped_.join(QStringLiteral(", "))));
        return 2;
    }
    return 0;
}

// Busy is set first and cleared on both the normal and the exception path, and the file list is
// refreshed on both, so it shows whatever archive file now exists.
void TfrmVaultix::DoBackup() {
    Busy = true;
    skipped_.clear();
    WriteDebugLog(QStringLiteral("DoBackup: ") + lastArchivePath_, false);
    labStatus->setText(QStringLiteral("Starting Backup"));
    QCoreApplication::processEvents();
    try {
        if (ArchiveName.isEmpty())
            ArchiveName = DefaultBackupName();
        // The test only looks for ".qzv" anywhere in the name. "monday" becomes "monday.qzv",
        // while "a.qzv.old" is kept as it is.
        if (!ArchiveName.toLower().contains(u".qzv"))
            ArchiveName += QStringLiteral(".qzv");
        if (!Unattended)
            edPath->setText(ArchiveDir + ArchiveName);
        const QString path = QFileInfo(ArchivePath()).absoluteFilePath();
        lastArchivePath_ = path;
        WriteDebugLog(QStringLiteral("DoBackup 2 BackupFileName: ") + path);

        const wid::BusyCursor busy;
        labStatus->setText(QStringLiteral("Ready to backup files."));
        QCoreApplication::processEvents();

        zip::WriteOptions options;
        // The unattended password was checked in the constructor; the typed one is checked here,
        // and a refused password fails the backup before anything is written.
        options.password = Unattended ? StoredPassword : BackupPasswordOf(edPassword->text());
        if (const QString refusal = BackupPasswordRefusal(options.password); !refusal.isEmpty())
            throw sys::Error(refusal);
        options.level = 9;
        options.volumeSize = Splitting.volumeSize();
        zip::FileSelection selection;
        selection.masks = {QStringLiteral("*.*")};
        // Temporary files, lock files and the dump entry names are never taken from the folder,
        // and neither are staging folders of an unfinished restore. A dump goes in only as the
        // entry added below.
        selection.excludeMasks = {QStringLiteral("*._"), QStringLiteral("*.tmp"),
                                  QStringLiteral("*.lok"), PracticeDumpEntry(), SharedDumpEntry()};
        selection.excludeFolderMasks = {QString::fromLatin1(StagedRestore::StagingPrefix) + u'*'};
        // A root backup takes only the top level of the data folder; a practice backup takes its
        // subfolders too.
        selection.recurse = !RootMode;
        selection.attributes = RootMode ? RootAttributes : PracticeAttributes;
        if (!QFileInfo(DataPath).isDir())
            throw sys::Error(
                QStringLiteral("The data folder \"%1\" cannot be opened.").arg(DataPath));

        // Tables on the database server are dumped first: a server that fails the dump fails
        // the backup before any archive is written.
        const std::optional<ServerSchema> server = FindServerSchema(DataPath);
        std::optional<QTemporaryDir> dumpFolder;
        QString dump;
        if (server) {
            // The dump lives in a temporary folder that QTemporaryDir removes when dumpFolder
            // leaves scope, after the archive is written or on failure.
            dumpFolder.emplace();
            dump = dumpFolder->filePath(QStringLiteral("dump.sql"));
            if (!dumpFolder->isValid())
                throw sys::Error(QStringLiteral("Cannot create a temporary folder for the dump "
                                                "of the database server's tables."));
            labStatus->setText(QStringLiteral("Dumping the tables of the database server."));
            QCoreApplication::processEvents();
            runAsRole(*server,
                      [&](const QString& password) { DumpServerSchema(*server, dump, password); });
        }

        // Unattended, a file that cannot be read is skipped without asking, and the skipped items
        // are reported afterwards.
        VaultixEvents events(*this, Unattended ? VaultixEvents::FailurePolicy::Ignore
                                               : VaultixEvents::FailurePolicy::Ask);
        WriteDebugLog(QStringLiteral(" DoBackup About to open archive"));
        zip::ArchiveWriter writer(path, options, &events);
        WriteDebugLog(QStringLiteral(" DoBackup Opened archive"));
        // The comment's first line names the kind of data held, root or practice.
        writer.setComment(RootMode ? QByteArrayLiteral("Root Data\r\n27")
                                   : QByteArrayLiteral("Practice Data\r\n27"));
        WriteDebugLog(QStringLiteral(" DoBackup Wrote Comment"));
        labStatus->setText(QStringLiteral("Adding Files."));
        QCoreApplication::processEvents();
        WriteDebugLog(QStringLiteral(" DoBackup About to addfiles"));
        writer.addFiles(DataPath, selection);
        // The dump is stored under the server's own entry name, which ServerMismatch and DoRestore
        // later look for.
        if (server)
            writer.addFile(dump, server->entryName());
        WriteDebugLog(QStringLiteral(" DoBackup Finished addfiles"));
        labStatus->clear();
        meterAllFiles->SetPercent(100);
        writer.close(); // the old archive is replaced only now
        skipped_ = writer.skippedFiles();
    } catch (...) {
        Busy = false;
        flbBackup->Update();
        throw;
    }
    Busy = false;
    flbBackup->Update();
    WriteDebugLog(QStringLiteral(" DoBackup Completed"));
    if (!Unattended) {
        QString text = QStringLiteral("Backup complete.");
        if (!skipped_.isEmpty())
            text +=
                QStringLiteral("\n\nThese items are not in the backup:\n") + skipped_.join(u'\n');
        wid::messageDlg(text, wid::MsgType::Information, QMessageBox::Ok, this);
    }
}

// The step is tried first with an empty password. Only on a login error is the user asked for the
// role's password once, and the step is run again with it. Unattended, or when the dialog is
// cancelled or left empty, the original login error goes on. A second failure propagates from the
// retry.
void TfrmVaultix::runAsRole(const ServerSchema& server,
                            const std::function<void(const QString&)>& step) {
    try {
        step(QString());
    } catch (const ServerLoginError&) {
        if (Unattended)
            throw;
        TformServerPassword ask(server.role, server.address.host, this);
        if (vx::execModal(ask) != QDialog::Accepted || ask.Password().isEmpty())
            throw;
        step(ask.Password());
    }
}

// Puts the buttons back for another try and sends the focus to the path box.
void TfrmVaultix::restoreRefused() {
    btnStartBR->setEnabled(true);
    btnClose->show();
    btnAbort->hide();
    btnAbort->setEnabled(false);
    edPath->setFocus();
}

// A missing archive leaves the window ready for another path.
bool TfrmVaultix::archiveFound(const QString& path) {
    if (QFileInfo(path).isFile())
        return true;
    wid::showError(QStringLiteral("Cannot find backup file %1. Please enter the correct file name "
                                  "and path.")
                       .arg(ArchiveName),
                   this);
    restoreRefused();
    return false;
}

// The archive, or none after telling the user that the file is not one.
std::unique_ptr<zip::Archive> TfrmVaultix::openBackup(const QString& path,
                                                      zip::ArchiveEvents* events) {
    try {
        return std::make_unique<zip::Archive>(path, events);
    } catch (const zip::Error& error) {
        if (error.code() != zip::ErrorCode::NotAZip && error.code() != zip::ErrorCode::Damaged)
            throw;
        QString text =
            QStringLiteral("The file \"%1\" is not a valid backup file.").arg(ArchiveName);
        if (error.code() == zip::ErrorCode::Damaged) // what is damaged, where
            text += u'\n' + error.message();
        wid::showError(text, this);
        return nullptr;
    }
}

// The restore ends here and so does the program.
void TfrmVaultix::endAndClose() {
    // Busy must be cleared before close, or closeEvent would refuse.
    Busy = false;
    labStatus->setText(QStringLiteral("Process Complete"));
    close();
}

void TfrmVaultix::DoRestore() {
    labStatus->setText(QStringLiteral("Starting Restore"));
    QCoreApplication::processEvents();
    const QString path = ArchivePath();
    if (!archiveFound(path))
        return;
    // Recovery runs again here, in case a restore left unfinished since startup needs finishing
    // before this one reads the folder.
    StagedRestore::Recover(DataPath);
    const int code = TestBackupKind(path, StoredPassword);
    const QString refusal = RestoreRefusal(code, RootMode, IsDocumentsFolder(DataPath));
    if (!refusal.isEmpty()) {
        wid::showError(refusal, this);
        btnStartBR->setEnabled(true);
        // A wrong password is forgotten so the next try starts clean. Every code from
        // KindWrongPassword up, including a missing password, moves the focus to the password box.
        if (code >= KindWrongPassword && code < KindPasswordRequired) {
            StoredPassword.clear();
            confirmedPassword_.clear();
            edPassword->clear();
        }
        if (code >= KindWrongPassword)
            edPassword->setFocus(); // the password is what has to change
        return;
    }
    std::optional<ServerSchema> server;
    // A documents backup never involves the server, so only other kinds are checked against it.
    if (code % KindEncrypted != KindDocuments) {
        server = FindServerSchema(DataPath);
        if (const QString mismatch = ServerMismatch(path, server); !mismatch.isEmpty()) {
            wid::showError(mismatch, this);
            restoreRefused();
            return;
        }
    }
    // The folder is named whole: what is in it is about to be replaced.
    QString question =
        QStringLiteral("About to restore file %1\ninto the folder\n%2").arg(ArchiveName, DataPath);
    if (server)
        question += QStringLiteral("\nand the tables of %1 on the database server %2")
                        .arg(server->schema, server->address.host);
    if (wid::messageDlg(question, wid::MsgType::Confirmation, QMessageBox::Ok | QMessageBox::Cancel,
                        this) != QMessageBox::Ok) {
        restoreRefused();
        return;
    }

    const wid::BusyCursor busy;
    // Busy is set only after the user agreed; from here on closing is refused until the restore
    // ends.
    Busy = true;
    QStringList links;    // never made, so named when the restore is done
    QStringList nameless; // the same, by their place in the archive
    try {
        // Declining to create a missing folder ends the program, as the other end points of this
        // restore do.
        if (!QFileInfo(DataPath).isDir()) {
            if (wid::messageDlg(DataPath +
                                    QStringLiteral("does not exist. Do you want to create it "
                                                   "now?"),
                                wid::MsgType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                                this) != QMessageBox::Yes)
                return endAndClose();
            if (!sys::makeGroupFolders(DataPath))
                throw sys::Error(QStringLiteral("Cannot create the folder \"%1\".").arg(DataPath));
        }
        if (locksPending_) {
            // The locks deferred by the constructor are taken now that the folder exists.
            locks_ = std::make_unique<BackupLockFiles>(DataPath);
            locksPending_ = false;
        }

        // Returns true when files are in use, after telling the user which ones. FindFilesInUse
        // returns the opposite: true when none are in use.
        const auto filesInUse = [&] {
            QString inUse;
            if (FindFilesInUse(path, DataPath, inUse))
                return false;
            wid::showError(QStringLiteral("The Restore operation can not complete because the "
                                          "following files are in use: \r\r") +
                               inUse +
                               QStringLiteral("\rPlease exit all Clinova/Calendo "
                                              "Applications and try again."),
                           this);
            return true;
        };
        if (filesInUse())
            return endAndClose();

        // Any file that cannot be written during extraction aborts the restore instead of asking.
        VaultixEvents events(*this, VaultixEvents::FailurePolicy::Abort);
        std::unique_ptr<zip::Archive> archive;
        archive = openBackup(path, &events);
        if (!archive)
            return endAndClose();
        archive->setPassword(StoredPassword);

        // Every item is read through and checked while it goes to a staging folder; the data
        // folder is touched only once the whole archive came out clean.
        labStatus->setText(QStringLiteral("Testing Backup Files"));
        StagedRestore staged(DataPath);
        try {
            archive->extractAll(staged.stagingFolder());
            links = archive->skippedLinks();
            for (const zip::Item& item : archive->items())
                if (item.nameless)
                    nameless << QStringLiteral("entry %1").arg(item.index + 1);
        } catch (const zip::Error& error) {
            const zip::ErrorCode failure = error.code();
            if (failure == zip::ErrorCode::CannotCreate || failure == zip::ErrorCode::DiskFull ||
                failure == zip::ErrorCode::Cancelled)
                throw;
            // What failed and in which item (an unsafe name is told apart from damage), so
            // the administrator can act on it.
            wid::showError(QStringLiteral("The backup file did not pass the test.\n\n") +
                               error.message(),
                           this);
            return endAndClose();
        }
        // Neither lock files nor the server's dump go into the folder.
        QString dump;
        QStringList unstaged;
        // Every dump entry and every lock file is removed from staging so that commit does not
        // copy them. Only the dump matching this server's entry name is kept as the file to load.
        for (const zip::Item& item : archive->items()) {
            if (item.directory)
                continue;
            const QString file = staged.stagingFolder() + u'/' + item.fileSystemName();
            if (IsDumpEntry(item.name)) {
                if (server && item.name.compare(server->entryName(), Qt::CaseInsensitive) == 0)
                    dump = file;
                unstaged << file;
            } else if (BackupLockFiles::isLockFile(item.name)) {
                unstaged << file;
            }
        }
        const auto unstage = [&] {
            for (const QString& file : unstaged)
                ::unlink(QFile::encodeName(file).constData());
        };

        // The lock files and dumps are still in staging here.
        labStatus->setText(QStringLiteral("Extracting Files"));
        QCoreApplication::processEvents();
        // A program that opened a file while the archive came out would go on working on the
        // file the restore replaces, and lose what it writes: asked again right before.
        if (filesInUse())
            return endAndClose();
        // The server's tables first: their load is one transaction, so a failure there leaves
        // both the server and the folder as they were.
        if (server) {
            labStatus->setText(QStringLiteral("Loading the tables into the database server"));
            QCoreApplication::processEvents();
            try {
                runAsRole(*server, [&](const QString& password) {
                    LoadServerSchema(*server, dump, password);
                });
            } catch (const sys::Error& error) {
                wid::showError(error.message(), this);
                return endAndClose();
            }
        }
        // The unstaged files are deleted only after the server load, because that load reads the
        // dump from the staging folder.
        unstage();
        try {
            // Replaces the old database files matched by OldDatabaseMasks with the staged ones. If
            // this fails after the server load, the message says the server tables were already
            // restored.
            staged.commit(OldDatabaseMasks, !RootMode);
        } catch (const sys::Error&) {
            QString text = QStringLiteral("Files in this path could not be overwritten. Try "
                                          "restoring to a different directory.");
            if (server)
                text += QStringLiteral("\n\nThe tables on the database server were restored.");
            wid::showError(text, this);
            return endAndClose();
        }
    } catch (...) {
        Busy = false;
        labStatus->setText(QStringLiteral("Process Complete"));
        throw;
    }
    Busy = false;
    labStatus->setText(QStringLiteral("Process Complete"));
    QString text = QStringLiteral("Restore complete.");
    // Symbolic links and nameless entries are left out of the restore but named here, so the user
    // knows what is missing.
    if (!links.isEmpty())
        text += QStringLiteral("\n\nThese entries are symbolic links and were not restored:\n") +
                links.join(u'\n');
    if (!nameless.isEmpty())
        text += QStringLiteral("\n\nThese entries have no name and were not restored:\n") +
                nameless.join(u'\n');
    wid::messageDlg(text, wid::MsgType::Information, QMessageBox::Ok, this);
}

void TfrmVaultix::DoView() {
    labStatus->setText(QStringLiteral("Starting View"));
    QCoreApplication::processEvents();
    const QString path = ArchivePath();
    if (!archiveFound(path))
        return;
    // The archive is read inside its own block, so the busy cursor ends and the archive is closed
    // before the modal viewer opens. The viewer gets the path and can open the archive itself.
    std::unique_ptr<zip::Archive> archive;
    {
        const wid::BusyCursor busy;
        archive = openBackup(path, nullptr);
        if (!archive)
            return;
        archive->setPassword(StoredPassword);
        ViewNames.clear();
        ViewDates.clear();
        ViewTimes.clear();
        ViewSizes.clear();
        labStatus->setText(QStringLiteral("Testing Backup Files"));
        zip::Item item;
        // Every entry matching the filter is listed, directories with a trailing slash. The four
        // lists stay in the same order, one row per entry.
        for (bool found = archive->findFirst(QStringLiteral("*.*"), item, AllAttributes); found;
             found = archive->findNext(item)) {
            const QDateTime modified = item.modified();
            ViewNames << (item.directory ? item.name + u'/' : item.name);
            ViewDates << sys::formatDateTime(QStringLiteral("mm/dd/yyyy"), modified);
            ViewTimes << sys::formatDateTime(QStringLiteral("hh:nn"), modified);
            ViewSizes << QString::number(item.size);
        }
        archive.reset();
    }
    TformZipViewer viewer;
    viewer.Load(ViewNames, ViewDates, ViewTimes, ViewSizes, path, DataPath);
    // Help asked for inside the viewer is passed on as this window's own help request.
    connect(&viewer, &TformZipViewer::helpRequested, this, &TfrmVaultix::helpRequested);
    vx::execModal(viewer);
    labStatus->setText(QStringLiteral("Process Complete"));
}
