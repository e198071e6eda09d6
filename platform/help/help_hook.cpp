/*
 * Sends help requests to the help file of the newest living HookHelpSystem, which each constructor
 * registers in a function-local static and each destructor hands back to the one it replaced.
 * showTopic looks for a per-topic HTML page in a folder named after the help file, then that
 * folder's index, then the help file itself. Each one is opened through a test-replaceable opener
 * or, by default, the desktop. ShowHelpTopic, BindHelpKey and ConnectHelpButton connect windows
 * and their Help buttons to whichever hook is active.
 */
#include "platform/help/help_hook.h"

#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QWidget>

namespace help {
namespace {

HookHelpSystem*& active() {
    static HookHelpSystem* hook = nullptr;
    return hook;
}

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open;
    return open;
}

// The file is opened as a local-file URL through the test opener when one is set, and through
// QDesktopServices otherwise.
bool open(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

bool notAvailable(const QString& file) {
    wid::messageDlg(QStringLiteral("Help is not available: the help file %1 was not found.")
                        .arg(file.isEmpty() ? QStringLiteral("of this program") : file),
                    wid::MsgType::Information);
    return false;
}

} // namespace

// The new hook becomes the active one and remembers the one it displaces. The destructor restores
// that one only while this hook is still the active one.
HookHelpSystem::HookHelpSystem(const QString& helpFile) : helpFile_(helpFile), previous_(active()) {
    active() = this;
}

HookHelpSystem::~HookHelpSystem() {
    if (active() == this)
        active() = previous_;
}

void HookHelpSystem::SetOpenerForTesting(std::function<bool(const QUrl&)> opener_) {
    opener() = std::move(opener_);
}

bool HookHelpSystem::showTopic(int context) {
    // The topic is recorded even when nothing is shown.
    lastTopic_ = context;
    const QFileInfo info(helpFile_);
    // For "C:/x/Scrivora.chm" the folder searched for is "Scrivora.help" inside "C:/x".
    const QString pages =
        sys::findInFolder(info.path(), info.completeBaseName() + QStringLiteral(".help"));
    if (!pages.isEmpty()) {
        QString page = sys::findInFolder(pages, QString::number(context) + QStringLiteral(".html"));
        if (page.isEmpty())
            page = sys::findInFolder(pages, QStringLiteral("index.html"));
        if (!page.isEmpty())
            return open(page);
    }
    // When the folder or both of its pages are missing, the help file itself is opened. If it is
    // missing too, or fails to open, the user is told.
    const QString file = sys::findInFolder(info.path(), info.fileName());
    if (!file.isEmpty() && open(file))
        return true;
    return notAvailable(info.fileName());
}

bool ShowHelpTopic(int context) {
    return active() ? active()->showTopic(context) : notAvailable(QString());
}

void BindHelpKey(QWidget* window, QAbstractButton* helpButton) {
    auto* helpKey = new QAction(window);
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    // The shortcut fires while focus is anywhere inside the window. The action is parented to the
    // window, which owns it.
    helpKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(helpKey, &QAction::triggered, helpButton, &QAbstractButton::click);
    window->addAction(helpKey);
}

void ConnectHelpButton(QWidget* window, QAbstractButton* helpButton, int context) {
    // Using the window as the connection's context ends the connection when the window is
    // destroyed.
    QObject::connect(helpButton, &QAbstractButton::clicked, window,
                     [context] { ShowHelpTopic(context); });
    BindHelpKey(window, helpButton);
}

} // namespace help
