/*
 * Google Test cases that drive the editor's main window and its document child windows through
 * DocumentWindowFixture, as a user would with clicks, keys and dialog answers. readAll and
 * writeDocument prepare and inspect document files on disk without going through a window. A
 * DialogAnswerer queues handlers that run, in order, on each modal dialog as it comes up. The
 * fixture's answer field sets the reply to every message box, and its messages list records each
 * message shown, so tests clear it before the step they check. The cases cover category folders,
 * Save and Save As, the Open dialog, close questions, files changed elsewhere, samples, Document
 * Information, menus, formatting, importing, backup and spelling.
 */
#include "editor/documents/document_header.h"
#include "editor/documents/form_open_f.h"
#include "editor/documents/form_save_as.h"
#include "editor/main/program_options.h"
#include "library/controls/cp_vedit.h"
#include "library/controls/tab_list_box.h"
#include "platform/richtext/color_table.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/spell_checker.h"
#include "platform/richtext/text_properties.h"
#include "platform/system/clock.h"
#include "platform/widgets/whole_caption.h"
#include "tests/editor/documents/document_window_fixture.h"
#include "tests/support/mnemonics.h"
#include "tests/support/tab_list_checks.h"
#include "tests/support/typing.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

namespace {

// Reads the whole file as Latin-1, one character per byte, so ASCII RTF text can be searched with
// contains. A file that cannot be opened, such as a missing one or a folder, reads as an empty
// string, so a contains check on it fails instead of throwing.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// A document file as another copy of the editor would have saved it.
void writeDocument(const QString& path, const QString& title, const QString& subject,
                   const QString& author, const QString& body) {
    // Builds the document in memory and writes it with the same RTF writer the editor uses, so the
    // file carries the header variables that ReadDocumentHeader and the file lists read back.
    rich::Document document;
    QTextCursor cursor(document.textDocument());
    cursor.insertText(body);
    document.variables().set("title", title);
    document.variables().set("subject", subject);
    // The comment variable carries a fixed date and then the author; the Save As list later shows
    // these two as its author and date columns, as in "Recall\tDr B\t3/7/2024\tRecall.skd".
    document.variables().set("comment", "[[[3/7/2024 " + author);
    // A saved document carries the totalpages property too, as the Save test checks in the written
    // RTF.
    document.variables().set("totalpages", "1");
    rich::RtfWriter::save(document, path);
}

// Checks where each category keeps its folder under the data path and which folder names map back
// to a category.
TEST(DocumentCategories, FoldersAndNames) {
    QTemporaryDir data;
    // A folder that exists in another letter case is used, not made again.
    QDir().mkpath(data.filePath("skwdata/LETTER"));
    // The existing skwdata and LETTER are reused, and only the missing categories are created
    // beside them; no SkwData or Letter is added.
    CreateCategoryFolders(data.path());
    QStringList made = QDir(data.filePath("skwdata")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    made.sort();
    EXPECT_EQ(made, (QStringList{"Document", "LETTER", "Narrativ", "Notes", "Template"}));
    EXPECT_FALSE(QFileInfo::exists(data.filePath("SkwData")));
    EXPECT_EQ(CategoryFolder(data.path(), category::Letter), data.filePath("skwdata/LETTER"));
    EXPECT_EQ(CategoryFolder(data.path(), category::Note), data.filePath("skwdata/Notes"));
    // The Sample category has no folder under the data path, so the lookup gives an empty string.
    EXPECT_EQ(CategoryFolder(data.path(), category::Sample), QString());

    // In an empty data path the folders get their default spelling, SkwData with Letter and the
    // others.
    QTemporaryDir fresh;
    CreateCategoryFolders(fresh.path());
    for (const char* folder : {"Document", "Letter", "Narrativ", "Notes", "Template"})
        EXPECT_TRUE(QFileInfo(fresh.filePath(QString("SkwData/") + folder)).isDir()) << folder;

    // Folder names match case-insensitively, but only the exact folder spelling: "NARRATIV" gives
    // Narrative, while "Narrative" and "Letters" give an empty category.
    const QList<QPair<QString, QString>> names{{"notes", "Note"},    {"NARRATIV", "Narrative"},
                                               {"Letter", "Letter"}, {"SkSample", "Sample"},
                                               {"Narrative", ""},    {"Letters", ""}};
    for (const auto& [folder, expected] : names)
        EXPECT_EQ(category::OfFolderName(folder), expected) << folder.toStdString();
}

using DocumentWindow = DocumentWindowFixture;

// A new document takes the window's default font, has untitled names and an empty status bar, and
// the document commands appear only while a document is open.
TEST_F(DocumentWindow, NewDocumentTypingAndPanels) {
    // Without a document the Save entry stays disabled.
    EXPECT_FALSE(entry(*window, "SaveDocument1")->isEnabled());
    window->DefaultFontName = "Arial";
    window->DefaultFontSize = 14;
    // The colour is kept as a palette index in text form; typed text is checked against
    // rich::paletteColor(9).
    window->DefaultFontColor = "9";
    TformChild* child = newDocument();
    ASSERT_NE(child, nullptr);
    // The caption shows the title in capitals, while Title and FileName keep "Untitled".
    EXPECT_EQ(child->windowTitle(), "UNTITLED");
    EXPECT_EQ(child->Title, "Untitled");
    EXPECT_EQ(child->FileName, "Untitled");
    EXPECT_EQ(child->Subject, "Unknown");
    EXPECT_EQ(child->Author, "Dr Ann Lee");
    EXPECT_FALSE(child->Modified);
    EXPECT_EQ(panel(child, "pnlWords"), " Words: 0");
    EXPECT_EQ(panel(child, "pnlModified"), " ");
    EXPECT_TRUE(entry(*window, "SaveDocument1")->isEnabled());
    EXPECT_TRUE(window->mnEdit->menuAction()->isVisible());

    // Twelve characters leave the caret after the last one, so the one-based column panel reads
    // 13; the blank splits them into two words.
    QTest::keyClicks(child->wpLetter, "Dear patient");
    EXPECT_TRUE(child->Modified);
    EXPECT_EQ(panel(child, "pnlModified"), " Modified");
    EXPECT_EQ(panel(child, "pnlWords"), " Words: 2");
    EXPECT_EQ(panel(child, "pnlCol"), " Col: 13");
    EXPECT_EQ(panel(child, "pnlPage"), " Page: 1");
    EXPECT_EQ(panel(child, "pnlLine"), " Line: 1");
    const QTextCharFormat typed = child->wpLetter->textCursor().charFormat();
    EXPECT_EQ(typed.fontFamilies().toStringList().value(0), "Arial");
    EXPECT_EQ(typed.fontPointSize(), 14);
    EXPECT_EQ(typed.foreground().color(), rich::paletteColor(9));

    // No: closes without saving; the last window takes the document commands with it.
    answer = QMessageBox::No;
    closeActive();
    EXPECT_EQ(documentCount(), 0);
    // The question quotes the FileName, which is still "Untitled".
    EXPECT_EQ(messages.back().text, "The file Untitled has not been saved.  Save now?");
    EXPECT_FALSE(entry(*window, "SaveDocument1")->isEnabled());
    EXPECT_FALSE(entry(*window, "PrintDocument1")->isEnabled());
    EXPECT_FALSE(window->mnEdit->menuAction()->isVisible());
}

// Walks a new document through Save, which needs Save As and Document Information the first time,
// then saves in place, and reopens it through the Open dialog.
TEST_F(DocumentWindow, SaveOfANewDocumentGoesToSaveAsThenWritesInPlaceAndOpensAgain) {
    // The clock is fixed so the header date written by the save is known in advance, "3/7/2024".
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(9, 30)));
    TformChild* child = newDocument("Hello there");
    // Handlers run in the order queued, one for each modal dialog; unexpected counts dialogs that
    // found no handler and allUsed shows whether every handler ran.
    DialogAnswerer dialogs;
    dialogs.then(saveAs("Lee_Letter", "Document"));
    dialogs.then([](QDialog& dialog) {
        // The first OK with the title "Untitled" is refused and its message recorded, so the same
        // dialog is still open for the second answer.
        information("Untitled", "Results")(dialog); // refused: the title must change
        EXPECT_TRUE(dialog.isVisible());
        information("Results for Ann", "Results")(dialog);
    });
    // The document has never been saved, so Save goes to Save As first and then to Document
    // Information.
    window->sbtnSaveClick();
    EXPECT_EQ(dialogs.unexpected(), 0);
    EXPECT_TRUE(dialogs.allUsed());
    // The typed name gets the .skd extension and lands in the chosen category's data folder.
    const QString path = dataFolder(category::Document) + "/Lee_Letter.skd";
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(messages.back().text, "You must specify a title, other than \"Untitled\".");
    EXPECT_EQ(child->Category, "Document");
    EXPECT_EQ(child->FileName, "Lee_Letter.skd");
    // The caption now shows the title entered in Document Information, not the file name.
    EXPECT_EQ(child->windowTitle(), "Results for Ann");
    EXPECT_FALSE(child->Modified);
    EXPECT_EQ(panel(child, "pnlModified"), " ");
    DocumentHeader header = ReadDocumentHeader(path);
    EXPECT_EQ(header.title, "Results for Ann");
    EXPECT_EQ(header.subject, "Results");
    EXPECT_EQ(header.author, "Dr Ann Lee");
    EXPECT_EQ(header.date, "3/7/2024");
    EXPECT_TRUE(readAll(path).contains("{\\propname totalpages}"));

