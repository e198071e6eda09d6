#pragma once

#include "editor/login/login_session.h"
#include "editor/merge/merge_errors.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class LoginsAhead;
class QAction;
class QActionGroup;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QToolButton;
class MainStatusBar;
class TformChild;
class TcpTable;
class TcpDataModule;
struct ProgramOptions;
class QPrinter;

namespace rich {
class Document;
class PartPrinter;
} // namespace rich

namespace sys {
class Endpoint;
}

// The editor's main window: the multiple-document frame with the menus, the two tool bars and
// the status bar, and the program-wide state the rest of the editor reads.
class TformSKWMain : public QMainWindow, public LoginHost {
    Q_OBJECT

public:
    // arguments: the command line without the program name. The creation steps run here, to
    // their end, before the caller shows the window.
    explicit TformSKWMain(const QStringList& arguments, QWidget* parent = nullptr);
    ~TformSKWMain() override;

    // The window class other programs (and a second start) look for.
    static constexpr const char* ClassName = "TformSKWMain";

    // --- program-wide state
    QString ExeFolder;    // the program folder, no trailing separator
    QString RootDataPath; // with the data functions off: the program folder with separator
    QString DataPath;     // the category folders lie under it
    QString PracticeName;
    bool PracticeProgramPresent = false;
    bool DataAvailable = true;
    bool Terminating = false;
    bool Closing = false;
    bool EmptyFieldsHeading = false;
    QString UserCode;
    QString UserPassword;
    int AccessLevel = 0;
    bool AutoLogOff = false;
    int LogOffMinutes = 0;
    QDateTime LastActivity;
    bool UseEnterForNextField = false;
    // program options ("SkwOpt.ini")
    QString DefaultAuthor;
    QString DefaultFontName;
    QString DefaultFontColor;
    int DefaultFontSize = 0;
    bool BalloonHints = true;
    int AutosaveMinutes = 0;

    // --- operations other parts of the editor call
    void SetDataFunctionsOff();
    void SetDataFunctionsOn();
    void EnableDocumentCommands();
    void DisableDocumentCommands();
    // Greys each menu of the menu bar that has no entry to show.
    void EnableMenusWithEntries();
    bool CloseAllDocuments();
    // loggedInUser: the login's current user code (empty: nobody logged in).
    void ShowUserPanel(const QString& loggedInUser);
    void ReadOptionsFile();
    void WriteOptionsFile();
    ProgramOptions CurrentOptions() const;
    void TakeOptions(const ProgramOptions& options);
    void SetAutosaveTimer(int minutes);
    // The author list beside the program (see UpdateAuthorList in program_options.h).
    void UpdateAuthorList(bool add, bool del, QComboBox* box, const QString& name);
    QString OptionsFilePath() const;
    QString AuthorListPath() const;

    // The document windows; the active one receives the document commands.
    QMdiArea* MdiArea() const { return mdiArea_; }
    QMdiSubWindow* ActiveDocument() const;
    // The active document window, or none.
    TformChild* ActiveChild() const;
    // A new empty document in the default font (nullptr when it may not be made).
    TformChild* NewDocument();
    // Opens a document file in a new document window. category: the one chosen in the Open
    // dialog; empty for a path from outside, which keeps that path as its save target and takes
    // its category from its folder. Errors are shown; nullptr then.
    TformChild* OpenDocumentFile(const QString& path, const QString& category = QString());
    // Import of a file by its extension: RTF and text as new documents, ".skd" opened.
    void ImportDocumentFile(const QString& path);
    // Converts a ".cwd"/".cwb" file into a new document of the category "Converted".
    void ImportLegacyDocument(const QString& path);
    // --- timers
    // A copy of every open document with text in its category folder (".fbk"); waits while
    // its own error is on screen.
    void AutosaveDocuments();
    // The copy's file name: the document's base name, or for an untitled one its caption, "~"
    // and the window's number, made safe as one file name in a folder.
    static QString AutosaveCopyName(const QString& fileName, const QString& caption, int number);
    // Now is later than the last activity plus LogOffMinutes (any number of minutes).
    bool IsIdle() const;
    // True when no practice program runs; otherwise asks it and the answer comes later.
    bool QueryPracticeProgramIdle();
    void timerAutoLogOffTimer();
    void timUpdateUserTimer();
    // WM_IDLEQUERY from the practice program: a question (5) or its answer (3 idle, 2 busy).
    void IdleQuery(qint64 wParam, qint64 lParam);
    // Locks the entry and holds the program behind the login window with the user fixed,
    // minimised and with every window of it covered; its "Exit Program" ends the program
    // through the normal close, whose questions come while the windows stay covered. The user
    // logged in again finds the documents as they were.
    void LogOffIdleUser();
    // The override notice blinks every second.
    void TimerModeTimer();
    int IdleLogOffs = 0; // how many times the idle user was logged off

