// The main window's Print command on a document window, printed to PDF.
#include "editor/documents/form_child.h"
#include "main_window_fixture.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"

#include <QPrinter>
#include <QProcess>
#include <QTextCursor>

namespace {

class PrintCommand : public MainWindowFixture {};

TEST_F(PrintCommand, CopiesOfAPageRangeWithoutDataWriteNoAuditRow) {
    auto window = makeWindow();
    TformChild* child = window->NewDocument();
    ASSERT_NE(child, nullptr);
    rich::Document& document = child->wpLetter->document();
    QTextCursor c(document.textDocument());
    for (int i = 1; i <= 3; ++i) {
        if (i > 1)
            rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Page number %1").arg(i));
    }
    ASSERT_EQ(document.pageCount(), 3);
    messages.clear(); // the start-up says the data functions are off
    const QString pdf = root.filePath(QStringLiteral("printed.pdf"));
    int asked = 0;
    window->RunPrintDialog = [&](QPrinter& printer, TformSKWMain::PrintRequest& request) {
        ++asked;
        EXPECT_EQ(request.maxPage, 3);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        request.range = TformSKWMain::PrintRequest::PageNums;
        request.fromPage = 2;
        request.toPage = 3;
        request.copies = 3;
        return true;
    };
    window->sbtnPrintClick();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.empty());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(pages.at(i).contains(QStringLiteral("Page number %1").arg(2 + i % 2))) << i;

    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    window->RunPrintDialog = [](QPrinter&, TformSKWMain::PrintRequest&) { return false; };
    window->sbtnPrintClick();
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
