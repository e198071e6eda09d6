// The main window's commands that reach documents: New, Open, Import, Save, the Edit, Insert,
// Format and View commands on the active document window, and Backup and Restore.

#include "editor/documents/document_categories.h"
#include "editor/documents/document_header.h"
#include "editor/documents/form_child.h"
#include "editor/documents/form_import.h"
#include "editor/documents/form_open_f.h"
#include "editor/documents/legacy_converter.h"
#include "editor/login/login_session.h"
#include "editor/main/form_skw_main.h"
#include "library/util/function_lib.h"
#include "platform/richtext/color_table.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/tool_panel.h"
#include "platform/system/ansi_text.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

namespace {

// A flag shared by every main window in the process. It is true only while RunBackupProgram waits
// for the backup program, so a second Backup or Restore click in that time returns at once.
// BackupRunning reports it.
bool backupRunning = false;

// Finds the panel by the object name that ConnectDocumentWindows gives it, so no pointer to it is
// kept. DocumentActivated uses the result without a null check, so ConnectDocumentWindows must run
// before any document window is activated.
rich::ToolPanel* toolPanel(const TformSKWMain* main) {
    return main->findChild<rich::ToolPanel*>(QStringLiteral("wpToolPanel"));
}

} // namespace

// One ToolPanel, owned by the main window, drives all the formatting combo boxes and tool buttons.
// DocumentActivated re-attaches that panel to whichever document editor becomes active, instead of
// each document having its own controls.
void TformSKWMain::ConnectDocumentWindows() {
    rich::ToolPanel::Controls controls;
    controls.fontName = WPComboBox1;
    controls.fontSize = WPComboBox2;
    controls.fontColor = WPComboBox4;
    controls.paragraphColor = WPComboBox3;
    controls.bold = WPToolButton1;
    controls.italic = WPToolButton2;
    controls.underline = WPToolButton3;
    controls.superscript = WPToolButton6;
    controls.subscript = WPToolButton7;
    controls.strikeOut = WPToolButton8;
    controls.bullets = wpSbBullets;
    controls.numbers = wpsbNumbers;
    controls.alignLeft = wpSbLeftJustify;
    controls.alignCenter = wpsbCenterJustify;
    controls.alignRight = wpsbRightJustify;
    controls.alignJustify = wpsbFullJustify;
    controls.zoomIn = WPToolButton4;
    controls.zoomOut = WPToolButton5;
    // Cut, copy, paste, select all and the line spacing go through the main window's own
    // handlers.
    auto* panel = new rich::ToolPanel(controls, this);
    // This name is the only link to the panel: toolPanel looks it up by it.
    panel->setObjectName(QStringLiteral("wpToolPanel"));
    // subWindowActivated also fires with a null window when focus leaves every sub-window, and
    // DocumentActivated handles that case.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TformSKWMain::DocumentActivated);
}

// Returns null when no sub-window is active or the active one holds something other than a
// TformChild. Every forwarding command below relies on this to do nothing in those cases.
TformChild* TformSKWMain::ActiveChild() const {
    QMdiSubWindow* window = ActiveDocument();
    return window ? qobject_cast<TformChild*>(window->widget()) : nullptr;
}

// Brings the menus, check marks and tool panel in line with the newly active document window.
void TformSKWMain::DocumentActivated(QMdiSubWindow* window) {
    TformChild* child = window ? qobject_cast<TformChild*>(window->widget()) : nullptr;
    // Without a document window, the panel is detached only once no sub-window is left at all. If
    // focus merely moves away, the panel stays attached to the last document.
    if (!child) {
        if (mdiArea_->subWindowList().isEmpty())
            toolPanel(this)->detach();
        return;
    }
    // The status bar and ruler belong to each document window, so the menu check marks are re-read
    // from the active one every time the active window changes.
    mniShowStatusBar->setChecked(child->StatusBarShown());
    mniShowRuler->setChecked(child->RulerShown());
    for (QAction* entry : {mniZoom, mniShowStatusBar, mniShowRuler, mnEdit->menuAction(),
                           mnInsert->menuAction(), mnFormat->menuAction(), mniCheckSpelling})
        entry->setVisible(true);
    EnableMenusWithEntries();
    // The panel is attached to this editor before the document commands are enabled.
    toolPanel(this)->attach(child->wpLetter);
    EnableDocumentCommands();
}