    // Whether a backup or restore the window started is still running.
    bool BackupRunning() const;

    // Opens the document argument of the command line or of a second start (a path, or "-N" /
    // "-V" and a chart number). Every argument is kept in ReceivedDocumentArguments; a path
    // opens in a document window, a chart number opens its note or narrative (a new one when
    // the file does not exist).
    void OpenDocumentArgument(const QString& argument);
    // Letters and digits, at most the chart field's 8: a chart number names a file.
    static bool IsValidChartNumber(const QString& chart);
    // The patient's chart number, name and first phone at the start of the document.
    void InsertPatientHeaderLine(TformChild* child, const QString& chart);
    // The user (when logged in), the date and the time, and ":" at the caret.
    void InsertUserStamp(TformChild* child);
    QString UserStamp() const;
    QStringList ReceivedDocumentArguments;

    // A second start's arguments (whole), or, from a sender without them, the remembered
    // "Scrivora Param" value cut at its first blank. Held back until the window has been shown,
    // while a login holds the window (SetHandOverHeld, a login window, a road into the
    // practice) and while a practice with users has nobody logged in; then run in arrival order.
    void HandOver(const QStringList& arguments);
    void SetHandOverHeld(bool held);
    // The practice is open with its data functions, has users, and none of them is logged in.
    bool LoginMissing() const;

    // The practice data start-up, when the practice program lies in the program folder: the
    // editor's data module, local or client/server access, the practice's data path, its
    // options, the root connection and the logged-in users table. The login comes with the
    // login window; until then the start-up runs as for a practice without users.
    void DataStartUp();
    // The practice of the command line or the remembered one, connected; empty when none
    // (also sets PracticeName and the caption).
    QString ChooseDataPath();
    bool ConnectStartPractice();
    // The start-up's practice and command-line user, as far as they are known before the
    // window is built: their dictionary logins are proven meanwhile (LoginsAhead).
    void ProveLoginsAhead();
    // The command line names a practice and its user and password: no login window unless
    // they fail.
    bool SilentLogin() const;
    // True when the folder DataPath exists; otherwise says so and lets the user choose
    // another practice.
    bool CheckDataPath();
    // The practice's options (automatic log-off, Enter for the next field) from "zvopt.adt".
    void ReadPracticeOptions();
    // The last activity is now; the automatic log-off timer runs exactly when it is on.
    void ResetIdleTimer();
    // Who asks for the change of practice: the start-up after "Data Path not found" (Cancel
    // there means no practice), the start-up login's "&Change", or a command (the menu, or the
    // login window of "Log in as another user"). Cancel in a pass reached through a login's
    // "&Change", and Cancel at the start-up login's, ends the program.
    enum class ChangeSender { StartUp, StartUpLogin, Command };
    // Closes the documents, lets the user choose a practice, connects it, logs the user in
    // there and reads its options. True when the user chose a practice.
    bool ChangePractice(ChangeSender sender);
    // Without the practice: the data functions off, the practice connection closed, nobody
    // logged in and the documents under the program folder.
    void LeavePractice();
    // Tests make a step of the data start-up fail here (the step's name).
    static inline std::function<void(const QString& step)> StartUpStepHook;

