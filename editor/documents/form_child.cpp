/*
 * Runs one document window: a rich-text editor with ruler, context menu and status panels, plus
 * the load, save, Save As and close logic around it. Three things track changes: the Modified
 * flag, changedBesideText_ for edits outside the text, and the editor's own modified flag.
 * Together they drive the modified panel and the question asked on close. Save goes through
 * SaveTarget and falls back to Save As; both end in WriteTo, which records a disk stamp so the
 * next Save can notice that the file was written elsewhere. One spell checker serves all windows
 * and is built once on a background thread.
 */
#include "editor/documents/form_child.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/form_document_info.h"
#include "editor/documents/form_save_as.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/find_dialog.h"
#include "platform/richtext/font_dialog.h"
#include "platform/richtext/page_dialog.h"
#include "platform/richtext/paragraph_dialog.h"
#include "platform/richtext/ruler.h"
#include "platform/richtext/spell_checker.h"
#include "platform/richtext/spell_dialog.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <future>

namespace {

// Autosave copies are known only by the ".fbk" extension, in any letter case.
bool isAutosaveCopy(const QString& fileName) {
    return fileName.endsWith(QStringLiteral(".fbk"), Qt::CaseInsensitive);
}

// What Save As may change, put back when the document was not written.
struct Identity {
    QString title, subject, author, category, fileName, fullPath, caption;
};

} // namespace

TformChild::TformChild(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("formChild"));
    // A close that closeEvent accepts also deletes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    wpLetter = new rich::Editor(this);
    wpLetter->setObjectName(QStringLiteral("wpLetter"));
    WPRuler = new rich::Ruler(this);
    WPRuler->setObjectName(QStringLiteral("WPRuler"));
    WPRuler->setEditor(wpLetter);
    connect(WPRuler, &rich::Ruler::changed, this, &TformChild::wpLetterChange);

    pmChild = new QMenu(this);
    pmChild->setObjectName(QStringLiteral("pmChild"));
    const auto popupEntry = [this](const char* name, const QString& caption,
                                   const QKeySequence& key, void (TformChild::*handler)()) {
        QAction* action = pmChild->addAction(caption, this, handler);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // These shortcuts fire only while the focus is inside this window, so several open
        // documents do not compete for F4, F10 and F11. Adding the action to the widget is what
        // makes its key work while the menu is closed.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    popupEntry("Font2", QStringLiteral("Font"), QKeySequence(Qt::Key_F4), &TformChild::Font1Click);
    popupEntry("PageLayout2", QStringLiteral("Page Layout..."), QKeySequence(Qt::Key_F10),
               &TformChild::PageLayout1Click);
    popupEntry("Paragraph2", QStringLiteral("Paragraph..."), QKeySequence(Qt::Key_F11),
               &TformChild::Paragraph1Click);
    pmChild->addSeparator();
    InsertField1 = pmChild->addAction(QStringLiteral("Insert Field"));
    InsertField1->setObjectName(QStringLiteral("InsertField1"));
    InsertField1->setShortcut(QKeySequence(Qt::Key_F5));
    // The main window knows whether the data functions are on.
    connect(InsertField1, &QAction::triggered, this, &TformChild::insertFieldRequested);
    pmChild->addSeparator();
    // The main window's Edit entries serve the keys of these three.
    Cut1 = pmChild->addAction(QStringLiteral("Cut"), this, &TformChild::EditCutItemClick);
    Cut1->setObjectName(QStringLiteral("Cut1"));
    Cut1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = pmChild->addAction(QStringLiteral("Copy"), this, &TformChild::EditCopyItemClick);
    Copy1->setObjectName(QStringLiteral("Copy1"));
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = pmChild->addAction(QStringLiteral("Paste"), this, &TformChild::EditPasteItemClick);
    Paste1->setObjectName(QStringLiteral("Paste1"));
    Paste1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // What the entries can do here and now: cut and copy a selection, paste what fits.
    connect(pmChild, &QMenu::aboutToShow, this, [this] {
        const bool selected = wpLetter->textCursor().hasSelection();
        Cut1->setEnabled(selected);
        Copy1->setEnabled(selected);
        Paste1->setEnabled(
            wpLetter->canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()));
    });
    wpLetter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(wpLetter, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmChild->popup(wpLetter->viewport()->mapToGlobal(at)); });

    pnlStatus = new QWidget(this);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    auto* panels = new QHBoxLayout(pnlStatus);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(2);
    // Each panel is a sunken label of fixed width; the stretch added after them keeps them packed
    // to the left.
    const auto panel = [&](const char* name, int width, const QString& text) {
        auto* label = new QLabel(text, pnlStatus);
        label->setObjectName(QString::fromLatin1(name));
        label->setFixedWidth(width);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels->addWidget(label);
        return label;
    };
    pnlPage = panel("pnlPage", 65, QStringLiteral("Page"));
    pnlLine = panel("pnlLine", 70, QStringLiteral("Line"));
    pnlCol = panel("pnlCol", 65, QStringLiteral("Col"));
    pnlWords = panel("pnlWords", 90, QStringLiteral("Words"));
    pnlSpell = panel("pnlSpell", 140, QStringLiteral("Spell checked"));
    pnlModified = panel("pnlModified", 70, QStringLiteral("Modified"));
    panels->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WPRuler);
    layout->addWidget(wpLetter, 1);
    layout->addWidget(pnlStatus);

    Modified = false;
    pnlModified->setText(QStringLiteral(" "));
    connect(wpLetter, &rich::Editor::textChanged, this, [this] {
        // Loading raises textChanged; without this guard a freshly loaded file would count as
        // modified.
        if (loading_)
            return;
        // Undo back to the text as saved leaves nothing to save.
        if (wpLetter->isModified() || changedBesideText_) {
            MarkChanged();
        } else {
            // The word count is refreshed even when the state falls back to unchanged.
            Modified = false;
            pnlModified->setText(QStringLiteral(" "));
            pnlWords->setText(QStringLiteral(" Words: ") + QString::number(wpLetter->wordCount()));
        }
    });
    connect(wpLetter, &rich::Editor::caretMoved, this, &TformChild::wpLetterChangeCursorPos);
    // Misspelt words are marked as they are typed; the marks are not part of the text, and the
    // document (their parent) frees them.
    if (SpellChecker().isValid())
        new rich::SpellHighlighter(wpLetter->document().textDocument(), SpellChecker());
    // The filter only watches for focus-in, which eventFilter reports as editorFocused.
    wpLetter->installEventFilter(this);
    // Focusing the window passes the focus on to the editor.
    setFocusProxy(wpLetter);
}

