/*
 * A dialog that asks for the root data folder, tidies the path typed or picked, and on OK makes
 * sure the folder exists before storing it under the current user's registry key. Leaving the path
 * field with the UNC box ticked rewrites the path in UNC form through the event filter. Browse
 * picks a file through a dialog filtered to the practice list file and keeps its folder. The
 * dialog is accepted only after the path is stored.
 */
#include "library/data/browse_db_list.h"

#include "library/controls/cp_button.h"
#include "library/controls/cp_vedit.h"
#include "library/data/cp_registry.h"
#include "library/util/function_lib.h"
#include "platform/system/error.h"
#include "platform/system/group_files.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString withoutTrailing(QString text) {
    if (text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

TFormDBBrowse::TFormDBBrowse(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDBBrowse"));
    setWindowTitle(QStringLiteral("Enter the Root Data Directory"));
    labMessage = new QLabel(QStringLiteral("Cannot connect to the Clinova data directory.  Enter "
                                           "the Clinova data directory."),
                            this);
    labMessage->setObjectName(QStringLiteral("labMessage"));
    labMessage->setWordWrap(true);
    edPath = new TcpVEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setMaxLength(80);
    edPath->installEventFilter(this);
    cbUNC = new TcpCheckbox(QStringLiteral("Use &UNC Address"), this);
    cbUNC->setObjectName(QStringLiteral("cbUNC"));
    cbUNC->hide();
    btnOK = new TcpButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnBrowse = new TcpButton(QStringLiteral("&Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnCancel = new TcpButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnFind = new TcpButton(QStringLiteral("Find"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbUNC);
    buttons->addStretch();
    for (QWidget* button : {static_cast<QWidget*>(btnOK), static_cast<QWidget*>(btnBrowse),
                            static_cast<QWidget*>(btnCancel), static_cast<QWidget*>(btnFind)})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labMessage);
    layout->addWidget(edPath);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TFormDBBrowse::btnOKClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFormDBBrowse::btnBrowseClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbUNC, &QCheckBox::clicked, this, &TFormDBBrowse::cbUNCClick);

    // The UNC box shows, ticked, only where a network is present; Find stays hidden either way.
    if (IsNetworkPresent()) {
        cbUNC->show();
        cbUNC->setChecked(true);
        resize(width(), 137);
        btnFind->hide();
    }
}

void TFormDBBrowse::SetPath(const QString& text) {
    edPath->setText(text);
}

QString TFormDBBrowse::GetPath() const {
    return edPath->text();
}

void TFormDBBrowse::SetListFile(const QString& fileName, const QString& description) {
    listFile_ = fileName;
    listDescription_ = description;
    setWindowTitle(QStringLiteral("Find ") + description);
}

void TFormDBBrowse::NormalisePath() {
    const QString text = edPath->text();
    // Texts of two characters or fewer, such as a drive, and paths already starting with two
    // backslashes are left as they are.
    if (text.size() <= 2 || text.startsWith(QLatin1String("\\\\")))
        return;
    const QString folder = withoutTrailing(text);
    // With UNC ticked, the folder is passed with one trailing backslash and one trailing separator
    // is taken off the result; unticked, only the trailing separator goes.
    edPath->setText(
        withoutTrailing(cbUNC->isChecked() ? GetUNCPath(folder + QLatin1Char('\\')) : folder));
}

bool TFormDBBrowse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPath && event->type() == QEvent::FocusOut && cbUNC->isChecked())
        NormalisePath();
    return QDialog::eventFilter(watched, event);
}

void TFormDBBrowse::cbUNCClick() {
    if (cbUNC->isChecked()) {
        if (isActiveWindow())
            NormalisePath();
        return;
    }
    // Unticking only warns; the path keeps its form.
    wid::messageDlg(QStringLiteral("If you are using Clinova in a network environment, it is "
                                   "recommended that you\ruse the UNC address."),
                    wid::MsgType::Warning, QMessageBox::Ok, this);
}

void TFormDBBrowse::btnBrowseClick() {
    QString start = QDir::rootPath();
    if (!edPath->text().isEmpty())
        start = sys::fromOutsidePath(edPath->text());
    const QString chosen = QFileDialog::getOpenFileName(
        this, windowTitle(), start,
        listDescription_ + QStringLiteral(" (") + listFile_ + QStringLiteral(");;All Files (*)"));
    if (chosen.isEmpty())
        return;
    // Only the chosen file's folder is kept; the file name is dropped.
    edPath->setText(withoutTrailing(QFileInfo(chosen).absolutePath()));
    NormalisePath();
}

void TFormDBBrowse::btnOKClick() {
    QString text = edPath->text();
    // The stored text uses backslashes and no trailing separator; the file checks below use its
    // native form.
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    text = withoutTrailing(text);
    edPath->setText(text);
    const QString folder = sys::fromOutsidePath(text);
    const QString question = QStringLiteral(
        "This is not an existing root data directory.  Do you want to create a new one?");
    const auto declined = [&] {
        return wid::messageDlg(question, wid::MsgType::Information,
                               QMessageBox::Yes | QMessageBox::No, this) == QMessageBox::No;
    };
    // A folder that does not exist is made only after Yes. An empty path, a failed make, or a
    // result that is not a folder ends in the rights message.
    if (!sys::folderExistsCaseInsensitive(folder)) {
        // Nothing is created before the user agrees to a new root folder.
        if (declined())
            return;
        if (folder.isEmpty() || !sys::makeGroupFolders(folder) || !QFileInfo(folder).isDir()) {
            wid::messageDlg(QStringLiteral("You do not have rights to this path."),
                            wid::MsgType::Error, QMessageBox::Ok, this);
            return;
        }
    } else if (!sys::fileExistsCaseInsensitive(sys::joinPath(folder, listFile_)) && declined()) {
        return;
    }
    try {
        // A failed registry write shows its error and leaves the dialog open.
        RegWriteString(sys::RegistryRoot::CurrentUser, tcpRegistry::Key,
                       QStringLiteral("Root Data Path"), text);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return;
    }
    accept();
}