// Builds the window that NewDocument and OpenDocumentFile both start from. It makes a TformChild
// inside a sub-window that deletes itself on close, sizes and places it, wires its signals to the
// main window, and copies the data path, default author and author list path into it. Callers then
// fill in the document's fields and show the window.
static TformChild* AddDocumentWindow(TformSKWMain* main) {
    auto* child = new TformChild;
    QMdiSubWindow* window = main->MdiArea()->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A new document window takes three quarters of the work space, as a user expects of a
    // word processor, rather than the smallest size its controls need; the windows cascade
    // from the top left corner, each one title bar lower than the one before.
    const QSize space = main->MdiArea()->viewport()->size();
    // expandedTo keeps the larger of the window's own size and three quarters of the viewport. For
    // example, an 800x600 work space gives a window of at least 600x450.
    window->resize(window->size().expandedTo(space * 3 / 4));
    const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // room is the number of cascade positions before a window would reach past the bottom of the
    // viewport. For example, a viewport 600 high, a window 450 high and a title bar 30 high give
    // 150/30 + 1 = 6 positions. Both max calls keep the division defined when the window is taller
    // than the space or the metric is zero.
    const int room = std::max(space.height() - window->height(), 0) / std::max(step, 1) + 1;
    // The new window is already in the list, hence the minus one, so the first window goes to 0,0.
    // With 6 positions, the seventh window starts again at the top left.
    const int place = int(main->MdiArea()->subWindowList().size() - 1) % room;
    window->move(place * step, place * step);
    // When an editor gets focus, the document commands are enabled again.
    QObject::connect(child, &TformChild::editorFocused, main,
                     &TformSKWMain::EnableDocumentCommands);
    // The main window's entry knows whether the data functions are on.
    QObject::connect(child, &TformChild::insertFieldRequested, main, [main] {
        // Triggering the entry only when it is enabled means the child's request is refused
        // exactly as the menu would refuse it.
        if (main->mniInsertField->isEnabled())
            main->mniInsertField->trigger();
    });
    // The closing window still counts in the list here, so fewer than two means it is the last
    // one.
    QObject::connect(child, &TformChild::closing, main, [main] {
        if (main->MdiArea()->subWindowList().size() < 2)
            main->DisableDocumentCommands();
    });
    // The tool bars leave a closed document alone.
    QObject::connect(child, &QObject::destroyed, main, [main] {
        // This runs after the window has gone, so an empty list means no document is left. The
        // panel is checked for null before it is detached.
        if (main->MdiArea()->subWindowList().isEmpty()) {
            if (auto* panel = toolPanel(main))
                panel->detach();
        }
    });
    // These values are copied into the child, so it does not have to ask the main window for them
    // later.
    child->SetDocumentDataPath(main->DataPath);
    child->DefaultAuthor = main->DefaultAuthor;
    child->AuthorListPath = main->AuthorListPath();
    return child;
}

