// Go To, Zoom, Insert Picture and Program Options, driven through their dialogs.
#include "editor/documents/form_goto.h"
#include "editor/documents/form_import.h"
#include "editor/documents/form_open_picture.h"
#include "editor/documents/form_zoom.h"
#include "editor/main/form_prog_opt.h"
#include "editor/main/program_options.h"
#include "library/controls/cp_vedit.h"
#include "platform/richtext/color_table.h"
#include "platform/richtext/palette_box.h"
#include "tests/editor/documents/document_window_fixture.h"
#include "tests/support/typing.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>

namespace {

using SmallDialogs = DocumentWindowFixture;

// Each inline picture takes one U+FFFC object replacement character in the document's raw text, so
// their count is the picture count.
int pictures(TformChild* child) {
    return int(child->wpLetter->document().textDocument()->toRawText().count(
        QChar::ObjectReplacementCharacter));
}

TEST_F(SmallDialogs, GoToPageAndLineKeepTheTextAndStayInTheDocument) {
    // Page 1 holds three lines; pages 2 to 5 hold one line each after a page break.
    TformChild* child = newDocument("page 1");
    for (const char* line : {"line 2", "line 3"}) {
        QTest::keyClick(child->wpLetter, Qt::Key_Return);
        QTest::keyClicks(child->wpLetter, QString::fromLatin1(line));
    }
    for (int page = 2; page <= 5; ++page) {
        child->PageBreak1Click();
        QTest::keyClicks(child->wpLetter, QStringLiteral("page %1").arg(page));
    }
    ASSERT_EQ(child->wpLetter->pageCount(), 5);
    const QString before = text(child);
    // The queued answer runs on the Go To dialog that Goto1Click opens: it picks page or line,
    // sets that spin box and presses OK.
    auto goTo = [&](bool byPage, int value) {
        DialogAnswerer dialogs;
        dialogs.then([=](QDialog& dialog) {
            auto& go = static_cast<TformGoto&>(dialog);
            (byPage ? go.rbPageNumber : go.rbLineNumber)->click();
            (byPage ? go.sePageNumber : go.seLineNumber)->setValue(value);
            clickButton(dialog, "btnOK");
        });
        window->Goto1Click();
    };
    // caretPlace counts pages and lines from 0, so page 3 is index 2 and its first line is 0.
    goTo(true, 3);
    EXPECT_EQ(child->wpLetter->caretPlace().page, 2);
    EXPECT_EQ(child->wpLetter->caretPlace().line, 0);
    // Lines are counted on the caret's page, as the "Line:" panel counts them.
    goTo(false, 1);
    EXPECT_EQ(child->wpLetter->caretPlace().page, 2);
    EXPECT_EQ(child->wpLetter->caretPlace().line, 0);
    goTo(true, 1);
    goTo(false, 3);
    EXPECT_EQ(panel(child, "pnlLine"), " Line: 3");
    EXPECT_EQ(child->wpLetter->textCursor().block().text(), "line 3");
    // Past the end: the spin keeps to the page count, the line to the last line.
    goTo(true, 99);
    EXPECT_EQ(child->wpLetter->caretPlace().page, 4);
    goTo(false, 1000000);
    EXPECT_EQ(child->wpLetter->caretPlace().page, 4);
    EXPECT_EQ(text(child), before);
    EXPECT_TRUE(entry(*window, "Goto1")->isEnabled());

    // A number typed where the user clicked goes to that line or page, without a click on
    // its choice first.
    auto typeAfterClickInto = [&](const char* spin, const char* number) {
        DialogAnswerer dialogs;
        dialogs.then([=](QDialog& dialog) {
            auto* box = dialog.findChild<QSpinBox*>(QString::fromLatin1(spin));
            // A click goes to the active window only: focus comes with it there.
            dialog.activateWindow();
            if (!waitUntilActive(&dialog))
                ADD_FAILURE() << "the Go To window did not become active";
            // Click into the spin box, select all with Ctrl+A, type the number and press Return,
            // with no radio button clicked.
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QString::fromLatin1(number));
            QTest::keyClick(box, Qt::Key_Return);
        });
        window->Goto1Click();
        // No dialog other than Go To opened.
        EXPECT_EQ(dialogs.unexpected(), 0);
    };
    goTo(true, 1);
    typeAfterClickInto("seLineNumber", "3");
    EXPECT_EQ(child->wpLetter->textCursor().block().text(), "line 3");
    typeAfterClickInto("sePageNumber", "4");
    EXPECT_EQ(child->wpLetter->caretPlace().page, 3);
}

