// The main window's timers: autosave copies, the automatic log-off with the practice program's
// idle query, and the refresh of the logged-in entry.
#include "editor/documents/document_categories.h"
#include "editor/documents/form_child.h"
#include "editor/login/form_sk_user_login.h"
#include "editor/main/form_skw_main.h"
#include "editor/main/main_status_bar.h"
#include "editor/merge/form_prep.h"
#include "library/data/logged_in_users.h"
#include "library/data/skw_main_data.h"
#include "platform/richtext/editor.h"
#include "platform/system/clock.h"
#include "platform/system/endpoint.h"
#include "platform/system/error.h"
#include "platform/system/window_directory.h"
#include "platform/system/window_messages.h"
#include "platform/widgets/message_dlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace {

const QString PracticeProgramClass = QStringLiteral("TMainForm");
const QString ProgramIdentifier = QStringLiteral("Scrivora");
const char* const AutosaveNumberProperty = "AutosaveNumber";

// Blank panes over every window of the program that is on screen, for as long as it lives:
// behind the idle lock nothing of a document is in view, also where a window is brought back
// from outside (a window list, a window manager that does not minimise). Windows opened
// meanwhile (the lock itself, the questions of its "Exit Program") stay uncovered.
class LockCover : public QObject {
public:
    LockCover() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->windowType() == Qt::Popup ||
                top->windowType() == Qt::ToolTip)
                continue;
            auto* pane = new QWidget(top);
            pane->setObjectName(QStringLiteral("LockCover"));
            pane->setAutoFillBackground(true);
            pane->setGeometry(top->rect());
            pane->raise();
            pane->show();
            top->installEventFilter(this);
            panes_ << pane;
        }
    }
    ~LockCover() override {
        for (const QPointer<QWidget>& pane : std::as_const(panes_))
            delete pane.data();
    }
    LockCover(const LockCover&) = delete;
    LockCover& operator=(const LockCover&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            for (const QPointer<QWidget>& pane : std::as_const(panes_))
                if (pane && pane->parent() == watched)
                    pane->setGeometry(pane->parentWidget()->rect());
        return false;
    }

private:
    QList<QPointer<QWidget>> panes_;
};

} // namespace

QString TformSKWMain::AutosaveCopyName(const QString& fileName, const QString& caption,
                                       int number) {
    QString name = fileName.isEmpty() || fileName == UntitledName
                       ? caption + u'~' + QString::number(number)
                       : fileName;
    // Only the last part of a path-like name counts; the copy always stays in its folder.
    name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    if (name.right(4).toUpper() == QStringLiteral(".SKD"))
        name.chop(4);
    QString safe;
    for (const QChar c : name)
        safe += c.unicode() < 32 || c == QChar(127) || QStringLiteral("<>:\"/\\|?*").contains(c)
                    ? QChar(u'_')
                    : c;
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    safe = safe.left(200);
    if (safe.isEmpty() || safe == QStringLiteral("."))
        safe = UntitledName;
    return safe + QStringLiteral(".fbk");
}

void TformSKWMain::AutosaveDocuments() {
    // A message box keeps the timers running; one error on screen is enough.
    if (autosaveErrorShown_)
        return;
    try {
        CreateCategoryFolders(DataPath);
        for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
            auto* child = qobject_cast<TformChild*>(sub->widget());
            if (!child || child->wpLetter->document().isEmpty())
                continue;
            QVariant number = child->property(AutosaveNumberProperty);
            if (!number.isValid()) {
                number = nextAutosaveNumber_++;
                child->setProperty(AutosaveNumberProperty, number);
            }
            const QString category = child->Category.isEmpty() ? category::Letter : child->Category;
            if (!category::IsWritable(category))
                continue;
            if (child->Title.isEmpty())
                child->Title = UntitledName;
            const bool modified = child->Modified;
            child->UpdateDocumentVariables();
            child->Modified = modified;
            const QString folder = CategoryFolder(DataPath, category);
            const QString name =
                AutosaveCopyName(child->FileName, child->windowTitle(), number.toInt());
            child->wpLetter->saveRtf(QDir(folder).filePath(name));
        }
    } catch (const std::exception& error) {
        autosaveErrorShown_ = true;
        const auto waitOver = qScopeGuard([this] { autosaveErrorShown_ = false; });
        wid::showError(sys::messageOf(error), this);
    }
}