    // The second Save asks nothing.
    QTest::keyClicks(child->wpLetter, " again");
    window->sbtnSaveClick();
    EXPECT_EQ(dialogs.answered(), 2);
    EXPECT_FALSE(child->Modified);
    closeActive();
    ASSERT_EQ(documentCount(), 0);

    // Open lists it with its header and opens it in a new window.
    writeDocument(dataFolder(category::Document) + "/Aaa.skd", "", "", "", "no header");
    QStringList rows;
    dialogs.then([&](QDialog& dialog) {
        auto& open = static_cast<TformOpenF&>(dialog);
        // Open stays disabled until a row is selected.
        EXPECT_FALSE(open.btnOpen->isEnabled());
        // As the rows below show, folder index 1 lists the Document folder.
        open.SetFolderIndex(1);
        for (int i = 0; i < open.lbFiles->count(); ++i)
            rows << open.lbFiles->item(i)->text();
        // Row 1 is Lee_Letter.skd, since the empty-titled Aaa.skd comes first.
        open.lbFiles->setCurrentRow(1);
        EXPECT_TRUE(open.btnOpen->isEnabled());
        clickButton(dialog, "btnOpen");
    });
    window->sbtnOpenClick();
    // Open dialog rows hold title, subject, author and file name, separated by tabs.
    EXPECT_EQ(rows, (QStringList{"\t\t\tAaa.skd",
                                 "Results for Ann\tResults\tDr Ann Lee\tLee_Letter.skd"}));
    TformChild* opened = window->ActiveChild();
    ASSERT_NE(opened, nullptr);
    // " again" was typed after the caret at the end of "Hello there", so the reopened text joins
    // both.
    EXPECT_EQ(text(opened), "Hello there again");
    EXPECT_EQ(opened->Title, "Results for Ann");
    EXPECT_EQ(opened->windowTitle(), "Results for Ann");
    EXPECT_EQ(opened->Category, "Document");
    EXPECT_FALSE(opened->Modified);
    EXPECT_EQ(panel(opened, "pnlWords"), " Words: 3");
}

// Saves one document under the same name into every writable category, then checks the overwrite
// question and the file-name rule.
TEST_F(DocumentWindow, SaveAsIntoEachCategoryAndTheOverwriteQuestion) {
    TformChild* child = newDocument("Text");
    child->Title = "A title";
    DialogAnswerer dialogs;
    // No file of that name exists yet in any folder, so each Save As asks no overwrite question
    // and is followed by Document Information.
    for (const QString& category : category::Writable()) {
        dialogs.then(saveAs("Same_Name", category));
        dialogs.then(information("A title", "Subject"));
        ASSERT_TRUE(child->FileSaveAsItemClick()) << category.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dataFolder(category) + "/Same_Name.skd"));
        EXPECT_EQ(child->Category, category);
    }
    EXPECT_EQ(dialogs.unexpected(), 0);

    // No shows the dialog again; Yes overwrites without Document Information.
    const QString path = dataFolder(category::Template) + "/Same_Name.skd";
    QTest::keyClicks(child->wpLetter, " more");
    // With No, the Save As dialog comes back instead of writing; its Cancel makes
    // FileSaveAsItemClick return false.
    answer = QMessageBox::No;
    dialogs.then(saveAs("Same_Name", "Template"));
    dialogs.then([](QDialog& dialog) { clickButton(dialog, "CancelBtn"); });
    EXPECT_FALSE(child->FileSaveAsItemClick());
    // The question uses "\r" to break its line.
    EXPECT_EQ(messages.back().text,
              "The File Same_Name.skd already exists.\rDo you want to overwrite it?");
    EXPECT_EQ(text(child), "Text more") << "a cancelled Save As keeps the text";
    EXPECT_FALSE(readAll(path).contains("more"));
    // With Yes, the existing file is overwritten and no Document Information follows, so only the
    // Save As handler is queued.
    answer = QMessageBox::Yes;
    dialogs.then(saveAs("Same_Name", "Template"));
    EXPECT_TRUE(child->FileSaveAsItemClick());
    EXPECT_TRUE(readAll(path).contains("Text more"));
    EXPECT_EQ(dialogs.unexpected(), 0);

    // Names outside letters, digits and "_" never leave the folder.
    EXPECT_FALSE(TFormSaveAs::IsValidFileName("../evil"));
    EXPECT_FALSE(TFormSaveAs::IsValidFileName("a b"));
    EXPECT_FALSE(TFormSaveAs::IsValidFileName(""));
    EXPECT_TRUE(TFormSaveAs::IsValidFileName("Lee_2024"));
    dialogs.then([](QDialog& dialog) {
        auto& save = static_cast<TFormSaveAs&>(dialog);
        // SetFileNameText puts the text in without going through typing, so the check on accept is
        // what refuses it.
        save.SetFileNameText("..\\x"); // as a paste would bring it
        save.accept();
        EXPECT_TRUE(dialog.isVisible()) << "refused";
        // A refused name leaves no target path.
        EXPECT_EQ(save.TargetPath(), QString());
        clickButton(dialog, "CancelBtn");
    });
    EXPECT_FALSE(child->FileSaveAsItemClick());
}