TEST_F(SmallDialogs, GoToPageShowsThePageFromItsTop) {
    TformChild* child = newDocument("page 1");
    for (int page = 2; page <= 5; ++page) {
        child->PageBreak1Click();
        QTest::keyClicks(child->wpLetter, QStringLiteral("page %1").arg(page));
    }
    ASSERT_EQ(child->wpLetter->pageCount(), 5);
    rich::Editor* editor = child->wpLetter;
    // scale turns points into pixels: zoom 100 at 96 dpi gives 96 / 72 = 1.33. The top margin is
    // divided by 20 to get points, so a marginTop of 1440 would be 72 points, 96 pixels at that
    // scale.
    const double scale = editor->zoom() / 100.0 * editor->logicalDpiY() / 72.0;
    const double margin = editor->document().pageSetup().marginTop / 20.0 * scale;
    // Down to the last page and back up, each page's top edge comes to the view's top.
    for (const int page : {5, 3, 1, 4, 2}) {
        DialogAnswerer dialogs;
        dialogs.then([page](QDialog& dialog) {
            auto* spin = dialog.findChild<QSpinBox*>("sePageNumber");
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, QString::number(page));
            QTest::keyClick(spin, Qt::Key_Return);
        });
        window->Goto1Click();
        ASSERT_EQ(editor->caretPlace().page, page - 1);
        // The caret sits one top margin below its page's top edge; taking the margin off gives
        // that edge in view coordinates. The edge must be at the view's top within one pixel and,
        // except on the last page, no more than 20 points below it.
        const double pageTop = editor->caretRect().top() - margin;
        EXPECT_GE(pageTop, -1) << "page " << page;
        // The last page stops where the document ends.
        if (page < 5) {
            EXPECT_LE(pageTop, 20 * scale) << "page " << page;
        }
        // The caret's line is fully visible.
        EXPECT_LE(editor->caretRect().bottom(), editor->viewport()->height());
    }
}

