// What a user meets first in the document windows and their dialogs.
#include "editor/main/form_prog_opt.h"
#include "library/controls/tab_list_box.h"
#include "tests/editor/documents/document_window_fixture.h"

#include <QHeaderView>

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

} // namespace
