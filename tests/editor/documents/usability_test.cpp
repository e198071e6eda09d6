// What a user meets first in the document windows and their dialogs.
#include "editor/main/form_prog_opt.h"
#include "library/controls/tab_list_box.h"
#include "platform/help/help_hook.h"
#include "tests/editor/documents/document_window_fixture.h"

#include <QAbstractButton>
#include <QHeaderView>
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

// The Help buttons of the document dialogs show their topics.
TEST_F(DocumentUse, HelpButtonsShowTheirTopics) {
    newDocument("Dear patient");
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
    help::HookHelpSystem::SetOpenerForTesting({});
}

} // namespace