TEST_F(SmallDialogs, ImportAndInsertPictureStartInTheFolderTheyLastTookAFileFrom) {
    // A picture and an RTF file in files/sub, the folder each dialog must remember.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QDir(root.path()).mkpath("files/sub");
    ASSERT_TRUE(image.save(root.filePath("files/sub/p.png"), "png"));
    QFile note(root.filePath("files/sub/note.rtf"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("{\\rtf1\\ansi imported\\par}");
    note.close();
    const QString sub = root.filePath("files/sub");
    // Each dialog's child-widget names, the main-window command that opens it and the file it
    // takes.
    struct Dialog {
        const char* name;
        void (TformSKWMain::*command)();
        const char* folders;
        const char* drives;
        const char* files;
        const char* ok;
        const char* file;
    };
    const Dialog dialogs[] = {
        {"File Import", &TformSKWMain::ImportFile2Click, "DirectoryList", "cbDrive", "FileList",
         "btnOK", "note.rtf"},
        {"Insert Picture", &TformSKWMain::Picture2Click, "DirectoryListBox1", "DriveComboBox1",
         "flbPictures", "btnInsert", "p.png"},
    };
    newDocument("x");
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        DialogAnswerer answerer;
        // The first time: from the working folder to the drive "files", into "sub" by a double
        // click, and the file taken from there.
        answerer.then([&](QDialog& dialog) {
            auto* drives = dialog.findChild<QComboBox*>(d.drives);
            // The first time, each dialog starts in the working folder.
            EXPECT_EQ(drives->currentData().toString(), QDir::currentPath());
            if (auto* picture = qobject_cast<TformOpenPicture*>(&dialog))
                picture->SetFolder(root.filePath("files"));
            else
                static_cast<TformImport&>(dialog).SetFolder(root.filePath("files"));
            // If an ASSERT below leaves the lambda early, the dialog is rejected so that the
            // command returns and the test can end.
            const auto closed = qScopeGuard([&dialog] {
                if (dialog.isVisible())
                    dialog.reject();
            });
            QApplication::processEvents(); // the lists lay their items out
            auto* folders = dialog.findChild<QListWidget*>(d.folders);
            const QList<QListWidgetItem*> found = folders->findItems("sub", Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            const QPoint at = folders->visualItemRect(found.first()).center();
            // The click selects "sub" and the double click opens it, refilling the file list.
            QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            auto* files = dialog.findChild<QListWidget*>(d.files);
            const QList<QListWidgetItem*> file = files->findItems(d.file, Qt::MatchExactly);
            ASSERT_EQ(file.size(), 1);
            QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                              files->visualItemRect(file.first()).center());
            clickButton(dialog, d.ok);
        });
        // The next time it starts there.
        QString startedIn;
        answerer.then([&](QDialog& dialog) {
            startedIn = dialog.findChild<QComboBox*>(d.drives)->currentData().toString();
            EXPECT_FALSE(dialog.findChild<QListWidget*>(d.files)
                             ->findItems(d.file, Qt::MatchExactly)
                             .isEmpty());
            clickButton(dialog, "btnCancel");
        });
        (window.get()->*d.command)();
        // The first command used only the first answer; the second command is answered by the next
        // one, which records the starting folder.
        ASSERT_EQ(answerer.answered(), 1);
        (window.get()->*d.command)();
        EXPECT_EQ(startedIn, sub);
        EXPECT_EQ(answerer.unexpected(), 0);
    }
    // Both took their file: the text as a document, the picture into it.
    EXPECT_EQ(documentCount(), 2);
    EXPECT_TRUE(text(window->ActiveChild()).contains("imported"));
    EXPECT_EQ(pictures(window->ActiveChild()), 1);
}

TEST_F(SmallDialogs, ZoomChoicesAndCustomPercentages) {
    TformChild* child = newDocument("zoomed");
    struct Case {
        const char* choice;
        const char* custom;
        int expected;
        bool error;
    };
    // The cases run in order on one document, each starting from the zoom the previous one left.
    // "0" keeps 120, 1000 is held to 500, 5 is raised to 10, "abc" gives an error and keeps 10,
    // and OK with no choice keeps 10.
    const Case cases[] = {
        {"150%", "", 150, false},    {"Custom", "120", 120, false},  {"Custom", "0", 120, false},
        {"25%", "", 25, false},      {"Custom", "1000", 500, false}, {"Custom", "5", 10, false},
        {"Custom", "abc", 10, true}, {nullptr, "", 10, false},       {"200%", "", 200, false},
    };
    for (const Case& c : cases) {
        messages.clear();
        DialogAnswerer dialogs;
        dialogs.then([&c](QDialog& dialog) {
            auto& zoom = static_cast<TformZoom&>(dialog);
            // The custom field opens disabled every time and is enabled only while Custom is
            // chosen.
            EXPECT_FALSE(zoom.Edit1->isEnabled());
            if (c.choice) {
                for (QAbstractButton* button : zoom.choices->buttons())
                    if (button->text() == QLatin1String(c.choice))
                        button->click();
                EXPECT_EQ(zoom.Edit1->isEnabled(), QLatin1String(c.choice) == "Custom");
            }
            if (*c.custom)
                zoom.Edit1->setText(QString::fromLatin1(c.custom));
            clickButton(dialog, "btnOK");
        });
        window->mniZoomClick();
        EXPECT_EQ(child->wpLetter->zoom(), c.expected) << c.choice << " " << c.custom;
        ASSERT_EQ(messages.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(messages[0].text, "'abc' is not a valid integer value");
        }
    }
    EXPECT_EQ(text(child), "zoomed");
}

// Bytes of a small PCX picture laid out by hand; the test needs only that it is listed, previewed
// and inserted.
QByteArray pcxFile() {
    QByteArray file(128, '\0');
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    file[8] = char(3);
    file[10] = char(2);
    file[65] = char(1);
    file[66] = char(4);
    for (int y = 0; y < 3; ++y) {
        file.append(char(0xC4));
        file.append(char(7));
    }
    file.append(char(0x0C));
    file.append(QByteArray(768, '\x40'));
    return file;
}

TEST_F(SmallDialogs, InsertPictureOfEveryTypeWithPreviewAndStretch) {
    const QString folder = root.filePath("pictures");
    QDir().mkpath(folder);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // One 30 by 20 image saved in each format Qt writes here.
    for (const char* format : {"png", "jpg", "bmp", "tif"})
        ASSERT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("p.") + format), format));
    auto write = [&folder](const char* name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("p.pcx", pcxFile());
    // Qt writes no GIF: a one-pixel one by hand.
    write("p.gif", QByteArray::fromHex("47494638396101000100800000000000ffffff2c000000000100010000"
                                       "02024401003b"));
    // z.png is not a picture despite its name, and other.txt is a PNG under a name the list leaves
    // out.
    write("z.png", "not a picture");
    QFile::copy(QDir(folder).filePath("p.png"), QDir(folder).filePath("other.txt"));

    TformChild* child = newDocument();
    int inserted = 0;
    for (const char* name : {"p.png", "p.jpg", "p.bmp", "p.gif", "p.tif", "p.pcx"}) {
        DialogAnswerer dialogs;
        dialogs.then([&](QDialog& dialog) {
            auto& open = static_cast<TformOpenPicture&>(dialog);
            open.SetFolder(folder);
            QStringList listed;
            for (int i = 0; i < open.flbPictures->count(); ++i)
                listed << open.flbPictures->item(i)->text();
            // Files are listed by name, sorted, with other.txt left out and z.png kept.
            EXPECT_EQ(listed,
                      QStringList({"p.bmp", "p.gif", "p.jpg", "p.pcx", "p.png", "p.tif", "z.png"}));
            // Insert stays disabled until a file is selected.
            EXPECT_FALSE(open.btnInsert->isEnabled());
            open.flbPictures->setCurrentRow(int(listed.indexOf(QString::fromLatin1(name))));
            ASSERT_TRUE(open.btnInsert->isEnabled()) << name;
            // The preview shows the picture at its own size, unlike the box. Stretch fits it to
            // the box, and unchecking Stretch brings back the natural size.
            const QSize natural = open.pmiPicture->pixmap().size();
            EXPECT_NE(natural, open.pmiPicture->size());
            open.cbStretch->setChecked(true);
            EXPECT_EQ(open.pmiPicture->pixmap().size(), open.pmiPicture->size());
            open.cbStretch->setChecked(false);
            EXPECT_EQ(open.pmiPicture->pixmap().size(), natural);
            clickButton(dialog, "btnInsert");
        });
        window->Picture2Click();
        ++inserted;
        EXPECT_EQ(pictures(child), inserted) << name;
    }
    // No picture type raised a message.
    EXPECT_TRUE(messages.empty());

    // A file that is no picture: its error, and Insert stays as it was.
    DialogAnswerer dialogs;
    dialogs.then([&](QDialog& dialog) {
        auto& open = static_cast<TformOpenPicture&>(dialog);
        open.SetFolder(folder);
        // z.png is the last row: selecting it gives one error message and keeps Insert disabled.
        open.flbPictures->setCurrentRow(open.flbPictures->count() - 1);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_FALSE(open.btnInsert->isEnabled());
        clickButton(dialog, "btnCancel");
    });
    window->Picture2Click();
    EXPECT_EQ(pictures(child), inserted);
}