// Typing an existing name in another letter case overwrites that file and takes over its spelling.
TEST_F(DocumentWindow, SaveAsOverANameInAnotherCaseTakesThatFilesName) {
    CreateCategoryFolders(window->DataPath);
    writeDocument(dataFolder(category::Letter) + "/Recall.skd", "Recall", "Visit", "Dr B", "x");
    TformChild* child = newDocument("New words");
    child->Title = "A title";
    // Yes answers the overwrite question, so no Document Information dialog follows.
    answer = QMessageBox::Yes;
    DialogAnswerer dialogs;
    dialogs.then(saveAs("RECALL", "Letter"));
    ASSERT_TRUE(child->FileSaveAsItemClick());
    // The question names the file as it is on disk, Recall.skd, not as typed.
    EXPECT_EQ(messages.back().text,
              "The File Recall.skd already exists.\rDo you want to overwrite it?");
    // FileName keeps the file's own spelling, so later saves write to that same file.
    EXPECT_EQ(child->FileName, "Recall.skd");
    // The next Save writes the same file: the folder keeps one document.
    QTest::keyClicks(child->wpLetter, " more");
    window->sbtnSaveClick();
    // Only one file is in the folder, so no RECALL.skd was created beside Recall.skd.
    EXPECT_EQ(QDir(dataFolder(category::Letter)).entryList(QDir::Files), QStringList{"Recall.skd"});
    EXPECT_TRUE(readAll(dataFolder(category::Letter) + "/Recall.skd").contains("New words more"));
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// An opened document starts scrolled to the top left and uses the application's icon.
TEST_F(DocumentWindow, AnOpenedDocumentShowsItsFirstPageFromTheTopWithTheProgramsIcon) {
    const QString path = dataFolder(category::Letter);
    QDir().mkpath(path);
    writeDocument(path + "/Long.skd", "Long", "S", "Dr B", "First words");
    TformChild* child = window->OpenDocumentFile(path + "/Long.skd");
    ASSERT_NE(child, nullptr);
    // Pending layout events run first, so the scroll bars hold their final values.
    QApplication::processEvents();
    EXPECT_EQ(child->wpLetter->verticalScrollBar()->value(), 0) << "the top margin shows";
    EXPECT_EQ(child->wpLetter->horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // An equal cache key means the child shows the same icon data as the application.
    EXPECT_EQ(child->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// Save As for a new document lists the files of the current category, and picking a row fills the
// name.
TEST_F(DocumentWindow, SaveAsListsTheCategoryAndARowFillsTheName) {
    CreateCategoryFolders(window->DataPath);
    writeDocument(dataFolder(category::Letter) + "/Recall.skd", "Recall", "Visit", "Dr B", "x");
    TformChild* child = newDocument("Body");
    (void)child;
    QStringList rows;
    QString name;
    DialogAnswerer dialogs;
    dialogs.then([&](QDialog& dialog) {
        auto& save = static_cast<TFormSaveAs&>(dialog);
        // Save stays disabled while the name is empty.
        EXPECT_FALSE(save.btnSave->isEnabled());
        rows << save.lbFiles->item(0)->text();
        save.lbFiles->setCurrentRow(0);
        // The row's file name fills the name field without its extension.
        name = save.FileNameText();
        EXPECT_TRUE(save.btnSave->isEnabled());
        // Switching to a category whose folder holds no document empties the list.
        save.cbFileType->setCurrentIndex(4);
        EXPECT_EQ(save.lbFiles->count(), 0);
        clickButton(dialog, "CancelBtn");
    });
    window->sbtnSaveAsClick();
    // Save As rows hold title, author, date and file name, a different column set from the Open
    // dialog.
    EXPECT_EQ(rows, QStringList{"Recall\tDr B\t3/7/2024\tRecall.skd"});
    EXPECT_EQ(name, "Recall");
    // A cancelled Save As leaves the document open.
    EXPECT_EQ(documentCount(), 1);
}

// A listed file whose name has blanks can be written over, though a typed name cannot have blanks.
TEST_F(DocumentWindow, SaveAsOverAListedDocumentWhoseNameHoldsBlanks) {
    // Documents that came from elsewhere may have any name.
    CreateCategoryFolders(window->DataPath);
    const QString templates = dataFolder(category::Template);
    writeDocument(templates + "/Appointment Reminder.skd", "Reminder", "Visit", "Dr B", "Old");
    TformChild* child = newDocument("New words");
    child->Title = "Reminder";
    answer = QMessageBox::Yes;
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        auto& save = static_cast<TFormSaveAs&>(dialog);
        save.cbFileType->setCurrentIndex(save.cbFileType->findText("Template"));
        ASSERT_EQ(save.lbFiles->count(), 1);
        // A real mouse click on the row's centre selects it as a user would.
        QTest::mouseClick(save.lbFiles->viewport(), Qt::LeftButton, {},
                          save.lbFiles->visualItemRect(save.lbFiles->item(0)).center());
        EXPECT_EQ(save.FileNameText(), "Appointment Reminder");
        // Through the name field and on: the name is not shown as an error.
        dialog.activateWindow();
        ASSERT_TRUE(waitUntilActive(&dialog));
        QTest::keyClick(save.lbFiles, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), save.edFilename);
        QTest::keyClick(save.edFilename, Qt::Key_Tab);
        EXPECT_NE(save.edFilename->palette().color(QPalette::Text), QColor(Qt::red));
        // If the dialog refuses, it is rejected here so FileSaveAsItemClick can still return.
        clickButton(dialog, "btnSave");
        if (dialog.isVisible()) {
            ADD_FAILURE() << "Save refused the listed document";
            dialog.reject();
        }
    });
    ASSERT_TRUE(child->FileSaveAsItemClick());
    // Only the overwrite question was shown, no error about the name.
    EXPECT_EQ(texts(), QStringList{"The File Appointment Reminder.skd already exists.\rDo you "
                                   "want to overwrite it?"});
    EXPECT_EQ(QDir(templates).entryList(QDir::Files), QStringList{"Appointment Reminder.skd"});
    EXPECT_TRUE(readAll(templates + "/Appointment Reminder.skd").contains("New words"));
    EXPECT_EQ(child->FileName, "Appointment Reminder.skd");

    // The same name in a folder without that file would be a new file: refused. A name edited
    // from it is a new name, and keeps to letters, digits and "_".
    messages.clear();
    dialogs.then([](QDialog& dialog) {
        auto& save = static_cast<TFormSaveAs&>(dialog);
        // The dialog proposes the document's current file name without its extension.
        EXPECT_EQ(save.FileNameText(), "Appointment Reminder");
        // In the Letter folder no file has that name, so it would be a new file with blanks and
        // Save is refused.
        save.cbFileType->setCurrentIndex(save.cbFileType->findText("Letter"));
        clickButton(dialog, "btnSave");
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(save.edFilename, Qt::LeftButton);
        QTest::keyClick(save.edFilename, Qt::Key_End);
        // Edited names keep to letters, digits and "_": the blank already in the name and the
        // typed one both drop, giving "AppointmentReminder2".
        QTest::keyClicks(save.edFilename, " 2");
        EXPECT_EQ(save.FileNameText(), "AppointmentReminder2");
        clickButton(dialog, "CancelBtn");
    });
    EXPECT_FALSE(child->FileSaveAsItemClick());
    EXPECT_EQ(texts(), QStringList{"A file name may hold only the letters A to Z, digits and "
                                   "\"_\"."});
    // Nothing was written in the Letter folder.
    EXPECT_EQ(QDir(dataFolder(category::Letter)).entryList(QDir::Files), QStringList());
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// The proposed name is selected when Save As opens, so typed keys replace it; the same holds after
// picking a row and returning to the field.
TEST_F(DocumentWindow, SaveAsProposesTheNameSelectedSoThatTypingReplacesIt) {
    CreateCategoryFolders(window->DataPath);
    writeDocument(dataFolder(category::Letter) + "/Recall.skd", "Recall", "Visit", "Dr B", "x");
    TformChild* child = window->OpenDocumentFile(dataFolder(category::Letter) + "/Recall.skd");
    ASSERT_NE(child, nullptr);
    QTest::keyClicks(child->wpLetter, "more ");
    // As a user types: into whatever has the keys when the dialog comes up.
    auto typeIntoFocus = [](QDialog& dialog, const QString& keys) {
        dialog.activateWindow();
        ASSERT_TRUE(waitUntilActive(&dialog));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), "edFilename");
        QTest::keyClicks(focus, keys);
    };
    DialogAnswerer dialogs;
    dialogs.then([&](QDialog& dialog) {
        // "samplecopy" replaces the proposed "Recall" entirely, since the whole name was selected.
        typeIntoFocus(dialog, "samplecopy");
        EXPECT_EQ(static_cast<TFormSaveAs&>(dialog).FileNameText(), "samplecopy");
        // A row's name, and the keys back in the name field by Shift+Tab, are typed over too.
        auto& save = static_cast<TFormSaveAs&>(dialog);
        QTest::mouseClick(save.lbFiles->viewport(), Qt::LeftButton, {},
                          save.lbFiles->visualItemRect(save.lbFiles->item(0)).center());
        EXPECT_EQ(save.FileNameText(), "Recall");
        // Shift+Tab twice goes back from the list to the name field, with the row's name selected
        // again.
        QTest::keyClick(save.lbFiles, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        typeIntoFocus(dialog, "second");
        EXPECT_EQ(save.FileNameText(), "second");
        // Return in the name field saves, as with the dialog's default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    // second.skd is a new file, so Document Information follows.
    dialogs.then(information("A copy", "Visit"));
    ASSERT_TRUE(child->FileSaveAsItemClick());
    EXPECT_EQ(child->FileName, "second.skd");
    EXPECT_TRUE(QFile::exists(dataFolder(category::Letter) + "/second.skd"));
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// Long header values must fit their columns in both file lists.
TEST_F(DocumentWindow, DocumentListsShowEveryColumnWhole) {
    CreateCategoryFolders(window->DataPath);
    const QString letters = dataFolder(category::Letter);
    writeDocument(letters + "/Sample_Patient_Letter_For_Northgate.skd",
                  "Appointment Reminder for the Spring", "Reminder of a visit that is due",
                  "Practice Administrator", "x");
    writeDocument(letters + "/a.skd", "A", "B", "C", "x");
    newDocument("Body");
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        auto& save = static_cast<TFormSaveAs&>(dialog);
        // Events are processed first so the list has its final column widths before cells are
        // measured.
        QApplication::processEvents();
        // Save As is checked over its four columns, and the test expects an empty result from
        // cutCells.
        EXPECT_EQ(cutCells(save.lbFiles, 4), "");
        clickButton(dialog, "CancelBtn");
    });
    window->sbtnSaveAsClick();
    dialogs.then([](QDialog& dialog) {
        auto& open = static_cast<TformOpenF&>(dialog);
        QApplication::processEvents();
        // The Open list is checked over three columns while file names are hidden, and over four
        // once they are shown.
        EXPECT_EQ(cutCells(open.lbFiles, 3), "") << "without the file names";
        QTest::mouseClick(open.cbShowFileNames, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(cutCells(open.lbFiles, 4), "") << "with the file names";
        clickButton(dialog, "CancelBtn");
    });
    window->sbtnOpenClick();
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// Closing a modified document keeps it unless its text ends up written, or the user lets it go.
TEST_F(DocumentWindow, CloseQueryKeepsTheWindowUnlessTheTextIsSafe) {
    // Cancel keeps the window.
    newDocument("Keep me");
    // Cancel on the close question keeps the window.
    answer = QMessageBox::Cancel;
    closeActive();
    EXPECT_EQ(documentCount(), 1);

    // Yes with a Save As that the user cancels keeps the window and the text.
    answer = QMessageBox::Yes;
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) { clickButton(dialog, "CancelBtn"); });
    closeActive();
    ASSERT_EQ(documentCount(), 1);
    EXPECT_EQ(text(window->ActiveChild()), "Keep me");
    // Without Modified the next close asks nothing and closes.
    window->ActiveChild()->Modified = false;
    closeActive();

    // Yes with a write that fails keeps it too; Yes that writes closes.
    const QString path = dataFolder(category::Letter);
    QDir().mkpath(path);
    writeDocument(path + "/Kept.skd", "Kept", "S", "Dr B", "Original");
    TformChild* child = window->OpenDocumentFile(path + "/Kept.skd");
    ASSERT_NE(child, nullptr);
    QTest::keyClicks(child->wpLetter, "Changed ");
    QFile::remove(path + "/Kept.skd");
    // A folder now has the file's name, so writing the file fails.
    QDir().mkpath(path + "/Kept.skd"); // the name is now a folder: the write fails
    messages.clear();
    closeActive();
    EXPECT_EQ(documentCount(), 1);
    // At least the close question and the error are shown, the last being the error.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back().type, wid::MsgType::Error);
    EXPECT_TRUE(child->Modified);
    // With the folder gone, the same Yes now writes the file and the window closes.
    QDir(path + "/Kept.skd").removeRecursively();
    closeActive();
    EXPECT_EQ(documentCount(), 0);
    // The typed text went in at the caret, which opens at the start, so it comes before the old
    // text.
    EXPECT_TRUE(readAll(path + "/Kept.skd").contains("Changed Original"));
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// A document opened by a path outside the data folder takes its category from its folder name and
// saves back to where it came from.
TEST_F(DocumentWindow, ADocumentOpenedByPathSavesBackThere) {
    const QString folder = root.filePath("elsewhere/notes");
    QDir().mkpath(folder);
    writeDocument(folder + "/Visit.skd", "Visit", "Follow up", "Dr B", "Seen today.");
    window->OpenDocumentArgument(folder + "/Visit.skd");
    TformChild* child = window->ActiveChild();
    ASSERT_NE(child, nullptr);
    // The folder is called "notes", which maps to the Note category case-insensitively.
    EXPECT_EQ(child->Category, "Note");
    EXPECT_EQ(child->Title, "Visit");
    QTest::keyClick(child->wpLetter, Qt::Key_End);
    QTest::keyClicks(child->wpLetter, " Well.");
    window->sbtnSaveClick();
    EXPECT_FALSE(child->Modified);
    EXPECT_TRUE(readAll(folder + "/Visit.skd").contains("Seen today. Well."));
    // No copy is written into the Note data folder.
    EXPECT_FALSE(QFileInfo::exists(dataFolder(category::Note) + "/Visit.skd"));
}

// Two workstations have the same letter open: the second Save does not silently wipe out
// what the first one saved in between.
TEST_F(DocumentWindow, SaveAsksBeforeOverwritingAFileAnotherWorkstationChanged) {
    const QString folder = dataFolder(category::Letter);
    QDir().mkpath(folder);
    const QString path = folder + "/Shared.skd";
    writeDocument(path, "Shared", "Visit", "Dr B", "Seen today.");
    window->OpenDocumentArgument(path);
    TformChild* child = window->ActiveChild();
    ASSERT_NE(child, nullptr);
    QTest::keyClick(child->wpLetter, Qt::Key_End);
    QTest::keyClicks(child->wpLetter, " Mine.");

    // The other workstation saves its own version, as a separate program.
    const QString theirs = root.filePath("theirs.skd");
    writeDocument(theirs, "Shared", "Visit", "Dr C", "Seen today. Theirs, a longer text.");
    // The copy is made by a separate program, so the file changes as it would from another
    // workstation.
    ASSERT_EQ(QProcess::execute("cp", {theirs, path}), 0);

    // The toolbar Save button is clicked, so the full click path is taken.
    auto* save = window->findChild<QToolButton*>("wpSbSave");
    ASSERT_NE(save, nullptr);
    // No: their text stays, and Save As offers another name for mine.
    answer = QMessageBox::No;
    DialogAnswerer answers;
    answers.then(saveAs("Mine", category::Letter));
    answers.then(information("Mine", "Visit"));
    QTest::mouseClick(save, Qt::LeftButton);
    // Exactly one message, the question about the changed file, comes up.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(
        "The file Shared.skd was changed in another window or on another workstation since it "
        "was opened here."));
    EXPECT_TRUE(readAll(path).contains("Theirs, a longer text."));
    EXPECT_TRUE(readAll(folder + "/Mine.skd").contains("Seen today. Mine."));
    EXPECT_EQ(answers.unexpected(), 0);

    // What this window wrote itself is no change of another workstation.
    messages.clear();
    QTest::keyClicks(child->wpLetter, " Again.");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(readAll(folder + "/Mine.skd").contains("Mine. Again."));

    // Yes overwrites.
    window->OpenDocumentArgument(path);
    child = window->ActiveChild();
    ASSERT_EQ(child->FileName, "Shared.skd");
    // The reopened document has the other text; "Top. " goes in at the start, where the caret
    // opens.
    QTest::keyClicks(child->wpLetter, "Top. ");
    writeDocument(theirs, "Shared", "Visit", "Dr C", "Changed once more.");
    ASSERT_EQ(QProcess::execute("cp", {theirs, path}), 0);
    // Yes writes this window's text over the file changed once more, after one question.
    answer = QMessageBox::Yes;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(readAll(path).contains("Top. Seen today. Theirs"));
}

// Sample documents are found in the program folder, open without a save target, and become
// ordinary documents after Save As.
TEST_F(DocumentWindow, SamplesOpenReadOnlyAndSaveAsMakesThemOrdinary) {
    QDir().mkpath(programFolder + "/SkSample");
    writeDocument(programFolder + "/SkSample/Welcome.skd", "Welcome", "Intro", "Sample", "Hi.");
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        auto& open = static_cast<TformOpenF&>(dialog);
        EXPECT_TRUE(open.SamplesPresent());
        // As the opened document's category shows, folder index 5 lists the samples.
        open.SetFolderIndex(5);
        open.lbFiles->setCurrentRow(0);
        clickButton(dialog, "btnOpen");
    });
    window->sbtnOpenClick();
    TformChild* child = window->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Category, "Sample");
    // A sample has no save target, so it is never written in place.
    EXPECT_EQ(child->SaveTarget(), QString());

    // Document Information of a sample shows the values and offers no Cancel.
    dialogs.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Document Information for - Sample - Welcome");
        EXPECT_FALSE(dialog.findChild<QPushButton*>("btnCancel")->isEnabled());
        EXPECT_EQ(dialog.findChild<QLabel*>("lblAuthorShown")->text(), "Sample");
        clickButton(dialog, "btnOK");
    });
    window->DocumentInformation1Click();

    // Save goes to Save As; the copy has the default author and saves in place after.
    dialogs.then(saveAs("My_Welcome", "Letter"));
    dialogs.then(information("My welcome", "Intro"));
    window->sbtnSaveClick();
    EXPECT_EQ(dialogs.unexpected(), 0);
    EXPECT_EQ(child->Author, "Dr Ann Lee");
    EXPECT_EQ(ReadDocumentHeader(dataFolder(category::Letter) + "/My_Welcome.skd").author,
              "Dr Ann Lee");
    EXPECT_NE(child->SaveTarget(), QString());
}