// Callers ask for permission before calling this. The new document gets the untitled name and
// caption, today's date, the default author and the default font, and it is left unmodified.
TformChild* TformSKWMain::NewDocument() {
    // The commands that create a document ask permission 251 before they come here.
    TformChild* child = AddDocumentWindow(this);
    child->Author = DefaultAuthor;
    child->Date = sys::shortDateText(sys::today());
    child->Subject = QStringLiteral("Unknown");
    child->Title = UntitledName;
    child->FileName = UntitledName;
    child->setWindowTitle(UntitledCaption);
    rich::Editor* editor = child->wpLetter;
    // Falls back to Times New Roman when no default font name is set, and to 12 points when the
    // default size is zero or negative.
    QFont font(DefaultFontName.isEmpty() ? QStringLiteral("Times New Roman") : DefaultFontName);
    font.setPointSize(DefaultFontSize > 0 ? DefaultFontSize : 12);
    // The document is cleared before the default font is set, so no earlier content keeps another
    // font.
    editor->document().clear();
    editor->setDefaultFont(font);
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    format.setFontPointSize(font.pointSizeF());
    // DefaultFontColor holds a palette index as text. For example, "3" selects palette entry 3.
    // Text that is not a number, a negative value, or a value of paletteSize or more leaves the
    // default text colour.
    bool colourGiven = false;
    const int colour = DefaultFontColor.toInt(&colourGiven);
    if (colourGiven && colour >= 0 && colour < rich::paletteSize)
        format.setForeground(rich::paletteColor(colour));
    // Setting the current character format means the first characters typed already carry the
    // font, size and colour.
    editor->setCurrentCharFormat(format);
    // The change state is reset only after all the setup, so the setup itself does not count as an
    // edit.
    child->ResetChangeState();
    child->parentWidget()->show();
    // parentWidget is the QMdiSubWindow that AddDocumentWindow created for this child.
    mdiArea_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    child->wpLetter->setFocus();
    EnableDocumentCommands();
    return child;
}

// An empty chosenCategory means the file came from outside the Open dialog, for example an import
// or a command-line argument. Any exception, from the existence check, LoadFile or the header
// read, discards the half-built window, is shown to the user and makes the function return null.
TformChild* TformSKWMain::OpenDocumentFile(const QString& path, const QString& chosenCategory) {
    const QString file = sys::resolvePath(sys::fromOutsidePath(path));
    // The busy cursor is restored when this scope ends, including when an error is thrown.
    wid::BusyCursor busy;
    TformChild* child = nullptr;
    try {
        // A missing file is caught here, before a window exists, so in that case the catch has
        // nothing to discard.
        if (!QFileInfo(file).isFile())
            throw std::runtime_error(
                QStringLiteral("Cannot open the document %1: there is no such file.")
                    .arg(QDir::toNativeSeparators(file))
                    .toStdString());
        child = AddDocumentWindow(this);
        child->LoadFile(file);
        child->FileName = QFileInfo(file).fileName();
        if (chosenCategory.isEmpty()) {
            // From outside: the file's own folder names the category, and Save goes back there.
            child->Category = category::OfFolderName(QFileInfo(file).dir().dirName());
            child->FullPath = file;
        } else {
            child->Category = chosenCategory;
        }
        // The header is read from the file separately from the text, and its title also becomes
        // the window caption.
        const DocumentHeader header = ReadDocumentHeader(file);
        child->Title = header.title;
        child->Date = header.date;
        child->Subject = header.subject;
        child->Author = header.author;
        child->setWindowTitle(header.title);
        // The caret goes to the start, so the document opens scrolled to the top.
        QTextCursor start = child->wpLetter->textCursor();
        start.movePosition(QTextCursor::Start);
        child->wpLetter->setTextCursor(start);
        // The change state is reset only after the text and header fields are loaded, so loading
        // does not count as an edit.
        child->ResetChangeState();
        child->parentWidget()->show();
        mdiArea_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
        EnableDocumentCommands();
        return child;
    } catch (const std::exception& error) {
        if (child)
            DiscardDocumentWindow(child);
        wid::showError(sys::messageOf(error), this);
        return nullptr;
    }
}

void TformSKWMain::DiscardDocumentWindow(TformChild* child) {
    // A window left for a file that could not be read would be an empty document of that
    // name, and its Save would write the emptiness over the file.
    // Closing it sets the document commands for the windows that remain.
    child->Modified = false;
    child->parentWidget()->close();
}

// Loads an RTF or plain text file into a window that NewDocument has just made. If loading fails,
// the window is discarded and the error shown. The false return tells callers to stop before they
// set any document fields.
bool TformSKWMain::LoadImported(TformChild* child, const QString& path, bool plainText) {
    try {
        if (plainText)
            child->wpLetter->loadPlainText(path);
        else
            child->wpLetter->loadRtf(path);
        return true;
    } catch (const std::exception& error) {
        DiscardDocumentWindow(child);
        wid::showError(sys::messageOf(error), this);
        return false;
    }
}