TEST_F(SmallDialogs, InsertPictureOpensAFolderWithEnter) {
    QDir(root.path()).mkpath("pictures/sub");
    TformOpenPicture open;
    open.SetFolder(root.filePath("pictures"));
    open.show();
    QListWidget* folders = open.DirectoryListBox1;
    const QList<QListWidgetItem*> sub = folders->findItems("sub", Qt::MatchExactly);
    ASSERT_EQ(sub.size(), 1);
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {},
                      folders->visualItemRect(sub.first()).center());
    // Return on the selected folder opens it, and the dialog stays open.
    QTest::keyClick(folders, Qt::Key_Return);
    EXPECT_TRUE(open.isVisible());
    EXPECT_EQ(folders->count(), 1); // only ".." below "sub"
    EXPECT_EQ(folders->item(0)->text(), "..");
}

TEST_F(SmallDialogs, ProgramOptionsRoundTrip) {
    // The author list is seeded; the dialog must open showing its first entry.
    WriteAuthorList(window->AuthorListPath(), {"Dr Ann Lee", "Dr Old"});
    // The colours go by the names the font bar gives them.
    auto* fontBarColor = window->findChild<QComboBox*>(QStringLiteral("WPComboBox4"));
    ASSERT_NE(fontBarColor, nullptr);
    // fill builds an answer that checks the opening values, then sets the author, Courier New at
    // size 14, the colour at index 4 by typing its name, the autosave minutes and hints off. It
    // then presses OK or Cancel.
    auto fill = [fontBarColor](const QString& author, int minutes, bool ok) {
        return [=](QDialog& dialog) {
            auto& options = static_cast<TformProgOpt&>(dialog);
            EXPECT_EQ(options.cbAuthor->currentText(), "Dr Ann Lee");
            EXPECT_EQ(options.wpcbFontColor->currentText(), fontBarColor->itemText(0));
            options.cbAuthor->setEditText(author);
            options.wpCbFontName->setCurrentText("Courier New");
            options.wpCbFontSize->setCurrentIndex(options.wpCbFontSize->findText("14"));
            QTest::keyClicks(options.wpcbFontColor, fontBarColor->itemText(4));
            EXPECT_EQ(options.wpcbFontColor->currentIndex(), 4);
            options.edAutoSave->setText(QString::number(minutes));
            options.cbBalloon->setChecked(false);
            clickButton(dialog, ok ? "btnOk" : "btnCancel");
        };
    };
    {
        // Cancel changes nothing.
        DialogAnswerer dialogs;
        dialogs.then(fill("Dr Cancel", 5, false));
        window->ProgramOp1Click();
        // Cancel writes no options file and keeps the default author.
        EXPECT_FALSE(QFile::exists(window->OptionsFilePath()));
        EXPECT_EQ(window->DefaultAuthor, "Dr Ann Lee");
    }
    {
        DialogAnswerer dialogs;
        dialogs.then(fill("Dr New", 5, true));
        window->ProgramOp1Click();
    }
    QFile file(window->OptionsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One value per CRLF line: author, font, colour index, size, hints as False, autosave minutes.
    EXPECT_EQ(file.readAll(), "Dr New\r\nCourier New\r\n4\r\n14\r\nFalse\r\n5\r\n");
    EXPECT_EQ(ReadAuthorList(window->AuthorListPath()),
              QStringList({"Dr Ann Lee", "Dr Old", "Dr New"}));
    EXPECT_TRUE(window->TimerAutosave->isActive());
    // 5 minutes is 300000 ms.
    EXPECT_EQ(window->TimerAutosave->interval(), 300000);
    EXPECT_FALSE(window->HintsShown());
    // A new document takes the saved font, size and palette colour 4.
    TformChild* child = newDocument("x");
    const QTextCharFormat format = child->wpLetter->currentCharFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), "Courier New");
    EXPECT_EQ(format.fontPointSize(), 14);
    EXPECT_EQ(format.foreground().color(), rich::paletteColor(4));

    // Out of range minutes are refused; an empty author is not added; 0 stops autosave.
    window->DefaultAuthor = "Dr Ann Lee";
    {
        DialogAnswerer dialogs;
        dialogs.then([fontBarColor](QDialog& dialog) {
            auto& options = static_cast<TformProgOpt&>(dialog);
            EXPECT_EQ(options.wpcbFontColor->currentText(), fontBarColor->itemText(4));
            for (int i = 0; i < fontBarColor->count(); ++i)
                EXPECT_EQ(options.wpcbFontColor->itemText(i), fontBarColor->itemText(i));
            // The first OK is refused with one message and leaves the dialog visible; the second,
            // with 0 minutes and an empty author, closes it.
            options.edAutoSave->setText("31");
            clickButton(dialog, "btnOk");
            EXPECT_TRUE(dialog.isVisible());
            options.edAutoSave->setText("0");
            options.cbAuthor->setEditText("");
            clickButton(dialog, "btnOk");
        });
        window->ProgramOp1Click();
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(window->TimerAutosave->isActive());
    EXPECT_EQ(ReadAuthorList(window->AuthorListPath()).size(), 3);

    // Ctrl+Delete removes the shown author, also when the dialog is then cancelled.
    answer = QMessageBox::Yes;
    {
        DialogAnswerer dialogs;
        dialogs.then([](QDialog& dialog) {
            auto& options = static_cast<TformProgOpt&>(dialog);
            options.cbAuthor->setEditText("Dr Old");
            // The Yes set in answer confirms the question Ctrl+Delete raises.
            QTest::keyClick(options.cbAuthor, Qt::Key_Delete, Qt::ControlModifier);
            clickButton(dialog, "btnCancel");
        });
        window->ProgramOp1Click();
    }
    EXPECT_EQ(ReadAuthorList(window->AuthorListPath()), QStringList({"Dr Ann Lee", "Dr New"}));
}

} // namespace