// Without samples the Open dialog has five folder buttons; backup copies open but are never saved
// over, and Delete asks and reports failure.
TEST_F(DocumentWindow, OpenDialogWithoutSamplesAutosaveCopiesAndDelete) {
    const QString letters = dataFolder(category::Letter);
    CreateCategoryFolders(window->DataPath);
    writeDocument(letters + "/One.skd", "One", "S", "A", "1");
    writeDocument(letters + "/One.fbk", "One", "S", "A", "copy");
    DialogAnswerer dialogs;
    dialogs.then([&](QDialog& dialog) {
        auto& open = static_cast<TformOpenF&>(dialog);
        EXPECT_FALSE(open.SamplesPresent());
        EXPECT_EQ(open.rgFolderItems->buttons().size(), 5);
        // Showing and hiding file names resizes the list but does not move the dialog.
        const QPoint where = open.pos();
        open.cbShowFileNames->setChecked(true);
        open.cbShowFileNames->setChecked(false);
        EXPECT_EQ(open.pos(), where);
        // Showing backup copies also shows file names, and the list then holds only the .fbk copy.
        open.cbShowBackupFiles->setChecked(true);
        EXPECT_TRUE(open.cbShowFileNames->isChecked());
        ASSERT_EQ(open.lbFiles->count(), 1);
        EXPECT_TRUE(open.lbFiles->item(0)->text().endsWith("One.fbk"));
        open.lbFiles->setCurrentRow(0);
        clickButton(dialog, "btnOpen");
    });
    window->sbtnOpenClick();
    TformChild* copy = window->ActiveChild();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName, "One.fbk");
    // The copy is not written over: Save offers the document's own name in Save As.
    QString offered;
    // Save of a backup copy goes to Save As and proposes the document's own name without the
    // backup extension.
    dialogs.then([&](QDialog& dialog) {
        offered = static_cast<TFormSaveAs&>(dialog).FileNameText();
        clickButton(dialog, "CancelBtn");
    });
    QTest::keyClicks(copy->wpLetter, "x");
    window->sbtnSaveClick();
    EXPECT_EQ(offered, "One");
    EXPECT_TRUE(readAll(letters + "/One.fbk").contains("copy"));
    // Clearing Modified lets the copy close without a question.
    copy->Modified = false;
    closeActive();

    // Delete: No keeps the file, Yes deletes it; the last one leaves Open disabled.
    dialogs.then([&](QDialog& dialog) {
        auto& open = static_cast<TformOpenF&>(dialog);
        open.lbFiles->setCurrentRow(0);
        answer = QMessageBox::No;
        // Delete asks first; No leaves the file and the row.
        QTest::keyClick(open.lbFiles, Qt::Key_Delete);
        EXPECT_EQ(open.lbFiles->count(), 1);
        // A delete that fails is reported, and the list stays as it was.
        const QString path = open.Folder() + "/One.skd";
        // The file is moved away so the delete fails, giving the question and then an error while
        // the row stays.
        QFile::rename(path, path + ".away");
        answer = QMessageBox::Yes;
        messages.clear();
        QTest::keyClick(open.lbFiles, Qt::Key_Delete);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].type, wid::MsgType::Error);
        EXPECT_EQ(open.lbFiles->count(), 1);
        // Back in place, the same Delete removes the file and the last row, which leaves nothing
        // to open.
        QFile::rename(path + ".away", path);
        QTest::keyClick(open.lbFiles, Qt::Key_Delete);
        EXPECT_EQ(open.lbFiles->count(), 0);
        EXPECT_FALSE(open.btnOpen->isEnabled());
        clickButton(dialog, "CancelBtn");
    });
    window->sbtnOpenClick();
    EXPECT_FALSE(QFileInfo::exists(letters + "/One.skd"));
    EXPECT_EQ(documentCount(), 0);
}

