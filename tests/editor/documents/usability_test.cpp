// What a user meets first in the document windows and their dialogs.
#include "editor/main/form_prog_opt.h"
#include "library/controls/tab_list_box.h"
#include "platform/help/help_hook.h"
#include "tests/editor/documents/document_window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

using DocumentUse = DocumentWindowFixture;

TEST_F(DocumentUse, ANewDocumentShowsWhereTheCaretIsAndHasRoomToWrite) {
    TformChild* child = newDocument();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(panel(child, "pnlPage"), " Page: 1");
    EXPECT_EQ(panel(child, "pnlLine"), " Line: 1");
    EXPECT_EQ(panel(child, "pnlCol"), " Col: 1");
    const QSize space = window->MdiArea()->viewport()->size();
    const QWidget* frame = window->MdiArea()->activeSubWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_GE(frame->width(), space.width() * 3 / 4);
    EXPECT_GE(frame->height(), space.height() * 3 / 4);
    // The next one cascades below the first and stays within the work space.
    newDocument();
    const QWidget* next = window->MdiArea()->activeSubWindow();
    ASSERT_NE(next, frame);
    EXPECT_GT(next->y(), frame->y());
    EXPECT_TRUE(QRect(QPoint(0, 0), space).contains(next->geometry()))
        << next->x() << "," << next->y();
}

// Tab stays in the text as a tab character, and Ctrl+Return adds a page. Shift+F10 and the Menu
// key both open pmChild at the caret. Cut and Copy are enabled only while text is selected.
TEST_F(DocumentUse, KeysStayInTheTextAndTheMenuKeyOpensThePopupAtTheCaret) {
    TformChild* child = newDocument("Dear patient");
    rich::Editor* editor = child->wpLetter;
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(text(child), "Dear patient\t");
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(editor->pageCount(), 2);
    // The caret is mapped to global coordinates and read before the popup opens, to match the
    // popup's own geometry, which is then widened by 2 pixels each way for the check.
    const QPoint caret = editor->viewport()->mapToGlobal(editor->caretRect().center().toPoint());
    QTest::keyClick(editor, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(child->pmChild->isVisible());
    // At the caret (or just above it where the screen ends).
    EXPECT_TRUE(child->pmChild->geometry().adjusted(-2, -2, 2, 2).contains(caret))
        << child->pmChild->pos().x() << "," << child->pmChild->pos().y();
    // Nothing selected: nothing to cut or copy.
    EXPECT_FALSE(child->Cut1->isEnabled());
    EXPECT_FALSE(child->Copy1->isEnabled());
    // The popup is closed before the next key, so the Menu key has to open it again.
    child->pmChild->close();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Menu);
    ASSERT_TRUE(child->pmChild->isVisible());
    EXPECT_TRUE(child->Cut1->isEnabled());
    EXPECT_TRUE(child->Copy1->isEnabled());
    child->pmChild->close();
}

// After a save, typing and then undoing back to the saved text must clear Modified and the
// modified panel and leave 2 words. A document-information change is not part of the text, so
// undoing the typed ! still leaves the document modified.
TEST_F(DocumentUse, TypingTakenBackToTheSavedTextLeavesNothingToSave) {
    TformChild* child = newDocument("Hello there");
    DialogAnswerer dialogs;
    // The queued answers are used in order as each dialog of the save opens.
    dialogs.then(saveAs("Undo_Letter", "Letter"));
    dialogs.then(information("Undo letter", "Tests"));
    window->sbtnSaveClick();
    ASSERT_FALSE(child->Modified);
    QTest::keyClicks(child->wpLetter, " again");
    EXPECT_EQ(panel(child, "pnlModified"), " Modified");
    child->EditUndoItemClick();
    child->EditUndoItemClick();
    EXPECT_EQ(text(child), "Hello there");
    EXPECT_FALSE(child->Modified);
    EXPECT_EQ(panel(child, "pnlModified"), " ");
    EXPECT_EQ(panel(child, "pnlWords"), " Words: 2");
    // A change beside the text stays one, whatever undo takes back.
    QTest::keyClicks(child->wpLetter, "!");
    dialogs.then(information("New title", "Tests"));
    window->DocumentInformation1Click();
    child->EditUndoItemClick();
    EXPECT_EQ(text(child), "Hello there");
    EXPECT_TRUE(child->Modified);
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// The whole default title is selected and focused, so typing replaces it, and the field is at
// least 40 average characters wide.
TEST_F(DocumentUse, DocumentInformationOpensOnTheTitleReadyToBeReplaced) {
    newDocument("Dear patient");
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        auto* title = dialog.findChild<QLineEdit*>("edTitle");
        EXPECT_EQ(title->selectedText(), "Untitled");
        EXPECT_EQ(dialog.focusWidget(), title);
        EXPECT_GE(title->width(), title->fontMetrics().averageCharWidth() * 40);
        dialog.reject();
    });
    window->DocumentInformation1Click();
    EXPECT_EQ(dialogs.answered(), 1);
}