    // --- printing and merging
    // What the print dialog asks and answers.
    struct PrintRequest {
        enum Range { AllPages, Selection, PageNums };
        Range range = AllPages;
        int minPage = 1;
        int maxPage = 1;
        int fromPage = 0;
        int toPage = 0;
        int copies = 1;
        bool selectionAllowed = true;
    };
    // Shows the print dialog on the printer; false when cancelled. Tests replace it.
    std::function<bool(QPrinter& printer, PrintRequest& request)> RunPrintDialog;
    QPrinter& Printer();
    // Resets the printer for a new print and asks the print dialog; false when cancelled.
    // Resets the printer, counts the document's pages in the layout the print will draw
    // (parts), proposes the pages from fromPage on when it is given, and asks.
    bool AskPrint(PrintRequest& request, const rich::Document& document, rich::PartPrinter& parts,
                  int fromPage = 0);
    // Prints the document window (copies, range, selection) and writes the print audit row.
    void FilePrintItemClick(TformChild* child);
    // Prints merged output from the print dialog (page ranges only, no audit row). A fromPage
    // above 0 proposes that page to the last; 0 proposes all pages.
    void PrintMerged(const rich::Document& output, int fromPage);
    // Connects the practice through its dictionary when it has one; what other windows hold
    // open on the connection is opened again, on the same row. A failed connect goes back to
    // the previous path and throws.
    void ConnectPracticeDictionary();
    // Lines of the "Merge Errors" document; newDocument makes that document when it is not
    // the active one (by default NewDocument, whose permission the caller has asked).
    void AddMergeErrors(const QList<MergeFailure>& failures,
                        const std::function<TformChild*()>& newDocument = {});

    // Whether the application shows hints (tool tips); follows BalloonHints.
    bool HintsShown() const { return hintsShown_; }
    void SetHintsShown(bool shown);

    // --- components
    std::unique_ptr<TcpTable> tblPatient; // the patients ZVPAT
    std::unique_ptr<TcpTable> tblMainOpt; // the practice options table ZVOPT
    QMenuBar* MainMenu = nullptr;
    QToolBar* wpPanelOpen = nullptr; // the tool bar
    QToolBar* wpPanelFont = nullptr; // the font bar
    MainStatusBar* StatusBar = nullptr;
    QLabel* panOverMode = nullptr;     // the override notice; a click undoes the override
    QLabel* pnlUser = nullptr;         // the logged-in user
    QTimer* TimerAutosave = nullptr;   // the autosave copies
    QTimer* timerAutoLogOff = nullptr; // the idle log-off
    QTimer* TimerMode = nullptr;       // blinks the override notice
    QTimer* timUpdateUser = nullptr;   // refreshes the logged-in user's entry