// Document Information refuses an untitled or empty title and an empty subject, and Cancel changes
// nothing.
TEST_F(DocumentWindow, DocumentInformationValidation) {
    TformChild* child = newDocument("x");
    struct Case {
        QString title, subject, message;
    };
    // "Untitled" is refused in any letter case; an empty title or subject gives the message about
    // all three fields.
    const QList<Case> refused{
        {"UNTITLED", "S", "You must specify a title, other than \"Untitled\"."},
        {"untitled", "S", "You must specify a title, other than \"Untitled\"."},
        {"Real", "", "You must specify a title, author, and subject."},
        {"", "S", "You must specify a title, author, and subject."}};
    DialogAnswerer dialogs;
    for (const Case& c : refused) {
        messages.clear();
        dialogs.then([&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("edTitle")->setText(c.title);
            dialog.findChild<QLineEdit*>("edSubject")->setText(c.subject);
            clickButton(dialog, "btnOK");
            EXPECT_TRUE(dialog.isVisible()) << c.title.toStdString();
            clickButton(dialog, "btnCancel");
        });
        window->DocumentInformation1Click();
        // Each refused OK shows one message while the dialog stays open.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
    }
    EXPECT_EQ(child->Title, "Untitled") << "Cancel changes nothing";
    // A document named but untitled shows its file name as the title.
    child->FileName = "Report7.skd";
    dialogs.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("edTitle")->text(), "Report7");
        clickButton(dialog, "btnOK");
    });
    window->DocumentInformation1Click();
    EXPECT_EQ(child->Title, "Report7");
    // OK also adds the author to the author list file.
    EXPECT_TRUE(ReadAuthorList(window->AuthorListPath()).contains("Dr Ann Lee"));
}

