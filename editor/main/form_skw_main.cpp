/*
 * Main window of the editor: it creates the menus, tool bars, status bar and the MDI area that
 * holds the document windows, and keeps a global pointer to itself for formSKWMain(). FormCreate
 * decides at start-up whether practice data is used, reads the options file and restores the
 * window placement. FormShow runs once on first show, opens the command-line document and releases
 * queued hand-overs. Messages from a second start reach it through an endpoint, and queued
 * documents open only once RunHandOvers finds the window shown and no login running.
 * DocumentCommands gives the one list that Enable/DisableDocumentCommands switch together.
 */
#include "editor/main/form_skw_main.h"

#include "editor/documents/form_select_data_field.h"
#include "editor/main/fonts_ahead.h"
#include "editor/main/form_prog_opt.h"
#include "editor/main/hand_over.h"
#include "editor/main/main_status_bar.h"
#include "editor/main/program_icon.h"
#include "editor/main/program_options.h"
#include "editor/main/standard_icons.h"
#include "library/data/logins_ahead.h"
#include "library/data/skw_main_data.h"
#include "library/util/function_lib.h"
#include "library/util/widget_placement_window.h"
#include "library/util/window_placement.h"
#include "platform/help/help_hook.h"
#include "platform/richtext/color_table.h"
#include "platform/system/clock.h"
#include "platform/system/endpoint.h"
#include "platform/system/error.h"
#include "platform/system/ini_file.h"
#include "platform/system/paths.h"
#include "platform/system/window_messages.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that window;
// formSKWMain() returns it, null before construction and after destruction.
TformSKWMain* theMainWindow = nullptr;

// Registry key under the current user where FormShow stores the root data path.
const QString ClinovaKey = QStringLiteral("Software\\Clinova");
// Name under which FormCreate restores and FormDestroy saves the window placement.
const QString PlacementName = QStringLiteral("TFormSkwMain");

// The practice program's executables; their presence switches the data functions on.
const QStringList PracticeProgramFiles{QStringLiteral("Qd.exe"), QStringLiteral("Qdxrt.exe"),
                                       QStringLiteral("Zv.exe"), QStringLiteral("Krto.exe")};

// Colour sample for the palette boxes: a 12x12 pixmap filled with the colour, with a black outline
// drawn from 0 to 11 along the outermost pixels.
QIcon Swatch(const QColor& color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

} // namespace

TformSKWMain* formSKWMain() {
    return theMainWindow;
}

TformSKWMain::TformSKWMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(arguments) {
    // Set first, so that code reached during construction already finds this window through
    // formSKWMain().
    theMainWindow = this;
    ResetSession();
    SetLoginHost(this);
    setObjectName(QStringLiteral("formSKWMain"));
    setWindowTitle(QStringLiteral("Scrivora "));
    resize(717, 511);
    // Every window of the program (documents, dialogs) shows the program's icon.
    QApplication::setWindowIcon(ProgramIcon());

    // Document windows live as sub-windows of this area; ActiveDocument, CloseAllDocuments,
    // TakeOptions and the Window menu all work through its list.
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(mdiArea_);

    // No interval is set here: SetAutosaveTimer sets it and starts the timer only for a positive
    // number of minutes.
    TimerAutosave = new QTimer(this);
    TimerAutosave->setObjectName(QStringLiteral("TimerAutosave"));
    timerAutoLogOff = new QTimer(this);
    timerAutoLogOff->setObjectName(QStringLiteral("timerAutoLogOff"));
    // The constructor sets only the intervals of these timers (5 s, 1 s and 120 s) and does not
    // start them.
    timerAutoLogOff->setInterval(5000);
    TimerMode = new QTimer(this);
    TimerMode->setObjectName(QStringLiteral("TimerMode"));
    TimerMode->setInterval(1000);
    timUpdateUser = new QTimer(this);
    timUpdateUser->setObjectName(QStringLiteral("timUpdateUser"));
    timUpdateUser->setInterval(120000);
    connect(TimerAutosave, &QTimer::timeout, this, &TformSKWMain::AutosaveDocuments);
    connect(timerAutoLogOff, &QTimer::timeout, this, &TformSKWMain::timerAutoLogOffTimer);
    connect(timUpdateUser, &QTimer::timeout, this, &TformSKWMain::timUpdateUserTimer);
    connect(TimerMode, &QTimer::timeout, this, &TformSKWMain::TimerModeTimer);
    finishLoginsLater_ = new QTimer(this);
    finishLoginsLater_->setSingleShot(true);
    // Runs FinishLogins once, 200 ms after it is started.
    finishLoginsLater_->setInterval(200);
    connect(finishLoginsLater_, &QTimer::timeout, this, &TformSKWMain::FinishLogins);

    ProveLoginsAhead();
    // Menus and tool bars must exist before FormCreate, whose DisableDocumentCommands and data
    // switches use their entries.
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();

    // KeyPreview (F3) and the hint switch see the events of every widget first.
    qApp->installEventFilter(this);
    OpenEndpoint();
    ConnectDocumentWindows();
    // Runs last, after the menus, bars, timers and endpoint exist.
    FormCreate();
}

TformSKWMain::~TformSKWMain() {
    // The placement is saved first, while the window and its geometry still exist.
    FormDestroy();
    // Document windows go while this is still the main window they report to.
    qDeleteAll(mdiArea_->subWindowList());
    // Drops the area's connections to this window, so signals the area sends while it is destroyed
    // with its parent reach no handler of a window already being destroyed.
    mdiArea_->disconnect(this);
    // Another window may have replaced the global pointer or the login host; only this window's
    // own registrations are cleared.
    if (theMainWindow == this)
        theMainWindow = nullptr;
    if (GetLoginHost() == this)
        SetLoginHost(nullptr);
}