// Every Save As column must be wider in pixels than its header caption measured in the header's
// font.
TEST_F(DocumentUse, SaveAsColumnsShowTheirWholeTitles) {
    newDocument("Dear patient");
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        auto* rows = dialog.findChild<TrhTabListBox*>("lbFiles");
        auto* header = dialog.findChild<QHeaderView*>("lhFiles");
        const QAbstractItemModel* titles = header->model();
        for (int column = 0; column < rows->Columns(); ++column) {
            const QString caption = titles->headerData(column, Qt::Horizontal).toString();
            EXPECT_GT(rows->ColumnPixels(column), header->fontMetrics().horizontalAdvance(caption))
                << caption.toStdString();
        }
        dialog.reject();
    });
    window->sbtnSaveAsClick();
    EXPECT_EQ(dialogs.answered(), 1);
}

TEST_F(DocumentUse, ProgramOptionsOpenOnTheFont) {
    DialogAnswerer dialogs;
    dialogs.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QWidget*>("wpCbFontName"));
        dialog.reject();
    });
    window->ProgramOp1Click();
    EXPECT_EQ(dialogs.answered(), 1);
}

TEST_F(DocumentUse, DialogsOpenWhereTheUserTypesAndTabFollowsTheLayout) {
    TformChild* child = newDocument("Dear patient");
    // tabChain walks steps widgets along the focus chain from from, keeping only shown widgets
    // that take Tab focus and are not Qt's internal parts.
    const auto tabChain = [](QWidget& from, int steps) {
        QStringList names;
        for (QWidget* w = &from; steps-- > 0; w = w->nextInFocusChain())
            // Parts of a control (a spin box's edit) are not stops of their own.
            if (w->focusPolicy() & Qt::TabFocus && !w->isHidden() &&
                !w->objectName().startsWith("qt_"))
                names << w->objectName();
        return names;
    };
    DialogAnswerer dialogs;
    // Go To: the page number is typed at once; choosing lines moves the keys there.
    dialogs.then([&](QDialog& dialog) {
        auto* page = dialog.findChild<QSpinBox*>("sePageNumber");
        EXPECT_EQ(dialog.focusWidget(), page);
        EXPECT_EQ(page->findChild<QLineEdit*>()->selectedText(), "1");
        dialog.findChild<QRadioButton*>("rbLineNumber")->click();
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QSpinBox*>("seLineNumber"));
        // Twelve steps leave room for the widgets the filter skips, and only the first six stops
        // are compared.
        EXPECT_EQ(tabChain(*dialog.findChild<QWidget*>("rbPageNumber"), 12).mid(0, 6),
                  (QStringList{"rbPageNumber", "sePageNumber", "rbLineNumber", "seLineNumber",
                               "btnOK", "btnCancel"}));
        dialog.reject();
    });
    window->Goto1Click();
    // Open Document: Down picks the first document; Tab goes on to the folder and the buttons.
    dialogs.then([&](QDialog& dialog) {
        auto* list = dialog.findChild<QWidget*>("lbFiles");
        EXPECT_EQ(dialog.focusWidget(), list);
        const QStringList chain = tabChain(*list, 40);
        // at gives a name's position in the chain, so each EXPECT_LT checks that one stop comes
        // before another.
        const auto at = [&](const char* name) { return chain.indexOf(name); };
        EXPECT_LT(at("lbFiles"), at("rgFolder0"));
        EXPECT_LT(at("rgFolder0"), at("btnOpen"));
        EXPECT_LT(at("btnOpen"), at("CancelBtn"));
        EXPECT_LT(at("btnHelp"), at("cbShowFileNames"));
        dialog.reject();
    });
    window->sbtnOpenClick();
    EXPECT_EQ(dialogs.answered(), 2);
    // Find does not block the letter, yet the keys go to the text to find, not into the letter.
    window->Find1Click();
    auto* find = child->findChild<QDialog*>("FindDialog");
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), find->findChild<QLineEdit*>("edFindText"));
    QTest::keyClicks(QApplication::focusWidget(), "pat");
    EXPECT_EQ(text(child), "Dear patient");
    find->close();
}

// The Help buttons of the document dialogs show their topics.
TEST_F(DocumentUse, HelpButtonsShowTheirTopics) {
    newDocument("Dear patient");
    // The hook gets a path in a temporary folder and an opener that reports success without
    // opening anything, so a help click only records its topic for lastTopic.
    QTemporaryDir root;
    help::HookHelpSystem hook(root.filePath(QStringLiteral("Scrivora.chm")));
    help::HookHelpSystem::SetOpenerForTesting([](const QUrl&) { return true; });
    struct Case {
        void (TformSKWMain::*command)();
        const char* button;
        int topic;
    };
    for (const Case& c : {Case{&TformSKWMain::DocumentInformation1Click, "btnHelp", 21},
                          Case{&TformSKWMain::sbtnSaveAsClick, "CPButton1", 25},
                          Case{&TformSKWMain::sbtnOpenClick, "btnHelp", 16},
                          Case{&TformSKWMain::ProgramOp1Click, "btnHelp", 3}}) {
        DialogAnswerer dialogs;
        dialogs.then([&c](QDialog& dialog) {
            auto* help = dialog.findChild<QAbstractButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(help, nullptr);
            EXPECT_TRUE(help->isEnabled());
            help->click();
            dialog.reject();
        });
        (window.get()->*c.command)();
        EXPECT_EQ(hook.lastTopic(), c.topic) << c.topic;
    }
    // The test opener is cleared so that later tests do not use it.
    help::HookHelpSystem::SetOpenerForTesting({});
}

} // namespace
