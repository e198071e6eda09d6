/*
 * Tests the main window's frame when no practice program is present: menus and tool bars, the
 * data-off notice, finding the practice program, enabling document commands, keys, view toggles,
 * the options and spell files, placement, closing documents, the status bar and document
 * hand-over. Each test builds a window through MainWindowFixture. The fixture records message
 * boxes in messages and answers them with answer, and placeFile and fileBytes write and read files
 * in the program folder. Widgets and actions are found by object name through entry and component.
 * Captions, names and file bytes are compared exactly, so renaming a widget or changing a caption
 * breaks these tests.
 */
#include "editor/main/main_status_bar.h"
#include "editor/main/program_options.h"
#include "library/util/function_lib.h"
#include "main_window_fixture.h"
#include "platform/system/registry.h"

#include <QAction>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

// The notice shown when no practice program lies in the program folder. Carriage returns break its
// lines, and the text is compared exactly.
const QString NoPracticeProgramText = QStringLiteral(
    "To access Clinova ledgerly data,\rScrivora and Clinova must be installed in the same "
    "directory.\rData functionality of Scrivora is disabled.\r\rIf necessary, reinstall "
    "Scrivora in the correct directory.");

// Searches the whole widget tree under the window for an action with that object name, returning
// null if there is none.
QAction* entry(QWidget& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// The same lookup for any widget or object type; a name that matches an object of another type
// gives null.
template <typename T> T* component(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// A document window that refuses to close (its user cancelled the save question).
class StubbornDocument : public QWidget {
protected:
    // Ignoring the close makes CloseAllDocuments return false and keeps the program open on Exit.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

class MainWindow : public MainWindowFixture {};

TEST_F(MainWindow, MenusCarryTheirCaptionsKeysAndSeparators) {
    auto window = makeWindow();
    // Each entry holds the object name, the caption with its & accelerator, and the shortcut,
    // which is empty for none.
    struct Entry {
        const char* name;
        const char* caption;
        QKeySequence key;
    };
    const Entry entries[] = {
        {"FileNewItem", "&New Document", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"FileOpenItem", "&Open Document...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"CloseDocument1", "&Close Document", {}},
        {"mniChangePractice", "C&hange Practice...", {}},
        {"ProgramOp1", "Program Op&tions...", {}},
        {"SaveDocument1", "&Save Document", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SaveAs1", "Save &As...", {}},
        {"ImportFile2", "Import &File...", {}},
        {"DocumentInformation1", "Document &Information...", {}},
        {"MergeandPrint1", "&Letter Wizard...", QKeySequence(Qt::Key_F9)},
        {"PreviewDocument1", "Pre&view Document", {}},
        {"PrintDocument1", "&Print Document...", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"MakeBackup1", "&Backup Documents...", {}},
        {"RestoreBackup1", "&Restore Documents...", {}},
        {"miLoginAsAnotherUser", "Lo&g in as another user...", {}},
        {"miUndoOverride", "Un&do Override", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"FileExitItem", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"Undo1", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"FindNext1", "Find &Next", QKeySequence(Qt::Key_F3)},
        {"Replace1", "&Replace...", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"SelectAll1", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"ShowToolBar1", "Show &Tool Bar", {}},
        {"ShowFontBar1", "Show Font Bar", {}},
        {"PageBreak2", "Page &Break", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"mniInsertField", "Fi&eld", QKeySequence(Qt::Key_F5)},
        {"LongDate1", "Long Date", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"NumericDate1", "Numeric Date", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"Time1", "Time", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"Template1", "Te&mplate", {}},
        {"ParagraphBorder2", "Paragraph Border...", {}},
        {"mniCheckSpelling", "Check Spelling...", {}},
        {"Tile1", "&Tile", {}},
        {"ArrangeAll1", "&Arrange All", {}},
        {"HelpContentsItem", "Table of &Contents", QKeySequence(Qt::Key_F1)},
        {"ShowHints1", "&Show Balloon Hints", {}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        QAction* action = entry(*window, e.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(e.caption));
        EXPECT_EQ(action->shortcut(), e.key);
    }

    // The top-level captions of the menu bar, in order.
    const QStringList menus{"&File",   "&Edit",  "&View",   "&Insert",
                            "F&ormat", "&Tools", "&Window", "&Help"};
    QStringList captions;
    for (QAction* menu : window->menuBar()->actions())
        captions << menu->text();
    EXPECT_EQ(captions, menus);

    // The File menu in order, separators by name.
    QStringList file;
    for (QAction* action : component<QMenu>(*window, "FileMenu")->actions())
        file << action->objectName();
    // Names starting with N are separators; both their names and their places in the menu are
    // fixed.
    EXPECT_EQ(file, (QStringList{"FileNewItem",
                                 "FileOpenItem",
                                 "CloseDocument1",
                                 "N7",
                                 "mniChangePractice",
                                 "ProgramOp1",
                                 "SetDataPath1",
                                 "SaveDocument1",
                                 "SaveAs1",
                                 "N4",
                                 "ImportFile2",
                                 "DocumentInformation1",
                                 "N6",
                                 "MergeandPrint1",
                                 "N1",
                                 "PreviewDocument1",
                                 "PrintDocument1",
                                 "N5",
                                 "MakeBackup1",
                                 "RestoreBackup1",
                                 "miSecurityLine",
                                 "miLoginAsAnotherUser",
                                 "miUndoOverride",
                                 "N2",
                                 "FileExitItem"}));
    // Separators in the other menus. The && guards against a missing action before isSeparator is
    // called.
    for (const char* separator : {"N8", "N9", "N10", "N12", "N13", "N3"})
        EXPECT_TRUE(entry(*window, separator) && entry(*window, separator)->isSeparator())
            << separator;
    // These view entries start checked.
    for (const char* checked :
         {"ShowToolBar1", "ShowFontBar1", "mniShowStatusBar", "mniShowRuler", "ShowHints1"})
        EXPECT_TRUE(entry(*window, checked)->isChecked()) << checked;
    EXPECT_FALSE(entry(*window, "HelpContentsItem")->isVisible());
}

TEST_F(MainWindow, ToolBarsHoldEveryButtonAndBoxWithItsHint) {
    auto window = makeWindow();
    // Pairs of object name and tool tip, listed in left-to-right order on the bar.
    const QList<QPair<const char*, const char*>> open{
        {"wpSbNew", "New"},
        {"wpSbOpen", "Open"},
        {"wpSbSave", "Save"},
        {"wpSbSaveAs", "Save As"},
        {"wpSbPreview", "Preview"},
        {"wpSbPrint", "Print"},
        {"wpSbCut", "Cut"},
        {"wpSbCopy", "Copy"},
        {"wpSbPaste", "Paste"},
        {"wpSbSelectAll", "Select All"},
        {"wpSbLeftJustify", "Left Justify"},
        {"wpsbCenterJustify", "Center Justify"},
        {"wpsbRightJustify", "Right Justify"},
        {"wpsbFullJustify", "Full Justification"},
        {"wpSbSingleSpace", "Single Space"},
        {"wpSbOneAndAHalfSpace", "One and One Half Space"},
        {"wpSbDoubleSpace", "Double Space"},
        {"wpSbWizard", "Letter Wizard"},
        {"wpSbSpell", "Spell check"},
        {"wpSbHelp", "Help"},
        {"wpSbExit", "Exit"}};
    const QList<QPair<const char*, const char*>> font{
        {"WPComboBox1", "Font Select"}, {"WPComboBox2", "Font Size"},
        {"WPComboBox4", "Font Color"},  {"WPComboBox3", "Background Color"},
        {"WPToolButton1", "Bold"},      {"WPToolButton2", "Italic"},
        {"WPToolButton3", "Underline"}, {"WPToolButton6", "Superscript"},
        {"WPToolButton7", "Subscript"}, {"WPToolButton8", "Strikeout"},
        {"wpSbBullets", "Bullet List"}, {"wpsbNumbers", "Number List"},
        {"WPToolButton5", "Zoom Out"},  {"WPToolButton4", "Zoom In"}};
    // Each bar is checked for its widgets in order; separators and actions without a widget are
    // skipped.
    for (const auto& [barName, items] :
         {std::pair{"wpPanelOpen", open}, std::pair{"wpPanelFont", font}}) {
        QToolBar* bar = component<QToolBar>(*window, barName);
        ASSERT_NE(bar, nullptr) << barName;
        QStringList names;
        for (QAction* action : bar->actions())
            if (QWidget* widget = bar->widgetForAction(action); widget && !action->isSeparator())
                names << widget->objectName();
        QStringList expected;
        for (const auto& [name, hint] : items) {
            expected << QString::fromLatin1(name);
            QWidget* widget = bar->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_EQ(widget->toolTip(), QString::fromLatin1(hint)) << name;
        }
        EXPECT_EQ(names, expected) << "left to right";
    }

    // The justify buttons are one group with left down; the select-all button toggles.
    auto* left = component<QToolButton>(*window, "wpSbLeftJustify");
    auto* center = component<QToolButton>(*window, "wpsbCenterJustify");
    EXPECT_TRUE(left->isChecked());
    // Enabled first, since document buttons start disabled when no document is open (see
    // DocumentCommandsAreDisabledWithoutADocument).
    center->setEnabled(true);
    // Checking centre unchecks left, which shows the justify buttons are exclusive.
    center->click();
    EXPECT_TRUE(center->isChecked());
    EXPECT_FALSE(left->isChecked());
    EXPECT_TRUE(component<QToolButton>(*window, "wpSbSelectAll")->isCheckable());

    auto* fonts = component<QComboBox>(*window, "WPComboBox1");
    // Each neighbouring pair of font names must be in case-insensitive ascending order.
    for (int i = 1; i < fonts->count(); ++i)
        EXPECT_LE(QString::compare(fonts->itemText(i - 1), fonts->itemText(i), Qt::CaseInsensitive),
                  0);
    auto* sizes = component<QComboBox>(*window, "WPComboBox2");
    EXPECT_EQ(sizes->itemText(0), "6");
    EXPECT_EQ(sizes->itemText(sizes->count() - 1), "72");
    for (const char* colors : {"WPComboBox4", "WPComboBox3"}) {
        auto* box = component<QComboBox>(*window, colors);
        // Each colour box holds 16 entries whose data equals their index: 0 at the top, 15 at the
        // bottom.
        ASSERT_EQ(box->count(), 16) << colors;
        EXPECT_EQ(box->itemData(0).toInt(), 0);
        EXPECT_EQ(box->itemData(15).toInt(), 15);
    }
}

TEST_F(MainWindow, WithoutThePracticeProgramTheDataFunctionsAreOffAndSaidSoOnce) {
    auto window = makeWindow();
    // The notice comes during creation, before show, as a single information box with only OK.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, wid::MsgType::Information);
    EXPECT_EQ(messages[0].text, NoPracticeProgramText);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Ok);

    EXPECT_FALSE(window->PracticeProgramPresent);
    EXPECT_FALSE(window->DataAvailable);
    EXPECT_EQ(window->ExeFolder, programFolder);
    EXPECT_EQ(window->DataPath, programFolder);
    // RootDataPath keeps a trailing separator where DataPath has none.
    EXPECT_EQ(window->RootDataPath, programFolder + "/");
    // Before show, the title has a trailing space, and showing the window trims it.
    EXPECT_EQ(window->windowTitle(), "Scrivora ");

    window->show();
    EXPECT_EQ(window->windowTitle(), "Scrivora");
    for (const char* hidden : {"mniChangePractice", "N6", "MergeandPrint1", "mniInsertField"})
        EXPECT_FALSE(entry(*window, hidden)->isVisible()) << hidden;
    for (const char* disabled : {"MergeandPrint1", "mniInsertField"})
        EXPECT_FALSE(entry(*window, disabled)->isEnabled()) << disabled;
    EXPECT_FALSE(component<QToolButton>(*window, "wpSbWizard")->isEnabled());
    // With no root path stored, the program folder is written to the registry as the root.
    EXPECT_EQ(RegReadString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path"),
              programFolder);
    // Showing the window adds no second notice.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MainWindow, AKnownRootDataPathIsKept) {
    // A root path already in the registry must survive start-up unchanged.
    RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path",
                   "/srv/practice");
    auto window = makeWindow();
    window->show();
    EXPECT_EQ(RegReadString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path"),
              "/srv/practice");
}

TEST_F(MainWindow, ThePracticeProgramIsFoundInAnyCaseWithOrWithoutExtension) {
    const QString dataRoot = root.filePath(QStringLiteral("data"));
    QDir().mkpath(dataRoot);
    RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path", dataRoot);
    // Each of these names, alone in the program folder, counts as the practice program, whatever
    // the case of the name or extension, and even with no extension.
    for (const char* file : {"Qd.exe", "QDXRT.EXE", "zv", "Krto.Exe"}) {
        SCOPED_TRACE(file);
        // The folder is emptied for each name so that only one candidate is present.
        QDir(programFolder).removeRecursively();
        QDir().mkpath(programFolder);
        placeFile(QString::fromLatin1(file));
        messages.clear();
        auto window = makeWindow();
        EXPECT_TRUE(window->PracticeProgramPresent);
        for (const wid::MessageRecord& message : messages)
            EXPECT_NE(message.text, NoPracticeProgramText);
    }
    QDir(programFolder).removeRecursively();
    QDir().mkpath(programFolder);
    // A name with a further suffix does not count, and the notice then appears once.
    placeFile(QStringLiteral("Qd.exe.bak"));
    messages.clear();
    auto window = makeWindow();
    EXPECT_FALSE(window->PracticeProgramPresent);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MainWindow, DocumentCommandsAreDisabledWithoutADocument) {
    auto window = makeWindow();
    window->show();
    // Entries that need an open document; the same list is checked again after enabling.
    const char* const documentEntries[] = {"CloseDocument1",
                                           "SaveDocument1",
                                           "SaveAs1",
                                           "PreviewDocument1",
                                           "PrintDocument1",
                                           "PrinterSetup1",
                                           "DocumentInformation1",
                                           "Undo1",
                                           "Cut1",
                                           "Copy1",
                                           "Paste1",
                                           "Find1",
                                           "FindNext1",
                                           "Replace1",
                                           "Goto1",
                                           "SelectAll1",
                                           "PageBreak2",
                                           "LongDate1",
                                           "Font2",
                                           "mniLeftJustify",
                                           "PageLayout2"};
    for (const char* name : documentEntries)
        EXPECT_FALSE(entry(*window, name)->isEnabled()) << name;
    const char* const documentButtons[] = {"wpSbSave",         "wpSbSaveAs",
                                           "wpSbPreview",      "wpSbPrint",
                                           "wpSbCut",          "wpSbCopy",
                                           "wpSbPaste",        "wpSbSelectAll",
                                           "wpSbLeftJustify",  "wpsbCenterJustify",
                                           "wpsbRightJustify", "wpsbFullJustify",
                                           "wpSbSingleSpace",  "wpSbOneAndAHalfSpace",
                                           "wpSbDoubleSpace",  "wpSbSpell",
                                           "wpSbBullets",      "wpsbNumbers"};
    for (const char* name : documentButtons)
        EXPECT_FALSE(component<QWidget>(*window, name)->isEnabled()) << name;
    EXPECT_FALSE(component<QToolBar>(*window, "wpPanelFont")->isEnabled());
    // The Edit, Insert and Format menus are hidden as a whole through their menu actions.
    for (const char* menu : {"mnEdit", "mnInsert", "mnFormat"})
        EXPECT_FALSE(component<QMenu>(*window, menu)->menuAction()->isVisible()) << menu;
    for (const char* hidden : {"mniZoom", "mniShowStatusBar", "mniShowRuler", "mniCheckSpelling"})
        EXPECT_FALSE(entry(*window, hidden)->isVisible()) << hidden;

    // Commands whose work is not here yet are disabled, not silent; the frame's own work.
    EXPECT_TRUE(component<QWidget>(*window, "wpSbHelp")->isEnabled());
    for (const char* name :
         {"ProgramOp1", "GettingStarted1", "FileExitItem", "ShowToolBar1", "ShowFontBar1", "Tile1",
          "Cascade1", "ArrangeAll1", "ShowHints1", "FileNewItem", "FileOpenItem", "ImportFile2",
          "MakeBackup1", "RestoreBackup1"})
        EXPECT_TRUE(entry(*window, name)->isEnabled()) << name;
    for (const char* name : {"wpSbExit", "wpSbNew", "wpSbOpen"})
        EXPECT_TRUE(component<QWidget>(*window, name)->isEnabled()) << name;

    // A document window enables them (the Insert Field entry only with data).
    window->EnableDocumentCommands();
    for (const char* name : documentEntries) {
        EXPECT_TRUE(entry(*window, name)->isEnabled()) << name;
    }
    // Insert Field stays disabled even with documents enabled, because no data is available here.
    EXPECT_FALSE(entry(*window, "mniInsertField")->isEnabled());
    EXPECT_TRUE(component<QToolBar>(*window, "wpPanelFont")->isEnabled());
    EXPECT_TRUE(component<QWidget>(*window, "wpSbPrint")->isEnabled());

    // The last document closing shows the default font on the font bar.
    window->DefaultFontName = QStringLiteral("Courier New");
    window->DefaultFontSize = 13;
    window->DefaultFontColor = QStringLiteral("4");
    window->DisableDocumentCommands();
    EXPECT_FALSE(entry(*window, "Undo1")->isEnabled());
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox1")->currentText(), "Courier New");
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox2")->currentText(), "13");
    // The colour box is set by index, so colour "4" selects index 4.
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox4")->currentIndex(), 4);
}

TEST_F(MainWindow, KeysOfHiddenEnabledEntriesWork) {
    // No answers any question, so the program stays open.
    answer = QMessageBox::No;
    auto window = makeWindow();
    messages.clear();
    window->show();
    window->activateWindow();
    // Key clicks need an active window, so the test stops if the window never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Ctrl+Q outside override mode does nothing.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(messages.empty());
    // In override mode its entry is hidden between blinks; the key still asks.
    component<QLabel>(*window, "panOverMode")->show();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "This operation will close the program.  Do you wish to continue?");
    // The question offers only Yes and No.
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(window->isVisible()) << "No keeps the program running";

    // F3 and the edit keys with no document: nothing happens.
    QTest::keyClick(window.get(), Qt::Key_F3);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, ViewEntriesToggleTheBarsAndFollowThem) {
    auto window = makeWindow();
    window->show();
    auto* bar = component<QToolBar>(*window, "wpPanelOpen");
    QAction* toggle = entry(*window, "ShowToolBar1");
    // The entry hides the bar and unchecks itself, and a second trigger restores both.
    toggle->trigger();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(toggle->isChecked());

    auto* fontBar = component<QToolBar>(*window, "wpPanelFont");
    // Hiding the bar directly unchecks the entry, so the entry follows the bar as well as driving
    // it.
    fontBar->hide();
    EXPECT_FALSE(entry(*window, "ShowFontBar1")->isChecked());
    entry(*window, "ShowFontBar1")->trigger();
    EXPECT_TRUE(fontBar->isVisible());
    EXPECT_TRUE(entry(*window, "ShowFontBar1")->isChecked());
}

TEST_F(MainWindow, BalloonHintsToggleHintsAndWriteTheOptions) {
    // SkwOpt.ini holds six CRLF lines: author, font name, colour, size, hints flag and autosave
    // minutes. Here hints are True.
    placeFile(QStringLiteral("SkwOpt.ini"), "Dr. A\r\nArial\r\n2\r\n11\r\nTrue\r\n0\r\n");
    auto window = makeWindow();
    EXPECT_TRUE(window->HintsShown());
    EXPECT_TRUE(entry(*window, "ShowHints1")->isChecked());
    window->show();

    auto* save = component<QToolButton>(*window, "wpSbSave");
    // A tool-tip event over the Save button, reused for both checks.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), save->mapToGlobal(QPoint(2, 2)));
    entry(*window, "ShowHints1")->trigger();
    EXPECT_FALSE(window->HintsShown());
    EXPECT_FALSE(window->BalloonHints);
    EXPECT_FALSE(entry(*window, "ShowHints1")->isChecked());
    // Any tip still showing is hidden first, so isVisible reflects only this event.
    QToolTip::hideText();
    QApplication::sendEvent(save, &tip);
    EXPECT_FALSE(QToolTip::isVisible()) << "tool tips are held back";
    // Only the fifth line changes to False; the other lines are written back unchanged.
    EXPECT_EQ(fileBytes("SkwOpt.ini"), QByteArray("Dr. A\r\nArial\r\n2\r\n11\r\nFalse\r\n0\r\n"));

    entry(*window, "ShowHints1")->trigger();
    EXPECT_TRUE(window->HintsShown());
    QApplication::sendEvent(save, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Save");
    QToolTip::hideText();
    EXPECT_EQ(fileBytes("SkwOpt.ini"), QByteArray("Dr. A\r\nArial\r\n2\r\n11\r\nTrue\r\n0\r\n"));
}

TEST_F(MainWindow, TheFontBarShowsWhatANewDocumentStartsWith) {
    auto window = makeWindow();
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox1")->currentText(), "Times New Roman");
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox2")->currentText(), "12");
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox4")->currentText(), "Black");
    EXPECT_EQ(component<QComboBox>(*window, "WPComboBox3")->currentText(), "White");
    // Family names come once each, without their foundries.
    const QStringList names = FontFamilyNames();
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
    for (const QString& name : names)
        EXPECT_FALSE(name.contains(" [")) << name.toStdString();
}

TEST_F(MainWindow, OptionsAtCreationSetTheFieldsAndTheAutosaveTimer) {
    // Autosave at 5 minutes gives an interval of 5 × 60000 = 300000 ms.
    placeFile(QStringLiteral("SkwOpt.ini"), "Dr. A\r\nArial\r\n2\r\n11\r\nFalse\r\n5\r\n");
    auto window = makeWindow();
    EXPECT_EQ(window->DefaultAuthor, "Dr. A");
    EXPECT_EQ(window->DefaultFontName, "Arial");
    EXPECT_EQ(window->DefaultFontColor, "2");
    EXPECT_EQ(window->DefaultFontSize, 11);
    EXPECT_FALSE(window->BalloonHints);
    EXPECT_FALSE(window->HintsShown());
    EXPECT_FALSE(entry(*window, "ShowHints1")->isChecked());
    auto* timer = component<QTimer>(*window, "TimerAutosave");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5 * 60000);

    // With zero minutes, writing the options stops the timer.
    window->AutosaveMinutes = 0;
    window->WriteOptionsFile();
    EXPECT_FALSE(timer->isActive());
    // The test only requires the timer to run with a positive interval, not a particular length.
    window->SetAutosaveTimer(100000); // longer than a timer can count
    EXPECT_TRUE(timer->isActive());
    EXPECT_GT(timer->interval(), 0);

    // A broken size line no longer stops the start-up.
    placeFile(QStringLiteral("SkwOpt.ini"), "Dr. A\r\nArial\r\nblue\r\nhuge\r\nTrue\r\n");
    messages.clear();
    auto second = makeWindow();
    EXPECT_EQ(messages.size(), 1u) << "only the practice program message";
    EXPECT_EQ(second->DefaultFontSize, 12);
    EXPECT_EQ(second->DefaultFontColor, "0");
    EXPECT_FALSE(component<QTimer>(*second, "TimerAutosave")->isActive());
}

TEST_F(MainWindow, SpellSettingsAreWrittenOnceAndNeverRewritten) {
    makeWindow();
    // The first creation writes the spell settings, with the dictionary path inside the program
    // folder.
    EXPECT_EQ(
        fileBytes("wpspell.ini").toStdString(),
        ("[SpellCheck]\r\nOption=64\r\nStrOption=\r\nLanguage=0\r\nLanguage_36FE1916=0\r\n\r\n"
         "[SpellCheck-Files]\r\nDCTs.Disabled=0\r\nDCTs=1\r\nDCT0=" +
         programFolder + "/Med-eng2.dct\r\nUser=0\r\n")
            .toStdString());

    const QByteArray mine("[SpellCheck]\r\nOption=3\r\n");
    // An existing file named in a different case counts as present: it is kept byte for byte, and
    // no lower-case copy is written.
    placeFile(QStringLiteral("WPSpell.INI"), mine);
    QFile::remove(QDir(programFolder).filePath(QStringLiteral("wpspell.ini")));
    makeWindow();
    EXPECT_EQ(fileBytes("WPSpell.INI"), mine);
    EXPECT_FALSE(QFile::exists(QDir(programFolder).filePath(QStringLiteral("wpspell.ini"))));
}

TEST_F(MainWindow, PlacementOpensMaximisedFirstAndReturnsWhereItWasClosed) {
    {
        // With no stored placement the window opens maximised, and the new normal geometry is
        // stored when the window is destroyed at the end of the block.
        auto window = makeWindow();
        window->show();
        EXPECT_TRUE(window->isMaximized());
        window->showNormal();
        window->setGeometry(QRect(40, 60, 500, 400));
        QCoreApplication::processEvents();
    }
    // The stored State for a window closed in normal state is 2.
    EXPECT_EQ(RegReadInteger(sys::RegistryRoot::CurrentUser,
                             "Software\\Clinova\\Ledgerly 27\\Window Defaults\\TFormSkwMain",
                             "State", 0),
              2);
    // The second window opens at the stored position and size, not maximised.
    auto window = makeWindow();
    window->show();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry().size(), QSize(500, 400));
    EXPECT_EQ(window->geometry().topLeft(), QPoint(40, 60));
}

TEST_F(MainWindow, ClosingAsksEveryDocumentAndStopsAtARefusal) {
    auto window = makeWindow();
    window->show();
    QMdiArea* area = window->MdiArea();
    for (const char* caption : {"Letter A", "Letter B"}) {
        QMdiSubWindow* child = area->addSubWindow(new QWidget);
        child->setWindowTitle(QString::fromLatin1(caption));
        child->show();
    }
    // The Window menu lists them; Tile and Cascade arrange them.
    QMenu* menu = component<QMenu>(*window, "Window1");
    // aboutToShow is emitted by hand so the menu fills in its window list without opening.
    emit menu->aboutToShow();
    QStringList listed;
    for (QAction* action : menu->actions())
        listed << action->text();
    // Each document is listed with its number as its accelerator.
    EXPECT_TRUE(listed.contains("&1 Letter A"));
    EXPECT_TRUE(listed.contains("&2 Letter B"));
    entry(*window, "Tile1")->trigger();
    entry(*window, "Cascade1")->trigger();
    // A minimised child gives Arrange All an icon to arrange.
    area->subWindowList().first()->showMinimized();
    entry(*window, "ArrangeAll1")->trigger();

    EXPECT_TRUE(window->CloseAllDocuments());
    EXPECT_TRUE(area->subWindowList().isEmpty());

    area->addSubWindow(new StubbornDocument)->show();
    // One refusing document makes the whole close fail.
    EXPECT_FALSE(window->CloseAllDocuments());
    entry(*window, "FileExitItem")->trigger();
    EXPECT_TRUE(window->isVisible()) << "a refusing document keeps the program open";

    // Deleting the sub-windows directly bypasses their close events, so Exit can go through.
    qDeleteAll(area->subWindowList());
    entry(*window, "FileExitItem")->trigger();
    EXPECT_TRUE(window->Closing);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";
}

TEST_F(MainWindow, StatusBarAndUserPanel) {
    auto window = makeWindow();
    window->show();
    auto* status = component<MainStatusBar>(*window, "StatusBar");
    ASSERT_NE(status, nullptr);
    auto* user = component<QLabel>(*window, "pnlUser");
    EXPECT_FALSE(component<QLabel>(*window, "panOverMode")->isVisible());
    EXPECT_FALSE(user->isVisible());
    EXPECT_EQ(user->width(), 116);

    QTest::mouseDClick(status, Qt::LeftButton);
    // With no data connection, the caption shows an empty type and an empty path.
    EXPECT_EQ(status->caption(), "() Path: ");

    window->ShowUserPanel(QStringLiteral("JSMITH"));
    EXPECT_EQ(window->UserCode, "JSMITH");
    EXPECT_TRUE(user->isVisible());
    EXPECT_EQ(user->text(), "JSMITH");
    EXPECT_TRUE(entry(*window, "miLoginAsAnotherUser")->isVisible());
    EXPECT_TRUE(entry(*window, "miSecurityLine")->isVisible());
    // The panel sits within ten pixels of the status bar's right edge.
    EXPECT_GE(user->geometry().right(), status->width() - 10) << "at the right edge";

    window->UserPassword = QStringLiteral("secret");
    // An empty code logs the user out: code and password are cleared, and the panel and login
    // entries are hidden.
    window->ShowUserPanel(QString());
    EXPECT_TRUE(window->UserCode.isEmpty());
    EXPECT_TRUE(window->UserPassword.isEmpty());
    EXPECT_FALSE(user->isVisible());
    EXPECT_FALSE(entry(*window, "miLoginAsAnotherUser")->isVisible());
}

TEST_F(MainWindow, DocumentArgumentsArriveAfterShowAndWhileNoLoginHoldsThem) {
    // The first argument is a document and the second a data path; only the document reaches
    // ReceivedDocumentArguments.
    auto window =
        makeWindow({QStringLiteral("/docs/My Letters/first one.skd"), QStringLiteral("/data")});
    // Documents handed over before show wait, then arrive after the start-up document, in order.
    window->HandOver({QStringLiteral("/docs/early.skd")});
    EXPECT_TRUE(window->ReceivedDocumentArguments.isEmpty()) << "held until shown";
    window->show();
    EXPECT_EQ(window->ReceivedDocumentArguments,
              (QStringList{"/docs/My Letters/first one.skd", "/docs/early.skd"}));
    // Neither document exists, and no message about that may appear.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const wid::MessageRecord& m) { return m.text.contains("no such"); }),
              0)
        << "a missing document opens nothing and says nothing";

    // While held, hand-overs are not delivered. On release the held "-N00012" arrives, the path is
    // dropped and the empty hand-over adds nothing, so the list grows from 2 to 3.
    window->SetHandOverHeld(true);
    window->HandOver({QStringLiteral("-N00012"), QStringLiteral("/data")});
    window->HandOver({});
    EXPECT_EQ(window->ReceivedDocumentArguments.size(), 2);
    // Releasing the hold while the window is minimised also restores the window.
    window->showMinimized();
    window->SetHandOverHeld(false);
    EXPECT_EQ(window->ReceivedDocumentArguments.last(), "-N00012") << "an empty one opens nothing";
    EXPECT_FALSE(window->isMinimized()) << "restored";
}