void TformSKWMain::OpenEndpoint() {
    try {
        // If creating the endpoint throws, the window runs without it and no message from a second
        // start reaches it.
        endpoint_ = new sys::Endpoint(QString::fromLatin1(ClassName), this);
    } catch (const std::exception& error) {
        qWarning() << "No window endpoint, a second start cannot hand over:" << error.what();
        return;
    }
    connect(endpoint_, &sys::Endpoint::messageReceived, this,
            [this](int number, qint64 wParam, qint64 lParam, const QByteArray& payload) {
                // Message numbers other than these two are ignored.
                if (number == sys::WM_SKWPARAM)
                    WMSkwParam(payload);
                else if (number == sys::WM_IDLEQUERY)
                    IdleQuery(wParam, lParam);
            });
    // A second start's requests; while the window is still being created it shows itself.
    connect(endpoint_, &sys::Endpoint::restoreRequested, this, [this] {
        // Before the first show these requests do nothing; the window shows itself when creation
        // finishes.
        if (shown_ && isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
    });
    connect(endpoint_, &sys::Endpoint::bringToTopRequested, this, [this] {
        if (shown_)
            raise();
    });
    connect(endpoint_, &sys::Endpoint::foregroundRequested, this, [this] {
        if (shown_)
            activateWindow();
    });
}

// ---------------------------------------------------------------- menus, tool bars, status

QAction* TformSKWMain::AddEntry(QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& key, void (TformSKWMain::*handler)()) {
    // The entry gets its object name and, when a key is given, a shortcut; a null handler leaves
    // the entry unconnected.
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Keys of entries in hidden menus keep working while the entry is enabled.
        addAction(action);
    }
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

QAction* TformSKWMain::AddSeparator(QMenu* menu, const char* name) {
    // Separators get names and members of their own so that SetDataFunctionsOff and
    // SetDataFunctionsOn can hide and show them.
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

void TformSKWMain::CreateMenus() {
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Each top menu is named, and its menu-bar action gets the name plus "Item", as DateorTime1
    // does by hand.
    const auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return m;
    };
    // An empty key sequence, which makes AddEntry skip the shortcut.
    const QKeySequence none;

    FileMenu = menu("FileMenu", QStringLiteral("&File"));
    FileNewItem = AddEntry(FileMenu, "FileNewItem", QStringLiteral("&New Document"),
                           QKeySequence(Qt::CTRL | Qt::Key_N), &TformSKWMain::sbtnNewClick);
    FileOpenItem = AddEntry(FileMenu, "FileOpenItem", QStringLiteral("&Open Document..."),
                            QKeySequence(Qt::CTRL | Qt::Key_O), &TformSKWMain::sbtnOpenClick);
    CloseDocument1 = AddEntry(FileMenu, "CloseDocument1", QStringLiteral("&Close Document"), none,
                              &TformSKWMain::CloseDocument1Click);
    N7 = AddSeparator(FileMenu, "N7");
    mniChangePractice =
        AddEntry(FileMenu, "mniChangePractice", QStringLiteral("C&hange Practice..."), none,
                 &TformSKWMain::mniChangePracticeClick);
    ProgramOp1 = AddEntry(FileMenu, "ProgramOp1", QStringLiteral("Program Op&tions..."), none,
                          &TformSKWMain::ProgramOp1Click);
    SetDataPath1 = AddSeparator(FileMenu, "SetDataPath1");
    SaveDocument1 = AddEntry(FileMenu, "SaveDocument1", QStringLiteral("&Save Document"),
                             QKeySequence(Qt::CTRL | Qt::Key_S), &TformSKWMain::sbtnSaveClick);
    SaveAs1 = AddEntry(FileMenu, "SaveAs1", QStringLiteral("Save &As..."), none,
                       &TformSKWMain::sbtnSaveAsClick);
    N4 = AddSeparator(FileMenu, "N4");
    ImportFile2 = AddEntry(FileMenu, "ImportFile2", QStringLiteral("Import &File..."), none,
                           &TformSKWMain::ImportFile2Click);
    DocumentInformation1 =
        AddEntry(FileMenu, "DocumentInformation1", QStringLiteral("Document &Information..."), none,
                 &TformSKWMain::DocumentInformation1Click);
    N6 = AddSeparator(FileMenu, "N6");
    MergeandPrint1 = AddEntry(FileMenu, "MergeandPrint1", QStringLiteral("&Letter Wizard..."),
                              QKeySequence(Qt::Key_F9), &TformSKWMain::sbtnWizardClick);
    N1 = AddSeparator(FileMenu, "N1");
    PreviewDocument1 = AddEntry(FileMenu, "PreviewDocument1", QStringLiteral("Pre&view Document"),
                                none, &TformSKWMain::sbtnPreviewClick);
    PrintDocument1 = AddEntry(FileMenu, "PrintDocument1", QStringLiteral("&Print Document..."),
                              QKeySequence(Qt::CTRL | Qt::Key_P), &TformSKWMain::sbtnPrintClick);
    N5 = AddSeparator(FileMenu, "N5");
    MakeBackup1 = AddEntry(FileMenu, "MakeBackup1", QStringLiteral("&Backup Documents..."), none,
                           &TformSKWMain::MakeBackup1Click);
    RestoreBackup1 = AddEntry(FileMenu, "RestoreBackup1", QStringLiteral("&Restore Documents..."),
                              none, &TformSKWMain::RestoreBackup1Click);
    miSecurityLine = AddSeparator(FileMenu, "miSecurityLine");
    miLoginAsAnotherUser =
        AddEntry(FileMenu, "miLoginAsAnotherUser", QStringLiteral("Lo&g in as another user..."),
                 none, &TformSKWMain::miLoginAsAnotherUserClick);
    miUndoOverride =
        AddEntry(FileMenu, "miUndoOverride", QStringLiteral("Un&do Override"),
                 QKeySequence(Qt::CTRL | Qt::Key_Q), &TformSKWMain::miUndoOverrideClick);
    N2 = AddSeparator(FileMenu, "N2");
    FileExitItem = AddEntry(FileMenu, "FileExitItem", QStringLiteral("E&xit"),
                            QKeySequence(Qt::ALT | Qt::Key_F4), &TformSKWMain::wpSbExitClick);
    // Hidden until ShowUserPanel finds a logged-in user; Undo Override stays hidden here.
    miSecurityLine->setVisible(false);
    miLoginAsAnotherUser->setVisible(false);
    miUndoOverride->setVisible(false);
    // Printer setup has no entry of its own; it goes with the document commands.
    PrinterSetup1 = new QAction(QStringLiteral("P&rinter Setup..."), this);
    PrinterSetup1->setObjectName(QStringLiteral("PrinterSetup1"));
    connect(PrinterSetup1, &QAction::triggered, this, &TformSKWMain::PrinterSetup1Click);

    mnEdit = menu("mnEdit", QStringLiteral("&Edit"));
    Undo1 = AddEntry(mnEdit, "Undo1", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     &TformSKWMain::Undo1Click);
    N8 = AddSeparator(mnEdit, "N8");
    Cut1 = AddEntry(mnEdit, "Cut1", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    &TformSKWMain::Cut1Click);
    Copy1 = AddEntry(mnEdit, "Copy1", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
                     &TformSKWMain::Copy1Click);
    Paste1 = AddEntry(mnEdit, "Paste1", QStringLiteral("&Paste"),
                      QKeySequence(Qt::CTRL | Qt::Key_V), &TformSKWMain::Paste1Click);
    N9 = AddSeparator(mnEdit, "N9");
    Find1 = AddEntry(mnEdit, "Find1", QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F),
                     &TformSKWMain::Find1Click);
    FindNext1 = AddEntry(mnEdit, "FindNext1", QStringLiteral("Find &Next"),
                         QKeySequence(Qt::Key_F3), &TformSKWMain::FindNext1Click);
    Replace1 = AddEntry(mnEdit, "Replace1", QStringLiteral("&Replace..."),
                        QKeySequence(Qt::CTRL | Qt::Key_R), &TformSKWMain::Replace1Click);
    N10 = AddSeparator(mnEdit, "N10");
    Goto1 = AddEntry(mnEdit, "Goto1", QStringLiteral("&Go to..."),
                     QKeySequence(Qt::CTRL | Qt::Key_G), &TformSKWMain::Goto1Click);
    SelectAll1 = AddEntry(mnEdit, "SelectAll1", QStringLiteral("Select &All"),
                          QKeySequence(Qt::CTRL | Qt::Key_A), &TformSKWMain::SelectAll1Click);

    View1 = menu("View1", QStringLiteral("&View"));
    mniZoom =
        AddEntry(View1, "mniZoom", QStringLiteral("&Zoom..."), none, &TformSKWMain::mniZoomClick);
    ShowToolBar1 = AddEntry(View1, "ShowToolBar1", QStringLiteral("Show &Tool Bar"), none,
                            &TformSKWMain::ShowToolBar1Click);
    ShowFontBar1 = AddEntry(View1, "ShowFontBar1", QStringLiteral("Show Font Bar"), none,
                            &TformSKWMain::ShowFontBar1Click);
    mniShowStatusBar = AddEntry(View1, "mniShowStatusBar", QStringLiteral("Show &Status Bar"), none,
                                &TformSKWMain::mniShowStatusBarClick);
    mniShowRuler = AddEntry(View1, "mniShowRuler", QStringLiteral("Show &Ruler"), none,
                            &TformSKWMain::mniShowRulerClick);
    // All four start checked, like the bars and panels, which start shown.
    for (QAction* toggle : {ShowToolBar1, ShowFontBar1, mniShowStatusBar, mniShowRuler}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }

    mnInsert = menu("mnInsert", QStringLiteral("&Insert"));
    PageBreak2 = AddEntry(mnInsert, "PageBreak2", QStringLiteral("Page &Break"),
                          QKeySequence(Qt::CTRL | Qt::Key_Return), &TformSKWMain::PageBreak2Click);
    mniInsertField = AddEntry(mnInsert, "mniInsertField", QStringLiteral("Fi&eld"),
                              QKeySequence(Qt::Key_F5), &TformSKWMain::mniInsertFieldClick);
    // A submenu named in the same way as the top menus.
    DateorTime1 = mnInsert->addMenu(QStringLiteral("&Date or Time"));
    DateorTime1->setObjectName(QStringLiteral("DateorTime1"));
    DateorTime1->menuAction()->setObjectName(QStringLiteral("DateorTime1Item"));
    LongDate1 = AddEntry(DateorTime1, "LongDate1", QStringLiteral("Long Date"),
                         QKeySequence(Qt::CTRL | Qt::Key_L), &TformSKWMain::LongDate1Click);
    NumericDate1 = AddEntry(DateorTime1, "NumericDate1", QStringLiteral("Numeric Date"),
                            QKeySequence(Qt::CTRL | Qt::Key_D), &TformSKWMain::NumericDate1Click);
    Time1 = AddEntry(DateorTime1, "Time1", QStringLiteral("Time"),
                     QKeySequence(Qt::CTRL | Qt::Key_T), &TformSKWMain::Time1Click);
    Picture2 = AddEntry(mnInsert, "Picture2", QStringLiteral("&Picture"), none,
                        &TformSKWMain::Picture2Click);
    Template1 = AddEntry(mnInsert, "Template1", QStringLiteral("Te&mplate"), none,
                         &TformSKWMain::Template1Click);
    Symbol1 =
        AddEntry(mnInsert, "Symbol1", QStringLiteral("&Symbol"), none, &TformSKWMain::Symbol1Click);

    mnFormat = menu("mnFormat", QStringLiteral("F&ormat"));
    Font2 = AddEntry(mnFormat, "Font2", QStringLiteral("Font..."), none, &TformSKWMain::Font2Click);
    N12 = AddSeparator(mnFormat, "N12");
    mniLeftJustify = AddEntry(mnFormat, "mniLeftJustify", QStringLiteral("Left Justify"), none,
                              &TformSKWMain::mniLeftJustifyClick);
    mniRightJustify = AddEntry(mnFormat, "mniRightJustify", QStringLiteral("Right Justify"), none,
                               &TformSKWMain::mniRightJustifyClick);
    mniCenter = AddEntry(mnFormat, "mniCenter", QStringLiteral("Center"), none,
                         &TformSKWMain::mniCenterClick);
    mniFullJustification =
        AddEntry(mnFormat, "mniFullJustification", QStringLiteral("Full Justification"), none,
                 &TformSKWMain::mniFullJustificationClick);
    N13 = AddSeparator(mnFormat, "N13");
    Paragraph2 = AddEntry(mnFormat, "Paragraph2", QStringLiteral("Paragraph..."), none,
                          &TformSKWMain::Paragraph2Click);
    ParagraphBorder2 = AddEntry(mnFormat, "ParagraphBorder2", QStringLiteral("Paragraph Border..."),
                                none, &TformSKWMain::ParagraphBorder2Click);
    PageLayout2 = AddEntry(mnFormat, "PageLayout2", QStringLiteral("Page Layout..."), none,
                           &TformSKWMain::PageLayout2Click);

    Tools1 = menu("Tools1", QStringLiteral("&Tools"));
    mniCheckSpelling = AddEntry(Tools1, "mniCheckSpelling", QStringLiteral("Check Spelling..."),
                                none, &TformSKWMain::mniCheckSpellingClick);

    Window1 = menu("Window1", QStringLiteral("&Window"));
    Tile1 = AddEntry(Window1, "Tile1", QStringLiteral("&Tile"), none, &TformSKWMain::Tile1Click);
    Cascade1 = AddEntry(Window1, "Cascade1", QStringLiteral("&Cascade"), none,
                        &TformSKWMain::Cascade1Click);
    ArrangeAll1 = AddEntry(Window1, "ArrangeAll1", QStringLiteral("&Arrange All"), none,
                           &TformSKWMain::ArrangeAll1Click);
    // The list of document windows is rebuilt each time the Window menu opens.
    connect(Window1, &QMenu::aboutToShow, this, &TformSKWMain::FillWindowMenu);

    HelpMenu = menu("HelpMenu", QStringLiteral("&Help"));
    HelpContentsItem = AddEntry(HelpMenu, "HelpContentsItem", QStringLiteral("Table of &Contents"),
                                none, &TformSKWMain::HelpContentsItemClick);
    GettingStarted1 = AddEntry(HelpMenu, "GettingStarted1", QStringLiteral("&Getting Started"),
                               none, &TformSKWMain::GettingStarted1Click);
    N3 = AddSeparator(HelpMenu, "N3");
    // ShowwHints1Click reads the check state, so the entry must be checkable.
    ShowHints1 = AddEntry(HelpMenu, "ShowHints1", QStringLiteral("&Show Balloon Hints"), none,
                          &TformSKWMain::ShowwHints1Click);
    ShowHints1->setCheckable(true);
    ShowHints1->setChecked(true);
    // The contents entry is always hidden, Undo Override shows only in override mode; their keys
    // work all the same.
    HelpContentsItem->setVisible(false);
    // The key is set before AddHiddenEntryKey, which copies it from the entry.
    HelpContentsItem->setShortcut(QKeySequence(Qt::Key_F1));
    // Help contents got no key from AddEntry; miUndoOverride got Ctrl+Q there and was added to the
    // window, which AddHiddenEntryKey undoes.
    AddHiddenEntryKey(HelpContentsItem, &TformSKWMain::HelpContentsItemClick);
    AddHiddenEntryKey(miUndoOverride, &TformSKWMain::miUndoOverrideClick);
}