// The Document Information dialog is at least as wide as its caption, for an ordinary document and
// for a sample.
TEST_F(DocumentWindow, DocumentInformationShowsItsCaptionWhole) {
    // The caption names the document; a window narrower than it has it cut in the title bar.
    for (const QString& author : {QString("Dr Ann Lee"), QString("Sample")}) {
        TformChild* child = newDocument("x");
        child->Title = "Appointment Reminder for the Northgate Family Practice";
        child->Author = author;
        DialogAnswerer dialogs;
        dialogs.then([&](QDialog& dialog) {
            EXPECT_TRUE(dialog.windowTitle().endsWith(child->Title));
            EXPECT_GE(dialog.width(), wid::captionWidth(&dialog)) << author.toStdString();
            clickButton(dialog, "btnOK");
        });
        window->DocumentInformation1Click();
        EXPECT_EQ(dialogs.unexpected(), 0);
        child->Modified = false;
        closeActive();
    }
}

// Each menu the bar shows and enables opens with at least one visible entry, before a document is
// open and after.
TEST_F(DocumentWindow, NoMenuOpensEmpty) {
    // Every menu of the bar that can be opened shows entries, with a document and without.
    auto openEveryMenu = [this](const char* when) {
        QMenuBar* bar = window->menuBar();
        for (QAction* item : bar->actions()) {
            if (!item->isVisible() || !item->isEnabled())
                continue;
            // The menu is opened by clicking its place on the bar, so the bar's own popup handling
            // runs.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << when << " " << item->text().toStdString();
            int shown = 0;
            for (QAction* entry : menu->actions())
                shown += entry->isVisible() && !entry->isSeparator();
            EXPECT_GT(shown, 0) << when << " " << item->text().toStdString();
            // Escape, and then a close of any popup left over, makes sure the next click opens a
            // fresh menu.
            QTest::keyClick(menu, Qt::Key_Escape);
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
        }
    };
    openEveryMenu("without a document");
    // The Tools menu is enabled only while a document is open.
    EXPECT_FALSE(window->Tools1->menuAction()->isEnabled());
    newDocument("x");
    openEveryMenu("with a document");
    EXPECT_TRUE(window->Tools1->menuAction()->isEnabled());
    EXPECT_TRUE(entry(*window, "mniCheckSpelling")->isVisible());
    window->ActiveChild()->Modified = false;
    closeActive();
    EXPECT_FALSE(window->Tools1->menuAction()->isEnabled());
}