    // File menu
    QMenu* FileMenu = nullptr;
    QAction* FileNewItem = nullptr;
    QAction* FileOpenItem = nullptr;
    QAction* CloseDocument1 = nullptr;
    QAction* N7 = nullptr; // separator before the practice entries
    QAction* mniChangePractice = nullptr;
    QAction* ProgramOp1 = nullptr;   // Program Options
    QAction* SetDataPath1 = nullptr; // separator before the save entries
    QAction* SaveDocument1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* N4 = nullptr;          // separator before Import File
    QAction* ImportFile2 = nullptr; // Import File
    QAction* DocumentInformation1 = nullptr;
    QAction* N6 = nullptr;             // separator before the Letter Wizard
    QAction* MergeandPrint1 = nullptr; // Letter Wizard
    QAction* N1 = nullptr;             // separator before the preview and print entries
    QAction* PreviewDocument1 = nullptr;
    QAction* PrintDocument1 = nullptr;
    QAction* PrinterSetup1 = nullptr; // no menu place; enabled with the document commands
    QAction* N5 = nullptr;            // separator before the backup entries
    QAction* MakeBackup1 = nullptr;
    QAction* RestoreBackup1 = nullptr;
    QAction* miSecurityLine = nullptr; // separator before the login entries; shown with them
    QAction* miLoginAsAnotherUser = nullptr;
    QAction* miUndoOverride = nullptr;
    QAction* N2 = nullptr; // separator before Exit
    QAction* FileExitItem = nullptr;
    // Edit menu
    QMenu* mnEdit = nullptr;
    QAction* Undo1 = nullptr;
    QAction* N8 = nullptr; // separator after Undo
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* N9 = nullptr; // separator before Find
    QAction* Find1 = nullptr;
    QAction* FindNext1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* N10 = nullptr; // separator before Go to
    QAction* Goto1 = nullptr;
    QAction* SelectAll1 = nullptr;
    // View menu
    QMenu* View1 = nullptr; // the View menu
    QAction* mniZoom = nullptr;
    QAction* ShowToolBar1 = nullptr;
    QAction* ShowFontBar1 = nullptr;
    QAction* mniShowStatusBar = nullptr;
    QAction* mniShowRuler = nullptr;
    // Insert menu
    QMenu* mnInsert = nullptr;
    QAction* PageBreak2 = nullptr;
    QAction* mniInsertField = nullptr;
    QMenu* DateorTime1 = nullptr; // the Date or Time submenu
    QAction* LongDate1 = nullptr;
    QAction* NumericDate1 = nullptr;
    QAction* Time1 = nullptr;
    QAction* Picture2 = nullptr;  // insert a picture
    QAction* Template1 = nullptr; // insert a template
    QAction* Symbol1 = nullptr;   // insert a symbol
    // Format menu
    QMenu* mnFormat = nullptr;
    QAction* Font2 = nullptr; // the font dialog
    QAction* N12 = nullptr;   // separator after Font
    QAction* mniLeftJustify = nullptr;
    QAction* mniRightJustify = nullptr;
    QAction* mniCenter = nullptr;
    QAction* mniFullJustification = nullptr;
    QAction* N13 = nullptr;              // separator before Paragraph
    QAction* Paragraph2 = nullptr;       // the paragraph dialog
    QAction* ParagraphBorder2 = nullptr; // the paragraph border dialog
    QAction* PageLayout2 = nullptr;      // the page layout dialog
    // Tools menu
    QMenu* Tools1 = nullptr; // the Tools menu
    QAction* mniCheckSpelling = nullptr;
    // Window menu
    QMenu* Window1 = nullptr; // the Window menu
    QAction* Tile1 = nullptr;
    QAction* Cascade1 = nullptr;
    QAction* ArrangeAll1 = nullptr;
    // Help menu
    QMenu* HelpMenu = nullptr;
    QAction* HelpContentsItem = nullptr;
    QAction* GettingStarted1 = nullptr;
    QAction* N3 = nullptr;         // separator before Show Balloon Hints
    QAction* ShowHints1 = nullptr; // Show Balloon Hints