// Qt ignores the keys of hidden entries (a hidden action counts as disabled), so a hidden entry's
// key is served by a window action of its own, "<entry>Key".
void TformSKWMain::AddHiddenEntryKey(QAction* entry, void (TformSKWMain::*handler)()) {
    // Removes the window's copy AddEntry may have added, so the same key is not registered twice;
    // for an entry added without a key it does nothing.
    removeAction(entry);
    auto* key = new QAction(this);
    key->setObjectName(entry->objectName() + QStringLiteral("Key"));
    key->setShortcut(entry->shortcut());
    // The entry's own shortcut only applies while its widget has focus, so it does not compete
    // with the window action once the entry is shown.
    entry->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; served by key
    addAction(key);
    connect(key, &QAction::triggered, this, handler);
}

// The hint serves as both tool tip and text; CreateToolBars later replaces the text with a short
// face. A null handler leaves the button without a click connection.
QToolButton* TformSKWMain::AddButton(QToolBar* bar, const char* name, const QString& hint,
                                     void (TformSKWMain::*handler)(), bool checkable) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setText(hint);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    bar->addWidget(button);
    if (handler)
        connect(button, &QToolButton::clicked, this, handler);
    return button;
}

QComboBox* TformSKWMain::AddCombo(QToolBar* bar, const char* name, const QString& hint) {
    auto* box = new QComboBox(bar);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    bar->addWidget(box);
    return box;
}