TformChild::~TformChild() = default;

void TformChild::SetDocumentDataPath(const QString& dataPath) {
    DataPath = dataPath;
}

void TformChild::UpdateDocumentVariables() {
    // Date is reset to today each time, so a written document carries the date of its last save.
    Date = sys::shortDateText(sys::today());
    rich::DocumentVariables& variables = wpLetter->document().variables();
    variables.set(QStringLiteral("title"), Title);
    variables.set(QStringLiteral("subject"), Subject);
    variables.set(QStringLiteral("comment"), QStringLiteral("[[[") + Date + u' ' + Author);
    variables.set(QStringLiteral("totalpages"), QString::number(wpLetter->pageCount()));
    setWindowTitle(Title);
}

void TformChild::LoadFile(const QString& path) {
    // loading_ is cleared on both paths. If a failed load left it set, every later edit would go
    // unnoticed. The exception is rethrown for the caller to report.
    loading_ = true;
    try {
        wpLetter->loadRtf(path);
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
    TakeDiskStamp(path);
    ResetChangeState();
}

void TformChild::TakeDiskStamp(const QString& path) {
    const QFileInfo file(path);
    // The path is stored absolute so that ChangedElsewhere compares like with like.
    diskStamp_ = {file.absoluteFilePath(), file.lastModified(), file.size()};
}

bool TformChild::ChangedElsewhere(const QString& path) const {
    const QFileInfo file(path);
    // A file that is missing, or a path other than the stamped one, is not treated as changed
    // elsewhere. A new document's empty stamp, or a stamp of "/data/a.rtf" checked against
    // "/data/b.rtf", gives false.
    if (!file.exists() || file.absoluteFilePath() != diskStamp_.path)
        return false;
    // Either a different modification time or a different size counts as a change.
    return file.lastModified() != diskStamp_.modified || file.size() != diskStamp_.size;
}

void TformChild::ResetChangeState() {
    Modified = false;
    changedBesideText_ = false;
    wpLetter->setModified(false);
    pnlWords->setText(QStringLiteral(" Words: ") + QString::number(wpLetter->wordCount()));
    pnlModified->setText(QStringLiteral(" "));
    pnlSpell->setText(QStringLiteral(" "));
}

QString TformChild::SaveTarget() const {
    // An untitled, sample or autosave document has no place to be saved back to, so the empty
    // result sends Save to Save As.
    if (windowTitle() == UntitledCaption || FileName == UntitledName || Author == SampleAuthor ||
        isAutosaveCopy(FileName))
        return QString();
    // A path the document was opened by takes precedence over the category folder.
    if (!FullPath.isEmpty())
        return FullPath;
    // A category that cannot be written also forces Save As.
    if (!category::IsWritable(Category))
        return QString();
    return sys::joinPath(CategoryFolder(DataPath, Category), FileName);
}

bool TformChild::CheckHasText() {
    if (!wpLetter->document().isEmpty())
        return true;
    wid::messageDlg(QStringLiteral("Text must be entered in order to save."),
                    wid::MsgType::Information, QMessageBox::Ok, this);
    return false;
}

void TformChild::WriteTo(const QString& path) {
    // If saveRtf throws, the flags below stay as they were, so the document still counts as
    // modified.
    wid::BusyCursor busy;
    wpLetter->saveRtf(path);
    // The stamp is retaken after the write so that this window's own save does not trigger the
    // warning next time.
    TakeDiskStamp(path);
    Modified = false;
    changedBesideText_ = false;
    wpLetter->setModified(false);
    pnlModified->setText(QStringLiteral(" "));
}

bool TformChild::FileSaveItemClick() {
    const QString target = SaveTarget();
    if (target.isEmpty())
        return FileSaveAsItemClick();
    try {
        // Failures from creating the folders or from writing are shown to the user, and the method
        // returns false.
        CreateCategoryFolders(DataPath);
        if (!CheckHasText())
            return false;
        // Answering No does not abort; it offers Save As, and its result becomes the result here.
        if (ChangedElsewhere(target) &&
            wid::messageDlg(QStringLiteral("The file ") + QFileInfo(target).fileName() +
                                QStringLiteral(" was changed in another window or on another "
                                               "workstation since it was opened here.\rDo "
                                               "you want to overwrite it?"),
                            wid::MsgType::Warning, QMessageBox::Yes | QMessageBox::No,
                            this) != QMessageBox::Yes)
            return FileSaveAsItemClick();
        // The document variables are refreshed only just before the write.
        UpdateDocumentVariables();
        WriteTo(target);
        return true;
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return false;
    }
}

bool TformChild::FileSaveAsItemClick() {
    try {
        CreateCategoryFolders(DataPath);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return false;
    }
    if (!CheckHasText())
        return false;
    // Save As changes these fields step by step; restore puts them back on every path that ends
    // without writing.
    const Identity before{Title, Subject, Author, Category, FileName, FullPath, windowTitle()};
    const auto restore = [&] {
        Title = before.title;
        Subject = before.subject;
        Author = before.author;
        Category = before.category;
        FileName = before.fileName;
        FullPath = before.fullPath;
        setWindowTitle(before.caption);
    };
    // baseName drops everything from the first dot: "letter.v2.rtf" is offered as "letter". An
    // untitled document is offered a blank name.
    const QString offered = FileName == UntitledName ? QString() : QFileInfo(FileName).baseName();
    QString chosenCategory = Category;
    QString chosenName = offered;
    // Declining to overwrite reopens the dialog with the category and name chosen last time.
    for (;;) {
        QString target;
        {
            // The dialog lives only within this block, so it is gone before any message or
            // information dialog opens.
            TFormSaveAs dialog(this);
            dialog.SetDataPath(DataPath);
            dialog.PrepareFolders();
            dialog.SelectCategory(chosenCategory);
            dialog.SetFileNameText(chosenName);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            chosenCategory = dialog.ChosenCategory();
            chosenName = dialog.FileNameText();
            target = dialog.TargetPath();
        }
        // Nothing has been changed yet, so there is nothing to restore.
        if (target.isEmpty())
            return false;
        // An existing file of another letter case keeps its own name.
        const QString newName = QFileInfo(target).fileName();
        const bool exists = QFileInfo::exists(target);
        if (exists &&
            wid::messageDlg(QStringLiteral("The File ") + newName +
                                QStringLiteral(" already exists.\rDo you want to overwrite it?"),
                            wid::MsgType::Information, QMessageBox::Yes | QMessageBox::No,
                            this) != QMessageBox::Yes)
            continue;
        // A sample's copy is an ordinary document of the default author.
        if (Author == SampleAuthor)
            Author = DefaultAuthor;
        setWindowTitle(Title);
        FileName = newName;
        // An existing file keeps its information without asking. A new one must pass Document
        // Information, which is asked again while the title is empty or "Untitled" in any case.
        bool informed = exists || DocumentInformation(true);
        while (informed &&
               (Title.isEmpty() || Title.compare(UntitledName, Qt::CaseInsensitive) == 0))
            informed = DocumentInformation(true);
        // The author, caption and file name set above are undone.
        if (!informed) {
            restore();
            return false;
        }
        try {
            // Category is set only now. Clearing FullPath makes later Saves rebuild the path from
            // category and file name.
            Category = chosenCategory;
            FullPath.clear();
            UpdateDocumentVariables();
            WriteTo(target);
            return true;
        } catch (const std::exception& error) {
            // A failed write returns the window to its identity before Save As, including the
            // author.
            restore();
            wid::showError(sys::messageOf(error), this);
            return false;
        }
    }
}

bool TformChild::DocumentInformation(bool cancelDisabled) {
    TformDocumentInfo dialog(AuthorListPath, this);
    dialog.Prepare(Title, Author, Subject, Date, FileName, cancelDisabled);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Accepting a sample leaves author, title and subject untouched and marks nothing changed.
    if (dialog.IsSample())
        return true;
    Author = dialog.AuthorText();
    Title = dialog.TitleText();
    Subject = dialog.SubjectText();
    // Edited information counts as a change beside the text.
    wpLetterChange();
    return true;
}

void TformChild::EditUndoItemClick() {
    wpLetter->undo();
}

void TformChild::EditCutItemClick() {
    wpLetter->cut();
}

void TformChild::EditCopyItemClick() {
    wpLetter->copy();
}

void TformChild::EditPasteItemClick() {
    wpLetter->paste();
}

void TformChild::SelectAll1Click() {
    wpLetter->selectAll();
}

void TformChild::SelectNone() {
    // The cursor is set back so that the editor takes over the cleared selection.
    QTextCursor cursor = wpLetter->textCursor();
    cursor.clearSelection();
    wpLetter->setTextCursor(cursor);
}

void TformChild::FindNext() {
    wpLetter->findNext();
}

void TformChild::PageBreak1Click() {
    wpLetter->insertPageBreak();
}

void TformChild::InsertDate1Click() {
    wpLetter->insertText(sys::longDateText(sys::today()));
}

void TformChild::InsertTime1Click() {
    wpLetter->insertText(sys::shortDateText(sys::today()));
}

void TformChild::InsertTime2Click() {
    wpLetter->insertText(sys::longTimeText(sys::now().time()));
}

void TformChild::SetLineHeight(int percent) {
    // The busy cursor is shown for as long as the whole change takes.
    wid::BusyCursor busy;
    wpLetter->setLineHeight(percent);
}

void TformChild::ShowStatusBar1Click() {
    // isVisibleTo is used instead of isVisible so the toggle works even while the window itself is
    // hidden.
    pnlStatus->setVisible(!pnlStatus->isVisibleTo(this));
}

bool TformChild::StatusBarShown() const {
    return pnlStatus->isVisibleTo(this);
}

void TformChild::ShowRuler1Click() {
    // The layout moves the editor down by the ruler's height and back.
    WPRuler->setVisible(!WPRuler->isVisibleTo(this));
}

bool TformChild::RulerShown() const {
    return WPRuler->isVisibleTo(this);
}

void TformChild::ShowFind(bool replace) {
    // Only one find dialog at a time. The earlier one closes and deletes itself, and the QPointer
    // then reads null.
    if (find_)
        find_->close();
    find_ = new rich::FindDialog(*wpLetter, replace, this);
    find_->setAttribute(Qt::WA_DeleteOnClose);
    find_->show();
    // A window that is not modal is not made active by showing it: the keys would go on
    // into the letter.
    find_->raise();
    find_->activateWindow();
}

void TformChild::Find1Click() {
    ShowFind(false);
}

void TformChild::Replace1Click() {
    ShowFind(true);
}

namespace {

// The dialog runs modally, and its result is not used here.
template <typename Dialog> void RunEditorDialog(rich::Editor& editor, QWidget* parent) {
    Dialog dialog(editor, parent);
    dialog.exec();
}

} // namespace

void TformChild::Font1Click() {
    RunEditorDialog<rich::FontDialog>(*wpLetter, this);
}

void TformChild::Paragraph1Click() {
    RunEditorDialog<rich::ParagraphDialog>(*wpLetter, this);
}

void TformChild::ParagraphBorder1Click() {
    RunEditorDialog<rich::BorderDialog>(*wpLetter, this);
}

void TformChild::PageLayout1Click() {
    RunEditorDialog<rich::PageDialog>(*wpLetter, this);
}

void TformChild::mnSymbolClick() {
    RunEditorDialog<rich::SymbolDialog>(*wpLetter, this);
}

namespace {

// Reading the dictionaries takes a while: they are read on a worker from the program's start
// and never freed (the program's end frees them faster than the checker would).
rich::SpellChecker* loadedChecker = nullptr; // held here to the end

// The function-local static is built once even when threads race. The first call starts the load;
// every caller shares the same future and so the same checker.
const std::shared_future<rich::SpellChecker*>& spellLoad() {
    static const std::shared_future<rich::SpellChecker*> load =
        std::async(std::launch::async, [] {
            return loadedChecker = new rich::SpellChecker();
        }).share();
    return load;
}

} // namespace

void TformChild::PreloadSpellChecker() {
    (void)spellLoad();
}

rich::SpellChecker& TformChild::SpellChecker() {
    // get blocks until the dictionaries are read. The constructor calls this, so a window opened
    // before loading ends waits for it.
    return *spellLoad().get();
}

void TformChild::CheckSpelling1Click() {
    rich::SpellChecker& checker = SpellChecker();
    if (!checker.isValid()) {
        wid::messageDlg(QStringLiteral("No spelling dictionary is installed."),
                        wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    rich::SpellDialog dialog(*wpLetter, checker, this);
    // A dialog that is already complete when constructed is never shown; the panel changes only
    // when the check has finished.
    if (!dialog.isComplete())
        dialog.exec();
    if (dialog.isComplete())
        pnlSpell->setText(QStringLiteral(" Spell Check Complete"));
}

void TformChild::InsertMergeField(const QString& category, const QString& field) {
    // The field is named category, dot, field: "Patient" and "Name" give "Patient.Name". A space
    // follows it.
    wpLetter->insertMergeField(category + u'.' + field);
    wpLetter->insertText(QStringLiteral(" "));
    // Pending events are handled before the focus moves, so the insertion has settled.
    QCoreApplication::processEvents();
    // The focus leaves for the window around and comes back, as after the field dialog.
    if (window() != this)
        window()->setFocus();
    wpLetter->setFocus();
    wpLetterChange();
}

void TformChild::wpLetterChange() {
    // A change beside the text (title, subject, the ruler) is not one that undo takes back.
    changedBesideText_ = true;
    MarkChanged();
}

void TformChild::MarkChanged() {
    // Sets the modified flag and refreshes the modified, word and spelling panels together.
    Modified = true;
    pnlModified->setText(QStringLiteral(" Modified"));
    pnlWords->setText(QStringLiteral(" Words: ") + QString::number(wpLetter->wordCount()));
    pnlSpell->setText(QStringLiteral(" Check Spelling"));
}

void TformChild::wpLetterChangeCursorPos() {
    const rich::CaretPlace place = wpLetter->caretPlace();
    // The caret place counts from zero and the panels from one. A negative page is shown as page
    // 1.
    CaretColumn = place.column + 1;
    pnlCol->setText(QStringLiteral(" Col: ") + QString::number(CaretColumn));
    pnlPage->setText(QStringLiteral(" Page: ") + QString::number(std::max(place.page, 0) + 1));
    pnlLine->setText(QStringLiteral(" Line: ") + QString::number(place.line + 1));
}

void TformChild::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    wpLetter->setFocus();
    // The caret stands somewhere from the start: the panels say where, not just their names.
    wpLetterChangeCursorPos();
}

bool TformChild::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, never consumed; the base filter still decides.
    if (watched == wpLetter && event->type() == QEvent::FocusIn)
        emit editorFocused();
    return QWidget::eventFilter(watched, event);
}

void TformChild::closeEvent(QCloseEvent* event) {
    // An unchanged document closes without a question.
    if (Modified) {
        const auto answer = wid::messageDlg(
            QStringLiteral("The file ") + Title + QStringLiteral(" has not been saved.  Save now?"),
            wid::MsgType::Confirmation, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            this);
        // The window goes only when its text is safe: saved, or given up on purpose.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !FileSaveItemClick())) {
            event->ignore();
            return;
        }
    }
    // closing is emitted before the close is accepted, while the window still exists.
    emit closing();
    event->accept();
}
