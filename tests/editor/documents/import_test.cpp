// File Import: the dialog's lists and the import of legacy documents into "Converted" windows.
#include "editor/documents/form_import.h"
#include "editor/login/login_session.h"
#include "tests/editor/documents/document_window_fixture.h"
#include "tests/editor/documents/legacy_file_builder.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using Import = DocumentWindowFixture;

// A failing ASSERT here returns only from this helper, so the calling test carries on with the
// fatal failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each file holds a single byte, since the dialog lists files by extension and not by content.
TEST_F(Import, DialogListsByTypeAndReturnsTheChosenPath) {
    QDir(root.path()).mkdir("sub");
    for (const char* name : {"a.rtf", "b.CWD", "c.cwb", "d.skd", "e.txt"})
        writeFile(root.filePath(name), "x");
    TformImport dialog;
    dialog.SetFolder(root.path());
    // The list is read again on every call because changing the file type refills FileList.
    auto names = [&dialog] {
        QStringList list;
        for (int i = 0; i < dialog.FileList->count(); ++i)
            list << dialog.FileList->item(i)->text();
        return list;
    };
    // The default type lists b.CWD and c.cwb along with the RTF file, so its extension match
    // ignores case, while d.skd and e.txt need their own types.
    EXPECT_EQ(names(), QStringList({"a.rtf", "b.CWD", "c.cwb"}));
    EXPECT_TRUE(dialog.DirectoryList->findItems("sub", Qt::MatchExactly).size() == 1);
    dialog.cbFileType->setCurrentIndex(dialog.cbFileType->findText("Scrivora 4.0 -  Windows"));
    EXPECT_EQ(names(), QStringList({"d.skd"}));
    dialog.cbFileType->setCurrentIndex(dialog.cbFileType->findText("Text Files"));
    EXPECT_EQ(names(), QStringList({"e.txt"}));
    // OK stays disabled until a file row is current.
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.FileList->setCurrentRow(0);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Result joins the open folder with the chosen name, so the full path comes back and not just
    // "e.txt".
    EXPECT_EQ(dialog.Result(), root.filePath("e.txt"));
}