// Two fixed bars on separate rows at the top: the command bar, then the font bar. Neither can be
// moved or floated.
void TformSKWMain::CreateToolBars() {
    const auto bar = [this](const char* name, const QString& title) {
        auto* toolBar = new QToolBar(title, this);
        toolBar->setObjectName(QString::fromLatin1(name));
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        toolBar->setMinimumHeight(36);
        // The View menu's entries toggle the bars; no context menu of Qt's own.
        toolBar->toggleViewAction()->setVisible(false);
        addToolBar(Qt::TopToolBarArea, toolBar);
        return toolBar;
    };
    wpPanelOpen = bar("wpPanelOpen", QStringLiteral("Tool Bar"));
    wpSbNew = AddButton(wpPanelOpen, "wpSbNew", QStringLiteral("New"), &TformSKWMain::sbtnNewClick);
    wpSbOpen =
        AddButton(wpPanelOpen, "wpSbOpen", QStringLiteral("Open"), &TformSKWMain::sbtnOpenClick);
    wpSbSave =
        AddButton(wpPanelOpen, "wpSbSave", QStringLiteral("Save"), &TformSKWMain::sbtnSaveClick);
    wpSbSaveAs = AddButton(wpPanelOpen, "wpSbSaveAs", QStringLiteral("Save As"),
                           &TformSKWMain::sbtnSaveAsClick);
    wpSbPreview = AddButton(wpPanelOpen, "wpSbPreview", QStringLiteral("Preview"),
                            &TformSKWMain::sbtnPreviewClick);
    wpSbPrint =
        AddButton(wpPanelOpen, "wpSbPrint", QStringLiteral("Print"), &TformSKWMain::sbtnPrintClick);
    wpPanelOpen->addSeparator();
    wpSbCut = AddButton(wpPanelOpen, "wpSbCut", QStringLiteral("Cut"), &TformSKWMain::sbtnCutClick);
    wpSbCopy =
        AddButton(wpPanelOpen, "wpSbCopy", QStringLiteral("Copy"), &TformSKWMain::sbtnCopyClick);
    wpSbPaste =
        AddButton(wpPanelOpen, "wpSbPaste", QStringLiteral("Paste"), &TformSKWMain::sbtnPasteClick);
    wpSbSelectAll = AddButton(wpPanelOpen, "wpSbSelectAll", QStringLiteral("Select All"),
                              &TformSKWMain::wpSbSelectAllClick, true);
    wpPanelOpen->addSeparator();
    wpSbLeftJustify = AddButton(wpPanelOpen, "wpSbLeftJustify", QStringLiteral("Left Justify"),
                                &TformSKWMain::sbtnLeftJustClick, true);
    wpsbCenterJustify =
        AddButton(wpPanelOpen, "wpsbCenterJustify", QStringLiteral("Center Justify"),
                  &TformSKWMain::sbtnCenterJustClick, true);
    wpsbRightJustify = AddButton(wpPanelOpen, "wpsbRightJustify", QStringLiteral("Right Justify"),
                                 &TformSKWMain::sbtnRightJustClick, true);
    wpsbFullJustify =
        AddButton(wpPanelOpen, "wpsbFullJustify", QStringLiteral("Full Justification"),
                  &TformSKWMain::sbtnFullJustificationClick, true);
    // Exclusive: checking one alignment button unchecks the other three. Left starts checked.
    JustifyGroup = new QButtonGroup(this);
    JustifyGroup->setObjectName(QStringLiteral("JustifyGroup"));
    JustifyGroup->setExclusive(true);
    for (QToolButton* b : {wpSbLeftJustify, wpsbCenterJustify, wpsbRightJustify, wpsbFullJustify})
        JustifyGroup->addButton(b);
    wpSbLeftJustify->setChecked(true);
    wpPanelOpen->addSeparator();
    wpSbSingleSpace = AddButton(wpPanelOpen, "wpSbSingleSpace", QStringLiteral("Single Space"),
                                &TformSKWMain::sbtnSingleSpaceClick);
    wpSbOneAndAHalfSpace =
        AddButton(wpPanelOpen, "wpSbOneAndAHalfSpace", QStringLiteral("One and One Half Space"),
                  &TformSKWMain::sbtnOneAndHalfSpaceClick);
    wpSbDoubleSpace = AddButton(wpPanelOpen, "wpSbDoubleSpace", QStringLiteral("Double Space"),
                                &TformSKWMain::sbtnDblSpaceClick);
    wpPanelOpen->addSeparator();
    wpSbWizard = AddButton(wpPanelOpen, "wpSbWizard", QStringLiteral("Letter Wizard"),
                           &TformSKWMain::sbtnWizardClick);
    wpSbSpell = AddButton(wpPanelOpen, "wpSbSpell", QStringLiteral("Spell check"),
                          &TformSKWMain::sbtnSpellCheckClick);
    wpSbHelp =
        AddButton(wpPanelOpen, "wpSbHelp", QStringLiteral("Help"), &TformSKWMain::wpSbHelpClick);
    wpSbExit =
        AddButton(wpPanelOpen, "wpSbExit", QStringLiteral("Exit"), &TformSKWMain::wpSbExitClick);
    // Short faces where the hint is long; the hint stays the tool tip.
    const QList<QPair<QToolButton*, QString>> faces{
        {wpSbSelectAll, QStringLiteral("All")},        {wpSbLeftJustify, QStringLiteral("Left")},
        {wpsbCenterJustify, QStringLiteral("Center")}, {wpsbRightJustify, QStringLiteral("Right")},
        {wpsbFullJustify, QStringLiteral("Justify")},  {wpSbSingleSpace, QStringLiteral("1")},
        {wpSbOneAndAHalfSpace, QStringLiteral("1.5")}, {wpSbDoubleSpace, QStringLiteral("2")},
        {wpSbWizard, QStringLiteral("Wizard")},        {wpSbSpell, QStringLiteral("ABC")}};
    for (const auto& [button, face] : faces)
        button->setText(face);

    // The break puts the font bar on a row below the command bar.
    addToolBarBreak(Qt::TopToolBarArea);
    wpPanelFont = bar("wpPanelFont", QStringLiteral("Font Bar"));
    WPComboBox1 = AddCombo(wpPanelFont, "WPComboBox1", QStringLiteral("Font Select"));
    // Waits before the font family list is read into the name box.
    WaitForFontsAhead();
    WPComboBox1->addItems(FontFamilyNames());
    WPComboBox1->setEditable(true);
    // With NoInsert, typed names and sizes are not added to the lists.
    WPComboBox1->setInsertPolicy(QComboBox::NoInsert);
    WPComboBox1->setMinimumContentsLength(16);
    WPComboBox2 = AddCombo(wpPanelFont, "WPComboBox2", QStringLiteral("Font Size"));
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        WPComboBox2->addItem(QString::number(size));
    WPComboBox2->setEditable(true);
    WPComboBox2->setInsertPolicy(QComboBox::NoInsert);
    WPComboBox4 = AddCombo(wpPanelFont, "WPComboBox4", QStringLiteral("Font Color"));
    WPComboBox3 = AddCombo(wpPanelFont, "WPComboBox3", QStringLiteral("Background Color"));
    // Both colour boxes list the same palette, each item carrying its palette index as data;
    // DisableDocumentCommands looks the colour up by that index.
    for (QComboBox* box : {WPComboBox4, WPComboBox3})
        for (int index = 0; index < rich::paletteSize; ++index)
            box->addItem(Swatch(rich::paletteColor(index)), rich::paletteColorName(index), index);
    // Until a document or the options say otherwise, the boxes show what a new document
    // starts with.
    WPComboBox1->setEditText(QStringLiteral("Times New Roman"));
    WPComboBox2->setCurrentText(QStringLiteral("12"));
    // If the palette has no colour named "White", findText gives -1 and the box shows no
    // selection.
    WPComboBox3->setCurrentIndex(WPComboBox3->findText(QStringLiteral("White")));
    WPToolButton1 = AddButton(wpPanelFont, "WPToolButton1", QStringLiteral("Bold"),
                              &TformSKWMain::WPToolButton1Click, true);
    // Italic and underline share the bold button's handler.
    WPToolButton2 = AddButton(wpPanelFont, "WPToolButton2", QStringLiteral("Italic"),
                              &TformSKWMain::WPToolButton1Click, true);
    WPToolButton3 = AddButton(wpPanelFont, "WPToolButton3", QStringLiteral("Underline"),
                              &TformSKWMain::WPToolButton1Click, true);
    // Buttons given a null handler have no click connection here.
    WPToolButton6 =
        AddButton(wpPanelFont, "WPToolButton6", QStringLiteral("Superscript"), nullptr, true);
    WPToolButton7 =
        AddButton(wpPanelFont, "WPToolButton7", QStringLiteral("Subscript"), nullptr, true);
    WPToolButton8 =
        AddButton(wpPanelFont, "WPToolButton8", QStringLiteral("Strikeout"), nullptr, true);
    wpSbBullets =
        AddButton(wpPanelFont, "wpSbBullets", QStringLiteral("Bullet List"), nullptr, true);
    wpsbNumbers = AddButton(wpPanelFont, "wpsbNumbers", QStringLiteral("Number List"),
                            &TformSKWMain::wpsbNumbersClick, true);
    WPToolButton5 = AddButton(wpPanelFont, "WPToolButton5", QStringLiteral("Zoom Out"), nullptr);
    WPToolButton4 = AddButton(wpPanelFont, "WPToolButton4", QStringLiteral("Zoom In"), nullptr);
    const QList<QPair<QToolButton*, QString>> fontFaces{
        {WPToolButton1, QStringLiteral("B")},       {WPToolButton2, QStringLiteral("I")},
        {WPToolButton3, QStringLiteral("U")},       {WPToolButton6, QStringLiteral("x\u00B2")},
        {WPToolButton7, QStringLiteral("x\u2082")}, {WPToolButton8, QStringLiteral("S")},
        {wpSbBullets, QStringLiteral("\u2022")},    {wpsbNumbers, QStringLiteral("1.")},
        {WPToolButton5, QStringLiteral("\u2212")},  {WPToolButton4, QStringLiteral("+")}};
    for (const auto& [button, face] : fontFaces)
        button->setText(face);

    const QList<QToolButton*> iconButtons{wpSbNew, wpSbOpen, wpSbSave, wpSbHelp, wpSbExit};
    // Buttons and icons are paired by position, so StandardIcons must return one icon per
    // requested pixmap, in order.
    const QList<QIcon> icons = StandardIcons(
        *style(), {QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton,
                   QStyle::SP_DialogHelpButton, QStyle::SP_DialogCloseButton});
    for (qsizetype i = 0; i < iconButtons.size(); ++i)
        iconButtons[i]->setIcon(icons[i]);

    // The check of a bar's entry follows the bar.
    connect(wpPanelOpen, &QToolBar::visibilityChanged, this,
            [this] { ShowToolBar1->setChecked(!wpPanelOpen->isHidden()); });
    connect(wpPanelFont, &QToolBar::visibilityChanged, this,
            [this] { ShowFontBar1->setChecked(!wpPanelFont->isHidden()); });
}