    // Tool bar wpPanelOpen
    QToolButton* wpSbNew = nullptr;
    QToolButton* wpSbOpen = nullptr;
    QToolButton* wpSbSave = nullptr;
    QToolButton* wpSbSaveAs = nullptr;
    QToolButton* wpSbPreview = nullptr;
    QToolButton* wpSbPrint = nullptr;
    QToolButton* wpSbCut = nullptr;
    QToolButton* wpSbCopy = nullptr;
    QToolButton* wpSbPaste = nullptr;
    QToolButton* wpSbSelectAll = nullptr;
    QToolButton* wpSbLeftJustify = nullptr;
    QToolButton* wpsbCenterJustify = nullptr;
    QToolButton* wpsbRightJustify = nullptr;
    QToolButton* wpsbFullJustify = nullptr;
    QToolButton* wpSbSingleSpace = nullptr;
    QToolButton* wpSbOneAndAHalfSpace = nullptr;
    QToolButton* wpSbDoubleSpace = nullptr;
    QToolButton* wpSbWizard = nullptr; // Letter Wizard
    QToolButton* wpSbSpell = nullptr;  // spelling check
    QToolButton* wpSbHelp = nullptr;
    QToolButton* wpSbExit = nullptr; // exit the program
    QButtonGroup* JustifyGroup = nullptr;
    // Tool bar wpPanelFont
    QComboBox* WPComboBox1 = nullptr;     // font
    QComboBox* WPComboBox2 = nullptr;     // size
    QComboBox* WPComboBox4 = nullptr;     // font colour index
    QComboBox* WPComboBox3 = nullptr;     // paragraph colour index
    QToolButton* WPToolButton1 = nullptr; // bold
    QToolButton* WPToolButton2 = nullptr; // italic
    QToolButton* WPToolButton3 = nullptr; // underline
    QToolButton* WPToolButton6 = nullptr; // superscript
    QToolButton* WPToolButton7 = nullptr; // subscript
    QToolButton* WPToolButton8 = nullptr; // strikeout
    QToolButton* wpSbBullets = nullptr;   // bullet list
    QToolButton* wpsbNumbers = nullptr;   // number list
    QToolButton* WPToolButton5 = nullptr; // zoom out
    QToolButton* WPToolButton4 = nullptr; // zoom in

public slots:
    // File
    void sbtnNewClick();
    void sbtnOpenClick();
    void CloseDocument1Click();
    void mniChangePracticeClick();
    void ProgramOp1Click();
    void sbtnSaveClick();
    void sbtnSaveAsClick();
    void ImportFile2Click();
    void DocumentInformation1Click();
    void sbtnWizardClick();
    void sbtnPreviewClick();
    void sbtnPrintClick();
    void PrinterSetup1Click();
    void MakeBackup1Click();
    void RestoreBackup1Click();
    void miLoginAsAnotherUserClick();
    void miUndoOverrideClick();
    void panOverModeClick();
    void wpSbExitClick();
    // Edit
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Find1Click();
    void FindNext1Click();
    void Replace1Click();
    void Goto1Click();
    void SelectAll1Click();
    // View
    void mniZoomClick();
    void ShowToolBar1Click();
    void ShowFontBar1Click();
    void mniShowStatusBarClick();
    void mniShowRulerClick();
    // Insert
    void PageBreak2Click();
    void mniInsertFieldClick();
    void LongDate1Click();
    void NumericDate1Click();
    void Time1Click();
    void Picture2Click();
    void Template1Click();
    void Symbol1Click();
    // Format
    void Font2Click();
    void mniLeftJustifyClick();
    void mniRightJustifyClick();
    void mniCenterClick();
    void mniFullJustificationClick();
    void Paragraph2Click();
    void ParagraphBorder2Click();
    void PageLayout2Click();
    // Tools, Window, Help
    void mniCheckSpellingClick();
    void Tile1Click();
    void Cascade1Click();
    void ArrangeAll1Click();
    void HelpContentsItemClick();
    void GettingStarted1Click();
    void ShowwHints1Click();
    // Tool bar buttons of their own
    void sbtnCutClick();
    void sbtnCopyClick();
    void sbtnPasteClick();
    void wpSbSelectAllClick();
    void sbtnLeftJustClick();
    void sbtnCenterJustClick();
    void sbtnRightJustClick();
    void sbtnFullJustificationClick();
    void sbtnSingleSpaceClick();
    void sbtnOneAndHalfSpaceClick();
    void sbtnDblSpaceClick();
    void sbtnSpellCheckClick();
    void wpSbHelpClick();
    void WPToolButton1Click();
    void wpsbNumbersClick();
    // Status bar
    void StatusBarDblClick();