void TformSKWMain::sbtnNewClick() {
    // The second argument asks for permission 251 to be checked with a prompt. Creation stops if
    // it is refused.
    if (!CheckPermission(251, true))
        return;
    NewDocument();
}

// Creating the category folders first gives the dialog a folder for each category to list. Errors
// from that step or from the dialog are shown and end the command. The document is opened outside
// the try, because OpenDocumentFile reports its own errors.
void TformSKWMain::sbtnOpenClick() {
    QString path;
    QString chosen;
    try {
        CreateCategoryFolders(DataPath);
        TformOpenF dialog(this);
        dialog.SetDataPath(DataPath);
        dialog.PrepareOpen();
        if (dialog.exec() != QDialog::Accepted)
            return;
        path = dialog.ChosenPath();
        chosen = dialog.ChosenCategory();
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return;
    }
    // An accepted dialog with no path chosen does nothing.
    if (!path.isEmpty())
        OpenDocumentFile(path, chosen);
}

void TformSKWMain::ImportFile2Click() {
    TformImport dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.Result().isEmpty())
        return;
    ImportDocumentFile(dialog.Result());
}

// Chooses the import route from the file suffix. "rtf" and "txt" in any case go into a new
// document, and "cwd" and "cwb" in any case go through the legacy converter. Only the exact suffix
// "skd" opens the file as a document. For example, "Memo.TXT" is loaded as plain text, while
// "Memo.SKD" gets the unknown format message.
void TformSKWMain::ImportDocumentFile(const QString& path) {
    wid::BusyCursor busy;
    // suffix is the text after the last dot, so "a.b.rtf" gives "rtf".
    const QString ext = QFileInfo(path).suffix();
    if (ext.compare(QStringLiteral("rtf"), Qt::CaseInsensitive) == 0 ||
        ext.compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0) {
        // NewDocument does not ask for permission itself, so the check happens here before the
        // window is made.
        if (!CheckPermission(251, true))
            return;
        if (TformChild* child = NewDocument())
            LoadImported(child, path, ext.compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0);
        return;
    }
    if (ext.compare(QStringLiteral("cwd"), Qt::CaseInsensitive) == 0 ||
        ext.compare(QStringLiteral("cwb"), Qt::CaseInsensitive) == 0) {
        ImportLegacyDocument(path);
        return;
    }
    // Only the lower-case extension is this program's own document.
    if (ext == QStringLiteral("skd")) {
        OpenDocumentFile(path);
        return;
    }
    wid::messageDlg(QStringLiteral("Unable to convert file. Unknown format"),
                    wid::MsgType::Information, QMessageBox::Ok, this);
}

// Converts a legacy document to RTF in memory. The RTF is written to a temporary file and loaded
// into a new document, whose fields are then filled from the legacy header. A conversion that
// returns no result ends quietly, without a message.
void TformSKWMain::ImportLegacyDocument(const QString& path) {
    // The conversion makes a new document: its permission first.
    if (!CheckPermission(251, true))
        return;
    if (!QFileInfo::exists(path)) {
        wid::messageDlg(path + QStringLiteral(" doesn't exist."), wid::MsgType::Information,
                        QMessageBox::Ok, this);
        return;
    }
    std::optional<LegacyConversion> converted;
    try {
        converted = ConvertLegacyDocument(path);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return;
    }
    if (!converted)
        return;
    // The RTF goes through a private folder, never beside the source, where it could replace a
    // file of the same name; the folder goes away with everything in it.
    QTemporaryDir folder;
    const QString rtf = folder.filePath(QStringLiteral("converted.rtf"));
    QFile out(rtf);
    // The folder's validity, the open, a short write and the flush are checked together. Any
    // failure shows the file's error text and leaves no document window.
    if (!folder.isValid() || !out.open(QIODevice::WriteOnly) ||
        out.write(converted->Rtf) != converted->Rtf.size() || !out.flush()) {
        wid::showError(out.errorString(), this);
        return;
    }
    // The file is closed before loading, so all of its bytes are on disk when the editor reads it.
    out.close();
    TformChild* child = NewDocument();
    // When loading fails, LoadImported has already discarded the window and shown the error.
    if (!child || !LoadImported(child, rtf, false))
        return;
    // The header fields are bytes in the ANSI code page. Trailing spaces and NUL characters are
    // removed, so "Smith" followed by three NULs becomes "Smith".
    auto text = [](const QByteArray& bytes) {
        QString value = sys::fromAnsi(bytes);
        while (!value.isEmpty() && (value.back().isSpace() || value.back() == QChar(0)))
            value.chop(1);
        return value;
    };
    const LegacyHeader& header = converted->Header;
    child->Author = text(header.Author);
    child->Title = text(header.Title);
    // The subject is set from the title; no other header field is read for it.
    child->Subject = child->Title;
    child->Date = text(header.Date);
    // completeBaseName drops only the last suffix, so "old.letter.cwd" becomes "old.letter".
    child->FileName = QFileInfo(path).completeBaseName();
    child->Category = category::Converted;
    child->setWindowTitle(child->Title);
    // Reset after the header fields are set, so these changes are not counted as edits.
    child->ResetChangeState();
}