// The status bar, 26 pixels high and without a size grip, holds a stretching override-mode label
// and a fixed 116-pixel user panel on the right; both start hidden. Clicking the user panel logs
// in as another user, and a double click on the bar shows the connection.
void TformSKWMain::CreateStatusBar() {
    StatusBar = new MainStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(26);
    StatusBar->setSizeGripEnabled(false);
    setStatusBar(StatusBar);
    auto* overMode = new ClickLabel(StatusBar);
    overMode->setObjectName(QStringLiteral("panOverMode"));
    overMode->setAlignment(Qt::AlignCenter);
    StatusBar->addWidget(overMode, 1);
    overMode->hide();
    connect(overMode, &ClickLabel::clicked, this, &TformSKWMain::panOverModeClick);
    panOverMode = overMode;
    auto* user = new ClickLabel(StatusBar);
    user->setObjectName(QStringLiteral("pnlUser"));
    user->setFixedWidth(116);
    user->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    user->setAlignment(Qt::AlignCenter);
    StatusBar->addPermanentWidget(user);
    user->hide();
    connect(user, &ClickLabel::clicked, this, &TformSKWMain::miLoginAsAnotherUserClick);
    pnlUser = user;
    connect(StatusBar, &MainStatusBar::doubleClicked, this, &TformSKWMain::StatusBarDblClick);
}

// ---------------------------------------------------------------- creation, show, close

void TformSKWMain::FormCreate() {
    // Practice detection: each of the four names counts with its ".exe" or without, so "Qd.exe" or
    // "Qd" in the program folder switches data on; the first match ends the search.
    setWindowState(Qt::WindowNoState);
    AutoLogOff = false;
    DataAvailable = true;
    try {
        ExeFolder = sys::programFolder();
        PracticeProgramPresent = false;
        for (const QString& file : PracticeProgramFiles) {
            // Drops the last four characters, the ".exe".
            const QString base = file.left(file.size() - 4);
            if (sys::fileExistsCaseInsensitive(sys::joinPath(ExeFolder, file)) ||
                sys::fileExistsCaseInsensitive(sys::joinPath(ExeFolder, base))) {
                PracticeProgramPresent = true;
                break;
            }
        }
        if (PracticeProgramPresent) {
            DataStartUp();
            // If start-up leaves Terminating set, the options, spell settings and placement are
            // skipped.
            if (Terminating)
                return;
        } else {
            // Without the practice program, the root path is the program folder with a trailing
            // slash, and the data path is the folder itself.
            RootDataPath = ExeFolder + QLatin1Char('/');
            DataPath.clear();
            SetDataFunctionsOff();
            DataPath = ExeFolder;
            // mniChangePractice stays hidden.
            wid::messageDlg(QStringLiteral("To access Clinova ledgerly data,\rScrivora and Clinova "
                                           "must be installed in the same directory.\rData "
                                           "functionality of Scrivora is disabled.\r\rIf "
                                           "necessary, reinstall Scrivora in the correct "
                                           "directory."),
                            wid::MsgType::Information, QMessageBox::Ok, this);
        }

        EmptyFieldsHeading = false;
        // Document commands start off; ExeFolder must already be set, as the options file lives
        // there.
        DisableDocumentCommands();
        ReadOptionsFile();
        SetHintsShown(BalloonHints);
        ShowHints1->setChecked(BalloonHints);
        WriteSpellSettings();
        // A first start opens maximised; later ones where the window was closed.
        create();
        WidgetPlacementWindow placement(this);
        RestoreWindowPlacement(placement, QString(), PlacementName,
                               PlacementWindow::State::Maximized);
        // FormDestroy saves the placement only after it has been restored, so a window whose start
        // failed earlier does not overwrite the stored one.
        placementRestored_ = true;
    } catch (const std::exception& error) {
        // The window opens all the same, without the steps after the error, but never on a
        // practice whose start-up (and login) did not finish, nor with the document commands
        // on without a document.
        wid::showError(sys::messageOf(error), this);
        // Leaves the practice only if data start-up did not finish and nothing is terminating
        // already.
        if (PracticeProgramPresent && !dataStartedUp_ && !Terminating)
            LeavePractice();
        DisableDocumentCommands();
    }
}