// Each dialog reachable from a command gives every Alt key to one control.
TEST_F(DocumentWindow, EveryDialogGivesEachAltKeyToOneThing) {
    // Two things of one window under one Alt key: the key only moves between them.
    newDocument("Teh patient");
    QStringList commands{
        "FileOpenItem",    "SaveAs1",     "DocumentInformation1", "Goto1",       "mniZoom",
        "Picture2",        "ImportFile2", "ProgramOp1",           "Find1",       "Replace1",
        "Font2",           "Paragraph2",  "ParagraphBorder2",     "PageLayout2", "Symbol1",
        "PreviewDocument1"};
    // Spelling is checked only when a dictionary is loaded, since no dialog comes up otherwise.
    if (TformChild::SpellChecker().isValid())
        commands << "mniCheckSpelling";
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        bool shown = false;
        QString caption;
        std::string clashes;
        // Modal dialogs run inside the command, the others come up after it.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Only the first dialog found is inspected, and reject closes it so trigger can
            // return.
            if (shown)
                return;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                if (dialog && dialog->isVisible()) {
                    shown = true;
                    caption = dialog->windowTitle();
                    clashes = mnemonicClashes(dialog);
                    dialog->reject();
                    return;
                }
            }
        });
        poll.start();
        entry(*window, command.toLatin1().constData())->trigger();
        // Up to 200 waits of 5 ms give a dialog about a second to come up.
        for (int i = 0; i < 200 && !shown; ++i)
            QTest::qWait(5);
        EXPECT_TRUE(shown) << "no dialog came up";
        EXPECT_EQ(clashes, "") << caption.toStdString();
    }
}

TEST_F(DocumentWindow, BoldItalicUnderlineKeysChangeOnlyTheirAttribute) {
    TformChild* child = newDocument("ab");
    rich::Editor* editor = child->wpLetter;
    QTextCursor c = editor->textCursor();
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    // Only "a" is selected, so only it becomes italic.
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier); // "a" italic
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    // A cursor's char format is that of the character before its position, so at(1) reads "a" and
    // at(2) reads "b".
    const auto at = [&](int position) {
        QTextCursor probe(editor->document().textDocument());
        probe.setPosition(position);
        return probe.charFormat();
    };
    EXPECT_EQ(at(1).fontWeight(), QFont::Bold);
    EXPECT_EQ(at(2).fontWeight(), QFont::Bold);
    EXPECT_TRUE(at(1).fontItalic()) << "the other attributes stay as they were";
    EXPECT_FALSE(at(2).fontItalic());
    // With all text bold, Ctrl+B turns bold off again.
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(at(2).fontWeight(), QFont::Bold);
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(at(1).fontUnderline());
    EXPECT_TRUE(at(1).fontItalic());
    EXPECT_EQ(text(child), "ab");
}

// Date, time and page break commands insert at the caret, and line spacing applies to the
// selection or to the caret's paragraph.
TEST_F(DocumentWindow, InsertCommandsAndLineSpacing) {
    // The clock is fixed so the inserted date and time are known: "March 7, 2024", "3/7/2024" and
    // the 12-hour "3:07:09 PM".
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(15, 7, 9)));
    TformChild* child = newDocument();
    window->LongDate1Click();
    QTest::keyClick(child->wpLetter, Qt::Key_Return);
    window->NumericDate1Click();
    QTest::keyClick(child->wpLetter, Qt::Key_Return);
    window->Time1Click();
    EXPECT_EQ(text(child), "March 7, 2024\n3/7/2024\n3:07:09 PM");
    EXPECT_TRUE(child->Modified);
    EXPECT_EQ(child->wpLetter->pageCount(), 1);
    window->PageBreak2Click();
    EXPECT_EQ(child->wpLetter->pageCount(), 2);
    EXPECT_EQ(panel(child, "pnlPage"), " Page: 2");

    child->wpLetter->selectAll();
    // With everything selected, double spacing sets each paragraph to 200.
    window->sbtnDblSpaceClick();
    for (QTextBlock b = child->wpLetter->document().textDocument()->begin(); b.isValid();
         b = b.next())
        EXPECT_EQ(rich::lineSpacing(b.blockFormat()).value, 200);
    QTextCursor caret = child->wpLetter->textCursor();
    caret.setPosition(0);
    child->wpLetter->setTextCursor(caret);
    // Without a selection, one-and-a-half spacing changes only the caret's paragraph, the first,
    // to 150; the last keeps 200.
    window->sbtnOneAndHalfSpaceClick();
    EXPECT_EQ(
        rich::lineSpacing(child->wpLetter->document().textDocument()->begin().blockFormat()).value,
        150);
    EXPECT_EQ(
        rich::lineSpacing(child->wpLetter->document().textDocument()->lastBlock().blockFormat())
            .value,
        200);

    // The field is shown with blanks turned to "_", its parts joined by "." and followed by a
    // space, while the stored name keeps the blanks.
    child->InsertMergeField("Insured #1", "Chart Number");
    EXPECT_TRUE(text(child).startsWith("[Insured_#1.Chart_Number] "));
    ASSERT_EQ(child->wpLetter->document().mergeFields().size(), 1);
    EXPECT_EQ(child->wpLetter->document().mergeFields()[0].name, "Insured #1.Chart Number");
}