// ---------------------------------------------------------------- document commands

#define CHILD_COMMAND(handler, call)                                                               \
    void TformSKWMain::handler() {                                                                 \
        if (TformChild* child = ActiveChild())                                                     \
            child->call;                                                                           \
    }
// Each handler calls the named method on the active document and does nothing when none is active.
// The main window's handler name and the child's method name are paired exactly as written here,
// and some differ: LongDate1Click calls InsertDate1Click, NumericDate1Click calls
// InsertTime1Click, and Time1Click calls InsertTime2Click. The line spacing handlers pass 100, 150
// and 200.
CHILD_COMMAND(sbtnSaveClick, FileSaveItemClick())
CHILD_COMMAND(sbtnSaveAsClick, FileSaveAsItemClick())
CHILD_COMMAND(DocumentInformation1Click, DocumentInformation(false))
CHILD_COMMAND(Undo1Click, EditUndoItemClick())
CHILD_COMMAND(Cut1Click, EditCutItemClick())
CHILD_COMMAND(Copy1Click, EditCopyItemClick())
CHILD_COMMAND(Paste1Click, EditPasteItemClick())
CHILD_COMMAND(FindNext1Click, FindNext())
CHILD_COMMAND(SelectAll1Click, SelectAll1Click())
CHILD_COMMAND(PageBreak2Click, PageBreak1Click())
CHILD_COMMAND(LongDate1Click, InsertDate1Click())
CHILD_COMMAND(NumericDate1Click, InsertTime1Click())
CHILD_COMMAND(Time1Click, InsertTime2Click())
CHILD_COMMAND(sbtnSingleSpaceClick, SetLineHeight(100))
CHILD_COMMAND(sbtnOneAndHalfSpaceClick, SetLineHeight(150))
CHILD_COMMAND(sbtnDblSpaceClick, SetLineHeight(200))
CHILD_COMMAND(Find1Click, Find1Click())
CHILD_COMMAND(Replace1Click, Replace1Click())
CHILD_COMMAND(Font2Click, Font1Click())
CHILD_COMMAND(Paragraph2Click, Paragraph1Click())
CHILD_COMMAND(ParagraphBorder2Click, ParagraphBorder1Click())
CHILD_COMMAND(PageLayout2Click, PageLayout1Click())
CHILD_COMMAND(Symbol1Click, mnSymbolClick())
CHILD_COMMAND(mniCheckSpellingClick, CheckSpelling1Click())
CHILD_COMMAND(Goto1Click, Goto1Click())
CHILD_COMMAND(mniZoomClick, Zoom1Click())
CHILD_COMMAND(Picture2Click, Picture1Click())
#undef CHILD_COMMAND

void TformSKWMain::mniShowStatusBarClick() {
    // The check mark is read back from the child rather than toggled, so it always matches the
    // status bar's real state.
    if (TformChild* child = ActiveChild()) {
        child->ShowStatusBar1Click();
        mniShowStatusBar->setChecked(child->StatusBarShown());
    }
}