// Writes default spell-check settings into the program folder only when no file exists yet, so an
// existing file is never changed. The dictionary entry points into the program folder.
void TformSKWMain::WriteSpellSettings() {
    const QString path = sys::joinPath(ExeFolder, QStringLiteral("wpspell.ini"));
    if (sys::fileExistsCaseInsensitive(path))
        return;
    sys::IniFile ini(path);
    const QString spell = QStringLiteral("SpellCheck");
    ini.writeInteger(spell, QStringLiteral("Option"), 64);
    ini.writeString(spell, QStringLiteral("StrOption"), QString());
    ini.writeInteger(spell, QStringLiteral("Language"), 0);
    ini.writeInteger(spell, QStringLiteral("Language_36FE1916"), 0);
    const QString files = QStringLiteral("SpellCheck-Files");
    ini.writeInteger(files, QStringLiteral("DCTs.Disabled"), 0);
    ini.writeInteger(files, QStringLiteral("DCTs"), 1);
    ini.writeString(files, QStringLiteral("DCT0"), ExeFolder + QStringLiteral("/Med-eng2.dct"));
    ini.writeInteger(files, QStringLiteral("User"), 0);
    ini.save();
}

void TformSKWMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs on the first show only; shown_ also gates the endpoint's requests and
    // RunHandOvers.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TformSKWMain::FormShow() {
    if (Terminating)
        return;
    try {
        // Without practice data the program folder becomes the root data path, but only when the
        // registry holds no value yet.
        if (!DataAvailable && RegReadString(sys::RegistryRoot::CurrentUser, ClinovaKey,
                                            QStringLiteral("Root Data Path"))
                                  .isEmpty())
            RegWriteString(sys::RegistryRoot::CurrentUser, ClinovaKey,
                           QStringLiteral("Root Data Path"), ExeFolder);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
    // value(0) gives an empty string when the program was started without arguments.
    OpenDocumentArgument(arguments_.value(0));
    // The title carries the practice name only while data is available.
    setWindowTitle(DataAvailable ? QStringLiteral("Scrivora - ") + PracticeName
                                 : QStringLiteral("Scrivora"));
    if (!DataAvailable) {
        // Disabled and hidden, so it stays off when later calls enable the document commands.
        mniInsertField->setEnabled(false);
        mniInsertField->setVisible(false);
    }
    // The login window had the keyboard; once it has gone the keys belong here.
    activateWindow();
    // The activity hook of the automatic log-off is installed here once the timers exist.
    RunHandOvers();
}

void TformSKWMain::closeEvent(QCloseEvent* event) {
    // Every document window must close first; if one refuses, or a modal dialog is open, the
    // window stays open and the log-out row is not written.
    if (!CloseAllDocuments() || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Writes the log-out row and marks the program as closing; it always allows the close.
bool TformSKWMain::FormCloseQuery() {
    WriteLogOutRow();
    Closing = true;
    return true;
}

void TformSKWMain::FormDestroy() {
    // The logged-in entry is removed even when no placement is saved.
    RemoveLoggedInEntry();
    if (!placementRestored_)
        return;
    try {
        WidgetPlacementWindow placement(this);
        SaveWindowPlacement(placement, QString(), PlacementName);
    } catch (const std::exception& error) {
        // Errors are only logged, as the window is already being destroyed.
        qWarning() << "Cannot remember the window placement:" << error.what();
    }
}

// Installed on the application, so it sees the events of every widget, dialogs included.
bool TformSKWMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // Keyboard and mouse anywhere in the program count as activity for the log-off.
        LastActivity = sys::now();
        break;
    default:
        break;
    }
    // Tool tips are swallowed while hints are switched off.
    if (event->type() == QEvent::ToolTip && !hintsShown_)
        return true;
    // Only F3 without modifiers in a widget of this window counts: Shift+F3, or F3 in a dialog,
    // which is a window of its own, passes on. Returning true keeps the key from the widget.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // KeyPreview: F3 anywhere in the window finds the next occurrence.
        FindNext1Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- state operations

void TformSKWMain::SetCommandEnabled(QObject* command, bool enabled) {
    if (auto* action = qobject_cast<QAction*>(command))
        action->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(command))
        widget->setEnabled(enabled);
}

// mniInsertField is not touched here; FormShow hides it when no data is available.
void TformSKWMain::SetDataFunctionsOff() {
    mniChangePractice->setVisible(false);
    N6->setVisible(false);
    N6->setEnabled(false);
    MergeandPrint1->setVisible(false);
    MergeandPrint1->setEnabled(false);
    wpSbWizard->setEnabled(false);
    DataAvailable = false;
}

void TformSKWMain::SetDataFunctionsOn() {
    // A complete practice brings back what an incomplete one took away.
    DataAvailable = true;
    mniChangePractice->setVisible(true);
    mniInsertField->setVisible(true);
    // Insert Field is enabled only while a document is active.
    SetCommandEnabled(mniInsertField, ActiveDocument() != nullptr);
    N6->setVisible(true);
    N6->setEnabled(true);
    MergeandPrint1->setVisible(true);
    SetCommandEnabled(MergeandPrint1, true);
    SetCommandEnabled(wpSbWizard, true);
}

// The commands that need a document; the two enable functions switch them all together.
QList<QObject*> TformSKWMain::DocumentCommands() const {
    return {wpPanelFont, wpSbSaveAs, wpSbSave, wpSbPreview, wpSbPrint, wpSbCut, wpSbCopy, wpSbPaste,
            wpsbRightJustify, wpSbLeftJustify, wpsbCenterJustify, wpsbFullJustify, wpSbSingleSpace,
            wpSbDoubleSpace, wpSbOneAndAHalfSpace, wpSbSpell, wpSbSelectAll, wpSbBullets,
            wpsbNumbers, CloseDocument1, SaveDocument1, SaveAs1, PreviewDocument1, PrintDocument1,
            PrinterSetup1, DocumentInformation1,
            // The entries of the menus hidden without a document: their keys would
            // otherwise still reach commands that have nothing to act on.
            Undo1, Cut1, Copy1, Paste1, Find1, FindNext1, Replace1, Goto1, SelectAll1, mniZoom,
            mniShowStatusBar, mniShowRuler, PageBreak2, mniInsertField, LongDate1, NumericDate1,
            Time1, Picture2, Template1, Symbol1, Font2, mniLeftJustify, mniRightJustify, mniCenter,
            mniFullJustification, Paragraph2, ParagraphBorder2, PageLayout2, mniCheckSpelling};
}