bool TformSKWMain::IsIdle() const {
    return sys::now() > LastActivity.addSecs(qint64(LogOffMinutes) * 60);
}

bool TformSKWMain::QueryPracticeProgramIdle() {
    const auto practice = sys::findWindow(PracticeProgramClass);
    if (!practice)
        return true;
    sys::postMessage(*practice, sys::WM_IDLEQUERY, endpoint_ ? endpoint_->handle() : 0,
                     sys::IDLE_ASK);
    return false;
}

void TformSKWMain::timerAutoLogOffTimer() {
    if (IsIdle() && !UserCode.isEmpty() && QueryPracticeProgramIdle())
        LogOffIdleUser();
}

void TformSKWMain::IdleQuery(qint64 wParam, qint64 lParam) {
    if (lParam == sys::IDLE_ASK) {
        sys::postMessage(wParam, sys::WM_IDLEQUERY, endpoint_ ? endpoint_->handle() : 0,
                         IsIdle() ? sys::IDLE_ANSWER_IDLE : sys::IDLE_ANSWER_BUSY);
    } else if (lParam == sys::IDLE_ANSWER_IDLE) {
        // The answer may come after the user came back, or for nobody logged in.
        if (IsIdle() && !UserCode.isEmpty() && timerAutoLogOff->isActive())
            LogOffIdleUser();
    }
}

void TformSKWMain::timUpdateUserTimer() {
    TformSkwMainData* data = formSkwMainData();
    if (!data || UserCode.isEmpty())
        return;
    try {
        UpdateLoggedInUser(UserCode, ProgramIdentifier, data->tblLoggedIn);
    } catch (const std::exception& error) {
        qWarning() << "The logged-in entry was not refreshed:" << error.what();
    }
}

void TformSKWMain::LogOffIdleUser() {
    // A merge in progress finishes first; the timer asks again.
    if (TFormPrep::MergeRunning())
        return;
    timerAutoLogOff->stop();
    ++IdleLogOffs;
    TformSkwMainData* data = formSkwMainData();
    if (!data) {
        ResetIdleTimer();
        return;
    }
    try {
        LockLoggedInUser(UserCode, ProgramIdentifier, data->tblLoggedIn);
    } catch (const std::exception& error) {
        qWarning() << "The logged-in entry was not locked:" << error.what();
    }
    LoginRoad road(*this);
    // The window comes back as it was (maximised stays maximised, and is remembered so).
    const Qt::WindowStates state = windowState() & ~Qt::WindowMinimized;
    {
        LockCover cover;
        showMinimized();
        for (;;) {
            bool loggedIn = false;
            {
                TformSKUserLogin login(*data, this);
                login.SetLockMode(UserCode);
                try {
                    loggedIn = login.ShowLogin(UseEnterForNextField, data->AdsConnection, true);
                } catch (const std::exception& error) {
                    wid::showError(sys::messageOf(error), this);
                }
            }
            if (loggedIn)
                break;
            // "Exit Program": the program ends as through its own close, which writes the
            // log-out row. Its "Save now?" questions name the documents by their titles while
            // the windows stay covered; a document kept open (Cancel) takes the user back to
            // the lock.
            if (close())
                return;
        }
    }
    setWindowState(state);
    show();
    ResetIdleTimer();
}

void TformSKWMain::TimerModeTimer() {
    StatusBar->setVisible(true);
    miUndoOverride->setVisible(true);
    panOverMode->setVisible(true);
    // The override notice alternates between the highlight and the button face.
    const bool highlighted = panOverMode->property("OverrideHighlighted").toBool();
    QPalette colours = panOverMode->palette();
    const QPalette standard = QApplication::palette();
    colours.setColor(QPalette::Window, highlighted ? standard.color(QPalette::Button)
                                                   : standard.color(QPalette::Highlight));
    colours.setColor(QPalette::WindowText,
                     highlighted ? QColor(Qt::black) : standard.color(QPalette::HighlightedText));
    panOverMode->setAutoFillBackground(true);
    panOverMode->setPalette(colours);
    panOverMode->setProperty("OverrideHighlighted", !highlighted);
}