    // --- the login's session (form_skw_main_data.cpp)
    TcpDataModule* SessionData() override;
    QString SessionUserCode() const override { return UserCode; }
    QString SessionUserPassword() const override { return UserPassword; }
    int SessionAccessLevel() const override { return AccessLevel; }
    void SetSession(const QString& code, const QString& password, int level) override;
    bool SessionEnterMovesFocus() const override { return UseEnterForNextField; }
    // While a login window is up its documents' questions would hide behind it: they come
    // once the login is over, unless the road ended with their user logged in again.
    void SessionCloseAllDocuments() override;
    void LoginWindowShown(bool shown) override;
    void SetUserRefresh(bool running) override;
    bool AutoLogOffRunning() const override;
    void ShowOverrideMode(const QString& text) override;
    QWidget* SessionWindow() override { return this; }
    // The start-up's login: silent with the command line's user, else the login window.
    // False when the program is to end.
    bool StartUpLogin();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closes a document window whose file could not be read, asking nothing.
    void DiscardDocumentWindow(TformChild* child);
    // Loads an imported file into a new window; a file that cannot be read is named in the
    // error box and leaves no window.
    bool LoadImported(TformChild* child, const QString& path, bool plainText);
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void WriteLogOutRow();
    void FormDestroy();
    void RemoveLoggedInEntry();
    void WriteSpellSettings();
    void WMSkwParam(const QByteArray& payload);
    void RunHandOvers();
    void OpenEndpoint();
    void ConnectDocumentWindows();
    void DocumentActivated(QMdiSubWindow* window);
    void RunBackupProgram(const QString& mode, QWidget* disabled);

    QAction* AddEntry(QMenu* menu, const char* name, const QString& caption,
                      const QKeySequence& key, void (TformSKWMain::*handler)());
    QAction* AddSeparator(QMenu* menu, const char* name);
    void AddHiddenEntryKey(QAction* entry, void (TformSKWMain::*handler)());
    QToolButton* AddButton(QToolBar* bar, const char* name, const QString& hint,
                           void (TformSKWMain::*handler)(), bool checkable = false);
    QComboBox* AddCombo(QToolBar* bar, const char* name, const QString& hint);
    // Enables a command unless its work is not in this program yet.
    void SetCommandEnabled(QObject* command, bool enabled);
    QList<QObject*> DocumentCommands() const;
    void FillWindowMenu();
    void PressJustifyButton(QToolButton* button);

    QStringList arguments_;
    std::unique_ptr<QPrinter> printer_;
    QMdiArea* mdiArea_ = nullptr;
    sys::Endpoint* endpoint_ = nullptr;
    QList<QAction*> windowListEntries_;
    QList<QStringList> pendingHandOvers_;
    bool handOverHeld_ = false;
    int loginRoads_ = 0;   // roads into the practice under way (LoginRoad)
    int loginWindows_ = 0; // login windows on screen
    bool closeDocumentsAfterLogin_ = false;
    QString documentsOwner_;              // the user whose documents a login asked to close
    QTimer* finishLoginsLater_ = nullptr; // waits for the dialogs still open over documents
    bool dataStartedUp_ = false;
    std::unique_ptr<LoginsAhead> loginsAhead_;
    // A road into the practice (a login, a change of practice, the idle lock): second starts
    // wait until it is over, then the documents a login asked to close are closed.
    class LoginRoad {
    public:
        explicit LoginRoad(TformSKWMain& main) : main_(main) { ++main_.loginRoads_; }
        ~LoginRoad() {
            --main_.loginRoads_;
            main_.FinishLogins();
        }
        LoginRoad(const LoginRoad&) = delete;
        LoginRoad& operator=(const LoginRoad&) = delete;

    private:
        TformSKWMain& main_;
    };
    void FinishLogins();
    void StartUpStep(const QString& step);
    // Nobody could be logged in: the program ends (through its normal close once shown); when
    // a document keeps it open, the practice is left.
    void EndWithoutLogin();
    bool shown_ = false;
    bool hintsShown_ = true;
    bool placementRestored_ = false;
    bool autosaveErrorShown_ = false;
    int nextAutosaveNumber_ = 0;
    bool practiceChosen_ = false; // by the change of practice after "Data Path not found"
};

// The one main window of the process, or none.
TformSKWMain* formSKWMain();