void TformSKWMain::EnableDocumentCommands() {
    for (QObject* command : DocumentCommands())
        SetCommandEnabled(command, command != mniInsertField || DataAvailable);
}

void TformSKWMain::DisableDocumentCommands() {
    for (QObject* command : DocumentCommands())
        SetCommandEnabled(command, false);
    // Besides disabling them, hides the view entries, the Edit, Insert and Format menus and spell
    // check, which have nothing to act on without a document.
    for (QAction* entry : {mniZoom, mniShowStatusBar, mniShowRuler, mnEdit->menuAction(),
                           mnInsert->menuAction(), mnFormat->menuAction(), mniCheckSpelling})
        entry->setVisible(false);
    // Tools then holds only a hidden entry and is greyed, while View keeps its bar entries and
    // stays enabled.
    EnableMenusWithEntries();
    // The font boxes return to the defaults only when all three are set. The name is matched
    // without regard to case, and setEditText shows it even when the list has no such name.
    if (!DefaultFontName.isEmpty() && DefaultFontSize != 0 && !DefaultFontColor.isEmpty()) {
        WPComboBox1->setCurrentIndex(WPComboBox1->findText(DefaultFontName, Qt::MatchFixedString));
        WPComboBox1->setEditText(DefaultFontName);
        WPComboBox2->setCurrentIndex(WPComboBox2->findText(QString::number(DefaultFontSize)));
        WPComboBox2->setEditText(QString::number(DefaultFontSize));
        WPComboBox4->setCurrentIndex(WPComboBox4->findData(DefaultFontColor.toInt()));
    }
}

void TformSKWMain::EnableMenusWithEntries() {
    // A menu whose entries are all hidden is greyed rather than opening empty.
    for (QAction* item : MainMenu->actions()) {
        // Actions of the bar that carry no menu are skipped.
        if (!item->menu())
            continue;
        const QList<QAction*> entries = item->menu()->actions();
        item->setEnabled(std::any_of(entries.begin(), entries.end(), [](const QAction* entry) {
            // Separators do not count, so a menu left with only separators is greyed.
            return entry->isVisible() && !entry->isSeparator();
        }));
    }
}

bool TformSKWMain::CloseAllDocuments() {
    // A dialog open over the documents (a document's Save As under the idle lock) runs in a
    // call of its window: that window may not go before the dialog has ended.
    if (QApplication::activeModalWidget())
        return false;
    while (!mdiArea_->subWindowList().isEmpty()) {
        const qsizetype before = mdiArea_->subWindowList().size();
        // Closes the first window, then runs the events and deferred deletes, so a window that
        // accepted the close has left the list before it is counted again.
        mdiArea_->subWindowList().first()->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An unchanged count means the window refused, for example when the user cancelled saving;
        // the rest stay open, and the loop cannot spin forever on the same window.
        if (mdiArea_->subWindowList().size() == before)
            return false;
    }
    return true;
}

void TformSKWMain::ShowUserPanel(const QString& loggedInUser) {
    // An empty name means logged out: code and password are cleared, and the panel and entries are
    // hidden, keeping their old text.
    const bool loggedIn = !loggedInUser.isEmpty();
    if (loggedIn) {
        UserCode = loggedInUser;
        pnlUser->setText(loggedInUser);
    } else {
        UserCode.clear();
        UserPassword.clear();
    }
    pnlUser->setVisible(loggedIn);
    miLoginAsAnotherUser->setVisible(loggedIn);
    miSecurityLine->setVisible(loggedIn);
}

QString TformSKWMain::OptionsFilePath() const {
    // The options file and the author list both lie in the program folder.
    return sys::joinPath(ExeFolder, QStringLiteral("SkwOpt.ini"));
}

QString TformSKWMain::AuthorListPath() const {
    return sys::joinPath(ExeFolder, QStringLiteral("skwAuth.Ini"));
}

// A snapshot of the option members, as the dialog and the options file take them.
ProgramOptions TformSKWMain::CurrentOptions() const {
    ProgramOptions options;
    options.DefaultAuthor = DefaultAuthor;
    options.DefaultFontName = DefaultFontName;
    options.DefaultFontColor = DefaultFontColor;
    options.DefaultFontSize = DefaultFontSize;
    options.BalloonHints = BalloonHints;
    options.AutosaveMinutes = AutosaveMinutes;
    return options;
}

void TformSKWMain::TakeOptions(const ProgramOptions& options) {
    DefaultAuthor = options.DefaultAuthor;
    // Open documents take the new default author too.
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        // Only sub-windows whose widget is a TformChild get the new author.
        if (auto* child = qobject_cast<TformChild*>(window->widget()))
            child->DefaultAuthor = DefaultAuthor;
    }
    DefaultFontName = options.DefaultFontName;
    DefaultFontColor = options.DefaultFontColor;
    DefaultFontSize = options.DefaultFontSize;
    BalloonHints = options.BalloonHints;
    // Only the members are set; hints and the autosave timer follow through ReadOptionsFile or
    // WriteOptionsFile.
    AutosaveMinutes = options.AutosaveMinutes;
}

void TformSKWMain::ReadOptionsFile() {
    ProgramOptions options;
    // Seeded with the current interval before the file is read.
    options.AutosaveMinutes = AutosaveMinutes;
    const bool found = options.read(OptionsFilePath());
    TakeOptions(options);
    // When read returns false the autosave timer is left as it is.
    if (found)
        SetAutosaveTimer(AutosaveMinutes);
}

void TformSKWMain::ProgramOp1Click() {
    ProgramOptions options = CurrentOptions();
    {
        TformProgOpt dialog(AuthorListPath(), this);
        dialog.SetOptions(options);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.GetOptions(options);
    }
    TakeOptions(options);
    try {
        WriteOptionsFile();
    } catch (const std::exception& error) {
        // A write error is shown, but the taken options stay in effect in memory.
        wid::showError(sys::messageOf(error), this);
    }
}

void TformSKWMain::WriteOptionsFile() {
    // If writing throws, the hint switch and the timer are not updated, as the exception leaves
    // before them.
    CurrentOptions().write(OptionsFilePath());
    SetHintsShown(BalloonHints);
    ShowHints1->setChecked(BalloonHints);
    SetAutosaveTimer(AutosaveMinutes);
}

void TformSKWMain::SetAutosaveTimer(int minutes) {
    // Stopped first, so zero or a negative number leaves autosave off.
    TimerAutosave->stop();
    if (minutes > 0) {
        // A timer counts in int milliseconds: longer intervals wait as long as it can.
        TimerAutosave->setInterval(int(std::min<qint64>(qint64(minutes) * 60000, INT_MAX)));
        TimerAutosave->start();
    }
}

void TformSKWMain::UpdateAuthorList(bool add, bool del, QComboBox* box, const QString& name) {
    ::UpdateAuthorList(AuthorListPath(), add, del, box, name);
}

// Only sets the flag eventFilter reads for tool tips.
void TformSKWMain::SetHintsShown(bool shown) {
    hintsShown_ = shown;
}

// Null while no document window is active, which the document commands test for.
QMdiSubWindow* TformSKWMain::ActiveDocument() const {
    return mdiArea_->activeSubWindow();
}

// ---------------------------------------------------------------- document argument, hand-over