// Clicks go to the viewport at the centre of the item's rectangle, which is how a real mouse
// reaches an item view; with twice, a single click comes before the double click, as it does from
// a real user.
void clickItem(QListWidget* list, const QString& text, bool twice = false) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    const QPoint at = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The keyboard walks the folders as the mouse does; Enter on a folder never takes the file
// chosen before.
TEST_F(Import, EnterOnAFolderOpensItAndKeepsTheDialogOpen) {
    QDir(root.path()).mkpath("sub");
    writeFile(root.filePath("top.rtf"), "x");
    writeFile(root.filePath("sub/inner.rtf"), "x");
    TformImport dialog;
    dialog.SetFolder(root.path());
    dialog.show();
    clickItem(dialog.FileList, "top.rtf");
    ASSERT_TRUE(dialog.btnOK->isEnabled());
    clickItem(dialog.DirectoryList, "sub");
    // Return here must open "sub" and not accept the dialog with the top.rtf chosen before.
    QTest::keyClick(dialog.DirectoryList, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(dialog.FileList->count(), 1);
    EXPECT_EQ(dialog.FileList->item(0)->text(), "inner.rtf");
    // Opening a folder drops the earlier file choice, so OK is disabled again.
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    // Enter on "..", then a double click on the folder, then Enter on the file.
    clickItem(dialog.DirectoryList, "..");
    // Keypad Enter is sent here and Return elsewhere, so both keys have to work on the folder
    // list.
    QTest::keyClick(dialog.DirectoryList, Qt::Key_Enter);
    EXPECT_EQ(dialog.FileList->item(0)->text(), "top.rtf");
    clickItem(dialog.DirectoryList, "sub", true);
    ASSERT_EQ(dialog.FileList->count(), 1);
    clickItem(dialog.FileList, "inner.rtf");
    QTest::keyClick(dialog.FileList, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result(), root.filePath("sub/inner.rtf"));
}

TEST_F(Import, LegacyDocumentBecomesAConvertedWindowAndLeavesNothingBehind) {
    const QString source = root.filePath("visit.cwd");
    // The title, date and author given here come back below as Title, Date and Author, with
    // Subject and the window title taken from the same title.
    writeFile(source,
              legacyBlock({{legacyText("Seen today"), true}}, true, "Visit", "3/4/99", "JDL"));
    // A file with the name a conversion beside the source would have had stays as it is.
    writeFile(root.filePath("visit.RTF"), "mine");
    // The folder's file list is taken before the import so the test can show that conversion
    // writes no temporary or converted file beside the source.
    const QStringList before = QDir(root.path()).entryList(QDir::Files);
    window->ImportDocumentFile(source);
    ASSERT_EQ(documentCount(), 1);
    TformChild* child = window->ActiveChild();
    EXPECT_EQ(text(child), "Seen today\n");
    EXPECT_EQ(child->Category, category::Converted);
    EXPECT_EQ(child->Title, "Visit");
    EXPECT_EQ(child->Subject, "Visit");
    EXPECT_EQ(child->windowTitle(), "Visit");
    EXPECT_EQ(child->Author, "JDL");
    EXPECT_EQ(child->Date, "3/4/99");
    // FileName keeps the source's base name without its extension.
    EXPECT_EQ(child->FileName, "visit");
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), before);
    QFile kept(root.filePath("visit.RTF"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
    EXPECT_TRUE(messages.empty());

    // GRAPH.CWD is skipped; a missing source, a damaged one and a bad year are reported.
    writeFile(root.filePath("GRAPH.CWD"), legacyBlock({}));
    window->ImportDocumentFile(root.filePath("GRAPH.CWD"));
    EXPECT_TRUE(QFile::exists(root.filePath("GRAPH.CWD")));
    window->ImportDocumentFile(root.filePath("gone.cwb"));
    // Only the missing-file message is there at this point, which shows that GRAPH.CWD added none.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, root.filePath("gone.cwb") + " doesn't exist.");
    writeFile(root.filePath("short.cwd"), "too short");
    window->ImportDocumentFile(root.filePath("short.cwd"));
    writeFile(root.filePath("year.CWB"), legacyBlock({}, true, "T", "1/1/ab"));
    window->ImportDocumentFile(root.filePath("year.CWB"));
    // The short file and the bad year add one message each, and neither opens a window.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].type, wid::MsgType::Error);
    EXPECT_EQ(messages[2].text, "'ab' is not a valid integer value");
    EXPECT_EQ(documentCount(), 1);
}

// Import through its dialog, as a user picks a file: the folder, "All Files", the file, OK.
DialogAnswerer::Handler importing(const QString& folder, const QString& name) {
    return [folder, name](QDialog& dialog) {
        // The static_cast relies on the answered dialog being the import dialog; a failing ASSERT
        // below returns from the handler before OK is clicked.
        auto& import = static_cast<TformImport&>(dialog);
        import.SetFolder(folder);
        import.cbFileType->setCurrentIndex(import.cbFileType->findText("All Files"));
        const auto items = import.FileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        import.FileList->setCurrentItem(items.first());
        clickButton(dialog, "btnOK");
    };
}

TEST_F(Import, AFileThatIsNotRtfIsRefusedAndOpensNoWindow) {
    // Each file here is refused for a different reason: plain text named .rtf, binary bytes with
    // an RTF header only further in, and an empty file. The explicit size keeps the leading NUL
    // bytes, where the one-argument QByteArray constructor would stop at the first of them.
    const std::pair<const char*, QByteArray> files[] = {
        {"letter.rtf", "Dear Dr Lee,\r\nplain text only.\r\n"},
        {"garbage.skd", QByteArray("\x00\x01\xfe{\\rtf1 late}", 16)},
        {"empty.rtf", ""}};
    DialogAnswerer dialogs;
    for (const auto& [name, bytes] : files) {
        const QString path = root.filePath(name);
        writeFile(path, bytes);
        messages.clear();
        dialogs.then(importing(root.path(), name));
        window->ImportFile2Click();
        // Deferred deletes are flushed so that a window made and then dropped with deleteLater is
        // gone before the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(documentCount(), 0) << name;
        EXPECT_FALSE(window->SaveDocument1->isEnabled()) << name;
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_EQ(messages[0].text, "Cannot open file " + QDir::toNativeSeparators(path) +
                                        ": it is not an RTF document.");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The refusal must leave the source bytes exactly as they were.
        EXPECT_EQ(file.readAll(), bytes) << name;
    }
    // Opened as a document from outside, the same.
    messages.clear();
    // Opening the same file directly must also return no window and report one message.
    EXPECT_EQ(window->OpenDocumentFile(root.filePath("garbage.skd")), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(documentCount(), 0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(dialogs.allUsed());
}

TEST_F(Import, TextFilesAreReadAsUtf8WhenTheyAreElseAsCp1252) {
    // The BOM literal is split because a hex escape would otherwise swallow the hex letters that
    // follow it. In Windows-1252, 0xE9 is é and 0x80 is €, so all three files must read as the
    // same text, with CRLF turned into a single newline.
    const std::pair<const char*, QByteArray> files[] = {
        {"bom.txt", "\xEF\xBB\xBF"
                    "Caf\xC3\xA9 \xE2\x82\xAC\r\nnext"},
        {"utf8.txt", "Caf\xC3\xA9 \xE2\x82\xAC\r\nnext"},
        {"ansi.TXT", "Caf\xE9 \x80\r\nnext"}};
    DialogAnswerer dialogs;
    for (const auto& [name, bytes] : files) {
        writeFile(root.filePath(name), bytes);
        dialogs.then(importing(root.path(), name));
        window->ImportFile2Click();
        ASSERT_NE(window->ActiveChild(), nullptr) << name;
        EXPECT_EQ(text(window->ActiveChild()), QString::fromUtf8("Café €\nnext")) << name;
        closeActive();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Import, RefusedNewDocumentPermissionConvertsNothing) {
    const QString source = root.filePath("visit.cwd");
    writeFile(source, legacyBlock({{legacyText("text"), true}}));
    writeFile(root.filePath("plain.txt"), "text");
    // One warning is queued for each of the two imports below.
    RefusePermissions();
    CurrentAccessLevel = 3;
    DialogAnswerer dialogs;
    for (int i = 0; i < 2; ++i)
        dialogs.then([](QDialog& warning) { clickButton(warning, "btnOK"); });
    window->ImportDocumentFile(source);
    window->ImportDocumentFile(root.filePath("plain.txt"));
    // The session is restored before the check so that the refused permissions do not carry over.
    ResetSession();
    EXPECT_EQ(documentCount(), 0);
}

} // namespace