// Commands do nothing without a document, are enabled with one, and the Window menu tiles and
// cascades the child windows.
TEST_F(DocumentWindow, CommandsFollowTheDocumentsAndTheWindowMenuArrangesThem) {
    // Without a document the Edit keys reach nothing.
    window->Undo1Click();
    window->FindNext1Click();
    window->sbtnSaveClick();
    EXPECT_EQ(documentCount(), 0);
    for (const char* name : {"SaveDocument1", "SaveAs1", "CloseDocument1", "Undo1", "PageBreak2"})
        EXPECT_FALSE(entry(*window, name)->isEnabled()) << name;

    newDocument("one");
    newDocument("two");
    for (const char* name :
         {"SaveDocument1", "SaveAs1", "CloseDocument1", "Undo1", "PageBreak2", "LongDate1",
          "SelectAll1", "mniShowStatusBar", "Find1", "Font2", "mniShowRuler", "mniCheckSpelling",
          "PageLayout2", "Goto1", "mniZoom", "Picture2", "PrintDocument1", "Template1"})
        EXPECT_TRUE(entry(*window, name)->isEnabled()) << name;

    // The window is resized so tiling has room for two windows side by side.
    window->resize(800, 600);
    window->Tile1Click();
    const QList<QMdiSubWindow*> windows = window->MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_FALSE(windows[0]->geometry().intersects(windows[1]->geometry()));
    window->Cascade1Click();
    EXPECT_NE(windows[0]->pos(), windows[1]->pos());
    EXPECT_TRUE(windows[0]->geometry().intersects(windows[1]->geometry()));

    // The status bar command follows the active document.
    TformChild* active = window->ActiveChild();
    // The status bar command toggles the active document's bar and sets the menu check to match.
    window->mniShowStatusBarClick();
    EXPECT_FALSE(active->StatusBarShown());
    EXPECT_FALSE(entry(*window, "mniShowStatusBar")->isChecked());
    window->mniShowStatusBarClick();
    EXPECT_TRUE(active->StatusBarShown());

    // The select-all button and Undo reach the active document.
    window->wpSbSelectAll->setChecked(true);
    window->wpSbSelectAllClick();
    EXPECT_TRUE(active->wpLetter->textCursor().hasSelection());
    window->wpSbSelectAll->setChecked(false);
    window->wpSbSelectAllClick();
    EXPECT_FALSE(active->wpLetter->textCursor().hasSelection());
    window->Undo1Click();
    EXPECT_NE(text(active), "two");
}

TEST_F(DocumentWindow, ImportByExtension) {
    QFile plain(root.filePath("note.TXT"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // Windows line ends become single newlines in the imported text.
    plain.write("Plain words\r\nsecond line");
    plain.close();
    window->ImportDocumentFile(plain.fileName());
    ASSERT_EQ(documentCount(), 1);
    EXPECT_EQ(text(window->ActiveChild()), "Plain words\nsecond line");
    EXPECT_EQ(window->ActiveChild()->FileName, "Untitled");

    writeDocument(root.filePath("kept.skd"), "Kept", "S", "A", "body");
    QFile::copy(root.filePath("kept.skd"), root.filePath("KEPT2.SKD"));
    messages.clear();
    // The test expects the copy with the upper-case ".SKD" extension to be refused with the
    // unknown-format message.
    window->ImportDocumentFile(root.filePath("KEPT2.SKD"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Unable to convert file. Unknown format");
    window->ImportDocumentFile(root.filePath("kept.skd"));
    EXPECT_EQ(documentCount(), 2);
    EXPECT_EQ(window->ActiveChild()->Title, "Kept");
}

// Backup and Restore start a program in the program folder with the data folder and an action;
// without it an error is shown.
TEST_F(DocumentWindow, BackupAndRestoreStartTheBackupProgram) {
    // Without the program the user is told.
    window->MakeBackup1Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
    // The data folders are made even when the program is missing.
    EXPECT_TRUE(QFileInfo(window->DataPath + "/SkwData/Letter").isDir());

    const QString log = root.filePath("arguments.txt");
    // A shell script stands in for the program and writes each argument it gets on its own line to
    // the log.
    placeFile("Vaultix",
              ("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + log + "'; done\n").toUtf8());
    QFile::setPermissions(programFolder + "/Vaultix",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    messages.clear();
    window->MakeBackup1Click();
    EXPECT_TRUE(messages.empty());
    // The program gets the data folder, ending in "/SkwData/", and then "backup".
    EXPECT_EQ(readAll(log), window->DataPath + "/SkwData/\nbackup\n");
    EXPECT_TRUE(entry(*window, "MakeBackup1")->isEnabled());

    // Restore warns before starting; Cancel leaves the log as it was.
    answer = QMessageBox::Cancel;
    window->RestoreBackup1Click();
    EXPECT_EQ(messages.back().text, "You are about to overwrite all the\rScrivora documents!");
    EXPECT_EQ(readAll(log), window->DataPath + "/SkwData/\nbackup\n") << "Cancel starts nothing";
    answer = QMessageBox::Ok;
    window->RestoreBackup1Click();
    // Ok starts the program again with "restore" as its action.
    EXPECT_TRUE(readAll(log).endsWith("/SkwData/\nrestore\n"));
    EXPECT_TRUE(window->isEnabled());
}

// Ruler toggling, the font and find dialogs, and spelling marks on a new document.
TEST_F(DocumentWindow, RulerDialogsAndSpelling) {
    TformChild* child = newDocument("Teh patient");
    // Hiding and showing the ruler twice leaves the editor where it was.
    QCoreApplication::processEvents();
    const QRect first = child->wpLetter->geometry();
    // The first toggle hides the ruler and clears the menu check; three more leave it shown, and
    // the editor returns to its old geometry.
    window->mniShowRulerClick();
    EXPECT_FALSE(child->RulerShown());
    EXPECT_FALSE(entry(*window, "mniShowRuler")->isChecked());
    window->mniShowRulerClick();
    window->mniShowRulerClick();
    window->mniShowRulerClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(child->RulerShown());
    EXPECT_EQ(child->wpLetter->geometry(), first);

    // The font dialog applies to the selection.
    child->wpLetter->selectAll();
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.metaObject()->className(), QByteArray("rich::FontDialog"));
        dialog.accept();
    });
    window->Font2Click();
    EXPECT_EQ(dialogs.answered(), 1);

    // Find shows without blocking.
    window->Find1Click();
    // Find opens as a non-modal dialog owned by the child window, so the call returns while it
    // shows.
    auto* find = child->findChild<QDialog*>();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    EXPECT_FALSE(find->isModal());
    find->close();

    // Without a spelling dictionary the rest of the test is skipped.
    if (!TformChild::SpellChecker().isValid())
        GTEST_SKIP() << "no hunspell dictionary";
    // Misspelt words are marked as they are typed, and marking changes nothing of the text.
    const QTextBlock block = child->wpLetter->document().textDocument()->begin();
    // "Teh" is marked with an extra layout format covering the first three characters.
    ASSERT_FALSE(block.layout()->formats().isEmpty());
    EXPECT_EQ(block.layout()->formats().first().start, 0);
    EXPECT_EQ(block.layout()->formats().first().length, 3);
    // After the change state is reset, a re-layout that marks words again must not set Modified.
    child->ResetChangeState();
    child->wpLetter->document().textDocument()->markContentsDirty(0, 11);
    EXPECT_FALSE(child->Modified);
    // The spelling dialog is told to ignore every word, so the check completes and the text is
    // left unchanged.
    dialogs.then([](QDialog& dialog) { QMetaObject::invokeMethod(&dialog, "ignoreAll"); });
    window->sbtnSpellCheckClick();
    EXPECT_EQ(panel(child, "pnlSpell"), " Spell Check Complete");
    EXPECT_EQ(text(child), "Teh patient");
}

} // namespace