void TformSKWMain::WMSkwParam(const QByteArray& payload) {
    // Arguments decoded from the payload win; otherwise the registry value is read and handed over
    // as the only argument.
    if (const auto arguments = DecodeHandOverArguments(payload)) {
        HandOver(*arguments);
        return;
    }
    const QString value =
        RegReadString(sys::RegistryRoot::CurrentUser, QString::fromLatin1(HandOverKey),
                      QString::fromLatin1(HandOverValueName));
    HandOver({DocumentOfHandOverValue(value)});
}

void TformSKWMain::HandOver(const QStringList& arguments) {
    // Queued first, so a document handed over during a login or before the first show waits for
    // RunHandOvers.
    pendingHandOvers_ << arguments;
    RunHandOvers();
}

void TformSKWMain::SetHandOverHeld(bool held) {
    handOverHeld_ = held;
    // Releasing the hold runs what was queued meanwhile.
    RunHandOvers();
}

void TformSKWMain::RunHandOvers() {
    // A document handed over opens for a logged-in user, never in the middle of a login.
    const auto ready = [this] {
        // Evaluated again for each argument list, as opening a document may start a login or set
        // Terminating.
        return shown_ && !handOverHeld_ && !Terminating && loginRoads_ == 0 && loginWindows_ == 0 &&
               !LoginMissing();
    };
    while (!pendingHandOvers_.isEmpty() && ready()) {
        const QStringList arguments = pendingHandOvers_.takeFirst();
        // Only the first argument of each hand-over is opened; the window is then restored if it
        // was minimised.
        OpenDocumentArgument(arguments.value(0));
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
    }
}

// ---------------------------------------------------------------- commands

// Document commands act on the active document window and do nothing without one.

void TformSKWMain::HelpContentsItemClick() {
    // The topic depends on whether a document is active.
    help::ShowHelpTopic(ActiveDocument() ? 698 : 14);
}
void TformSKWMain::GettingStarted1Click() {
    help::ShowHelpTopic(8);
}
void TformSKWMain::wpSbHelpClick() {
    help::ShowHelpTopic(14);
}

void TformSKWMain::CloseDocument1Click() {
    if (QMdiSubWindow* document = ActiveDocument())
        document->close();
}

void TformSKWMain::mniInsertFieldClick() {
    TformChild* child = ActiveChild();
    // Needs an active document, practice data and the data module.
    if (!child || !DataAvailable || !formSkwMainData())
        return;
    TformSelectDataField::ShowFor(child, &formSkwMainData()->AdsConnection);
}

void TformSKWMain::sbtnCutClick() {
    // The button is released before the edit command runs, as happens for Copy and Paste too.
    wpSbCut->setDown(false);
    Cut1Click();
}

void TformSKWMain::sbtnCopyClick() {
    wpSbCopy->setDown(false);
    Copy1Click();
}

void TformSKWMain::sbtnPasteClick() {
    wpSbPaste->setDown(false);
    Paste1Click();
}

// The alignment, attribute and list buttons act through the tool bars' link with the active
// document's editor; their handlers have nothing of their own to do.
void TformSKWMain::sbtnLeftJustClick() {}
void TformSKWMain::sbtnCenterJustClick() {}
void TformSKWMain::sbtnRightJustClick() {}
void TformSKWMain::sbtnFullJustificationClick() {}
void TformSKWMain::WPToolButton1Click() {}
void TformSKWMain::wpsbNumbersClick() {}

void TformSKWMain::PressJustifyButton(QToolButton* button) {
    // Does nothing without an active document.
    if (!ActiveDocument())
        return;
    button->setChecked(true);
    // In the exclusive group the click cannot uncheck the already checked button, so it ends
    // checked and emits clicked as a user's click would.
    button->click();
}

void TformSKWMain::mniLeftJustifyClick() {
    PressJustifyButton(wpSbLeftJustify);
}

void TformSKWMain::mniRightJustifyClick() {
    PressJustifyButton(wpsbRightJustify);
}

void TformSKWMain::mniCenterClick() {
    PressJustifyButton(wpsbCenterJustify);
}

void TformSKWMain::mniFullJustificationClick() {
    PressJustifyButton(wpsbFullJustify);
}

void TformSKWMain::ShowToolBar1Click() {
    wpPanelOpen->setVisible(wpPanelOpen->isHidden());
    // The check is set from the bar's state after the toggle; visibilityChanged sets it too.
    ShowToolBar1->setChecked(!wpPanelOpen->isHidden());
}

void TformSKWMain::ShowFontBar1Click() {
    wpPanelFont->setVisible(wpPanelFont->isHidden());
    ShowFontBar1->setChecked(!wpPanelFont->isHidden());
}

void TformSKWMain::ShowwHints1Click() {
    // The checkable entry has already toggled, so its state is the new setting, which is written
    // to the options file together with the rest.
    BalloonHints = ShowHints1->isChecked();
    SetHintsShown(BalloonHints);
    try {
        WriteOptionsFile();
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
}

void TformSKWMain::miUndoOverrideClick() {
    // Acts only while the override panel is shown.
    if (!panOverMode->isVisible())
        return;
    panOverModeClick();
    miUndoOverride->setVisible(false);
}

void TformSKWMain::panOverModeClick() {
    // A Yes closes the window through closeEvent, which can still refuse if a document will not
    // close.
    if (wid::messageDlg(QStringLiteral("This operation will close the program.  Do you wish to "
                                       "continue?"),
                        wid::MsgType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                        this) == QMessageBox::Yes)
        close();
}

void TformSKWMain::wpSbExitClick() {
    // Closing is set before close() runs.
    Closing = true;
    wid::BusyCursor busy;
    close();
}

void TformSKWMain::Tile1Click() {
    mdiArea_->tileSubWindows();
}

void TformSKWMain::Cascade1Click() {
    mdiArea_->cascadeSubWindows();
}

void TformSKWMain::ArrangeAll1Click() {
    // Lines the minimised document windows up along the bottom of the client area.
    int left = 0;
    // Two minimised windows 160 pixels wide and 30 high in a 400-pixel viewport go to (0, 370) and
    // (160, 370); other windows keep their place.
    const int bottom = mdiArea_->viewport()->height();
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        if (!window->isMinimized())
            continue;
        window->move(left, bottom - window->height());
        left += window->width();
    }
}

void TformSKWMain::FillWindowMenu() {
    // Entries from the previous opening are deleted first, so the list never doubles and no entry
    // outlives a rebuild.
    qDeleteAll(windowListEntries_);
    windowListEntries_.clear();
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    if (windows.isEmpty())
        return;
    windowListEntries_ << Window1->addSeparator();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        // Numbered from 1 with an ampersand, so the digit is the entry's mnemonic; the active
        // window's entry is checked.
        QAction* entry =
            Window1->addAction(QStringLiteral("&%1 %2").arg(++number).arg(window->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(window == mdiArea_->activeSubWindow());
        connect(entry, &QAction::triggered, this,
                [this, window] { mdiArea_->setActiveSubWindow(window); });
        windowListEntries_ << entry;
    }
}

void TformSKWMain::StatusBarDblClick() {
    // The practice connection's type and path; without a connection the type is empty.
    QString connectionType;
    QString connectionPath;
    if (TformSkwMainData* data = formSkwMainData()) {
        connectionType = data->AdsConnection.connectionType();
        connectionPath = data->AdsConnection.path();
    }
    // With a connection the caption reads "(type) Path: path"; without the data module it reads
    // "() Path: ".
    StatusBar->setCaption(QStringLiteral("(") + connectionType + QStringLiteral(") Path: ") +
                          connectionPath);
}