void TformSKWMain::mniShowRulerClick() {
    // As with the status bar, the check mark is read back from the child after the toggle.
    if (TformChild* child = ActiveChild()) {
        child->ShowRuler1Click();
        mniShowRuler->setChecked(child->RulerShown());
    }
}

// The spell check moves the caret, so the earlier position is restored afterwards. It is clamped
// to characterCount() - 1, because the count includes the final paragraph separator and the check
// may shorten the text. For example, with the caret at 120 and the text cut to 100 characters, the
// count is 101 and the caret goes to 100.
void TformSKWMain::sbtnSpellCheckClick() {
    TformChild* child = ActiveChild();
    if (!child)
        return;
    const int caret = child->wpLetter->textCursor().position();
    child->CheckSpelling1Click();
    QTextCursor back = child->wpLetter->textCursor();
    back.setPosition(
        std::min(caret, child->wpLetter->document().textDocument()->characterCount() - 1));
    child->wpLetter->setTextCursor(back);
}

void TformSKWMain::wpSbSelectAllClick() {
    TformChild* child = ActiveChild();
    if (!child)
        return;
    wid::BusyCursor busy;
    // The button works as a toggle: checked selects everything, and unchecked clears the
    // selection.
    if (wpSbSelectAll->isChecked())
        child->SelectAll1Click();
    else
        child->SelectNone();
}

// ---------------------------------------------------------------- backup program

bool TformSKWMain::BackupRunning() const {
    return backupRunning;
}

// Runs the backup program with the data folder, ending in '/', and the mode, waiting until it
// exits. disabled is handed on to RunAndWait. While it runs, the flag is set and both menu entries
// are disabled. A result of -1, whether because no program was found or because RunAndWait
// returned it, is reported as a start failure.
void TformSKWMain::RunBackupProgram(const QString& mode, QWidget* disabled) {
    if (backupRunning)
        return;
    QString folder;
    try {
        // The category folders are created first, so the program is given a data folder that
        // exists. A failure here stops before anything is run.
        CreateCategoryFolders(DataPath);
        folder = sys::resolvePath(sys::joinPath(sys::fromOutsidePath(DataPath), DataFolderName));
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return;
    }
    // When the first name is not found, the second spelling of the program name is tried.
    QString program = sys::findInFolder(ExeFolder, QStringLiteral("Vaultix"));
    if (program.isEmpty())
        program = sys::findInFolder(ExeFolder, QStringLiteral("VAULTIX.EXE"));
    backupRunning = true;
    MakeBackup1->setEnabled(false);
    RestoreBackup1->setEnabled(false);
    // With no program found, the result is -1 and nothing is run.
    const int result =
        program.isEmpty() ? -1 : RunAndWait(program, {folder + u'/', mode}, disabled);
    backupRunning = false;
    MakeBackup1->setEnabled(true);
    RestoreBackup1->setEnabled(true);
    // The message names the program that was found, or the expected path in ExeFolder when none
    // was found.
    if (result == -1)
        wid::showError(
            QStringLiteral("The backup program %1 cannot be started.")
                .arg(QDir::toNativeSeparators(
                    program.isEmpty() ? sys::joinPath(ExeFolder, QStringLiteral("Vaultix"))
                                      : program)),
            this);
}

void TformSKWMain::MakeBackup1Click() {
    RunBackupProgram(QStringLiteral("backup"), nullptr);
}

// Asks for confirmation before the restore, with a warning that depends on PracticeProgramPresent.
// The restore passes the main window as the widget for RunAndWait, while the backup passes null.
void TformSKWMain::RestoreBackup1Click() {
    const QString warning =
        PracticeProgramPresent
            ? QStringLiteral("You are about to overwrite all the Scrivora\rdocuments, in the "
                             "practice that is currently open!")
            : QStringLiteral("You are about to overwrite all the\rScrivora documents!");
    if (wid::messageDlg(warning, wid::MsgType::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                        this) != QMessageBox::Ok)
        return;
    RunBackupProgram(QStringLiteral("restore"), this);
}
