/*
 * Tests the archive viewer reached from the backup program's view mode. They cover grid rows built
 * from a zip's entries, column widths and resizing, messages for bad or missing archives, the
 * printed report and its title, and the print preview button. ViewTest::view opens a view-mode
 * form, sets the archive path and installs onModal, so clicking Start copies the viewer dialog's
 * grid into rows. printReport then rebuilds a viewer from those rows and prints to PDF, read back
 * as text with pdftotext, so it must follow a view() of the same archive.
 */
#include "backup/main/backup_report.h"
#include "backup/main/zip_viewer.h"
#include "backup_fixture.h"
#include "library/controls/cp_button.h"
#include "platform/archive/archive_writer.h"

#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTest>

namespace {

// Entry N is Letter/docN.skd holding N*10 bytes, all with one timestamp, so a row can be checked
// by its index: doc3 shows size 30.
void makeArchive(const QString& path, int items) {
    zip::ArchiveWriter writer(path);
    for (int i = 1; i <= items; ++i)
        writer.addData(QString("Letter/doc%1.skd").arg(i), QByteArray(i * 10, 'x'),
                       QDateTime(QDate(2024, 3, 7), QTime(15, 7, 2)));
    writer.close();
}

} // namespace

class ViewTest : public BackupTest {
protected:
    // Views archive; the viewer's grid rows as text, one row a line of tab-separated cells.
    QStringList view(const QString& archive) {
        auto form = open({makePractice()});
        form->edPath->setText(archive);
        rows.clear();
        nameWidth = 0;
        // The handler stands in for the modal loop of every dialog. A dialog without the viewer's
        // grid is rejected untouched.
        onModal = [this](QDialog& dialog) {
            auto* grid = dialog.findChild<QTableWidget*>("sgridSeeZip");
            if (!grid)
                return int(QDialog::Rejected);
            total = dialog.findChild<QLabel*>("labTotFil")->text();
            dataPathTip = dialog.findChild<QLabel*>("labOriginalDataPath")->toolTip();
            gridFocus = grid->focusPolicy();
            // What the name column gave up so that date, time and size show whole.
            int taken = 0;
            // Start widths of the five columns. Date, time and size must each reach their
            // content's size hint without dropping below these widths. What they grew by is added
            // back to column 1, giving what the name column would have been before it yielded
            // room.
            const int given[] = {50, 225, 68, 70, 59};
            for (int column = 2; column < 5; ++column) {
                EXPECT_GE(grid->columnWidth(column),
                          static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(column))
                    << column;
                EXPECT_GE(grid->columnWidth(column), given[column]) << column;
                taken += grid->columnWidth(column) - given[column];
            }
            nameWidth = grid->columnWidth(1) + taken;
            // Each row becomes number, name, date, time and size, joined by tabs.
            for (int row = 0; row < grid->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < 5; ++column)
                    cells << grid->item(row, column)->text();
                rows << cells.join('\t');
            }
            return int(QDialog::Accepted);
        };
        form->btnStartBR->click();
        // Records whether the main form is still shown once viewing returns.
        visible = form->isVisible();
        return rows;
    }

    // Prints the report of a viewer holding the archive's rows to PDF; the text pdftotext sees.
    QString printReport(const QString& archive) {
        // The rows captured by the last view() fill this viewer. The folder passed here is what
        // the report prints as Data Path.
        TformZipViewer viewer;
        QStringList names, dates, times, sizes;
        for (const QString& row : rows) {
            const QStringList cells = row.split('\t');
            names << cells[1];
            dates << cells[2];
            times << cells[3];
            sizes << cells[4];
        }
        viewer.Load(names, dates, times, sizes, archive, path("practice/"));
        const TFormQRep report(archive, path("practice/"), *viewer.sgridSeeZip);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path("report.pdf"));
        report.Print(printer);
        // With "-" as output, pdftotext writes the layout text to standard output, which the
        // fixture's run keeps in output.
        EXPECT_EQ(run("pdftotext", {"-layout", path("report.pdf"), "-"}), 0);
        return output;
    }

    // Filled by view()'s handler and read by the tests after it returns.
    QStringList rows;
    QString total;
    QString dataPathTip;
    Qt::FocusPolicy gridFocus = Qt::NoFocus;
    int nameWidth = 0;
    bool visible = false;
};

TEST_F(ViewTest, RowsShowEveryItem) {
    makeArchive(path("eight.qzv"), 8);
    const QStringList eight = view(path("eight.qzv"));
    ASSERT_EQ(eight.size(), 8);
    // Names come in upper case, dates as MM/DD/YYYY, times without seconds, and the size in bytes
    // (10 for doc1).
    EXPECT_EQ(eight[0], "1\tLETTER/DOC1.SKD\t03/07/2024\t15:07\t10");
    EXPECT_EQ(eight[7], "8\tLETTER/DOC8.SKD\t03/07/2024\t15:07\t80");
    EXPECT_EQ(total, "8");
    EXPECT_EQ(dataPathTip, path("practice/"));
    EXPECT_EQ(gridFocus, Qt::ClickFocus); // no tab stop, but keys scroll it once clicked
    EXPECT_EQ(nameWidth, 225);
    EXPECT_EQ(modals.last(), "formZipViewer");

    makeArchive(path("nine.qzv"), 9);
    EXPECT_EQ(view(path("nine.qzv")).size(), 9);
    // With nine rows the name column yields 17 more pixels than the other columns took.
    EXPECT_EQ(nameWidth, 225 - 17);
}

// The rows are the entries unzip -Z1 lists, names in upper case, whatever the end record
// counts, wherever the directory lies and however the entries are marked.
TEST_F(ViewTest, RowsAreTheEntriesInfoZipLists) {
    // For each archive the expected rows are unzip -Z1's lines, numbered from 1 and upper-cased.
    // Each shown row is cut to its first two cells before the lists are compared.
    for (const QString& archive : makeOddArchives()) {
        SCOPED_TRACE(archive.toStdString());
        QProcess unzip;
        unzip.start("unzip", {"-Z1", archive});
        ASSERT_TRUE(unzip.waitForFinished());
        QStringList expected;
        int n = 0;
        for (const QString& entry :
             QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            expected << QString::number(++n) + '\t' + entry.toUpper();
        QStringList shown;
        for (const QString& row : view(archive))
            shown << row.section('\t', 0, 1);
        EXPECT_EQ(shown, expected);
    }
}

// A window too small for long names grows: the list takes the room, the names the width.
TEST_F(ViewTest, ViewerGrowsAndTheNamesTakeTheRoom) {
    // A name of 30 w's, wide enough to be cut in the default window.
    const QString name = "Letter/" + QString(30, 'w') + ".skd";
    {
        zip::ArchiveWriter writer(path("long.qzv"));
        writer.addData(name, "x");
        writer.close();
    }
    auto form = open({makePractice("DemoData/Northgate Family Practice/SkwData")});
    form->edPath->setText(path("long.qzv"));
    QSize grown;
    int nameBefore = 0, nameAfter = 0, gridGrew = 0;
    QString pathShown;
    onModal = [&](QDialog& dialog) {
        // The dialog is shown and exposed first, so its widgets have real sizes.
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* grid = dialog.findChild<QTableWidget*>("sgridSeeZip");
        const QSize gridBefore = grid->size();
        nameBefore = grid->columnWidth(1);
        const int nameText = grid->fontMetrics().horizontalAdvance(grid->item(0, 1)->text());
        EXPECT_LT(nameBefore, nameText); // cut at first
        // Growing the dialog by 400 by 200 must give all the extra height to the grid and all the
        // extra width to the name column.
        dialog.resize(dialog.size() + QSize(400, 200));
        QCoreApplication::processEvents();
        grown = dialog.size();
        gridGrew = grid->height() - gridBefore.height();
        nameAfter = grid->columnWidth(1) - nameBefore;
        EXPECT_GT(grid->columnWidth(1), nameText);
        pathShown = dialog.findChild<QLabel*>("labOriginalDataPath")->text();
        // Closing through the dialog's own button makes result() the dialog's answer.
        QTest::mouseClick(dialog.findChild<TcpButton*>("btnCloseView"), Qt::LeftButton);
        return dialog.result();
    };
    QTest::mouseClick(form->btnStartBR, Qt::LeftButton);
    EXPECT_EQ(modals, QStringList{"formZipViewer"});
    EXPECT_EQ(grown, QSize(504 + 400, 325 + 200));
    EXPECT_EQ(gridGrew, 200);
    EXPECT_EQ(nameAfter, 400);
    EXPECT_EQ(pathShown, path("DemoData/Northgate Family Practice/SkwData/"));
}

// A file that is not a zip gives a single message naming it, and the form stays shown. A damaged
// archive adds what is damaged and where; a missing file gives its own message.
TEST_F(ViewTest, InvalidOrMissingArchiveKeepsTheWindow) {
    write(path("bad.qzv"), "no zip here");
    EXPECT_TRUE(view(path("bad.qzv")).isEmpty());
    EXPECT_EQ(messages, QStringList{"The file \"bad.qzv\" is not a valid backup file."});
    EXPECT_TRUE(visible);
    makeOddArchives(); // a damaged one says what is damaged, and where
    messages.clear();
    view(path("odd/junk.zip"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The file \"junk.zip\" is not a valid backup file.\nThe "
                                       "archive \"" +
                                       path("odd/junk.zip") +
                                       "\" is damaged.\nThere is no entry 3 of the central"))
        << messages[0].toStdString();
    messages.clear();
    view(path("none.qzv"));
    EXPECT_EQ(messages, QStringList{"Cannot find backup file none.qzv. Please enter the correct "
                                    "file name and path."});
}

// Each of the three names appears exactly once and the shared date three times, so no row is
// printed twice.
TEST_F(ViewTest, ReportPrintsEachRowOnce) {
    makeArchive(path("three.qzv"), 3);
    view(path("three.qzv"));
    const QString text = printReport(path("three.qzv"));
    EXPECT_TRUE(text.contains("Backup Report")) << text.toStdString();
    EXPECT_TRUE(text.contains("Backup File: " + path("three.qzv")));
    EXPECT_TRUE(text.contains("Data Path: " + path("practice/")));
    EXPECT_TRUE(text.contains("Printed on "));
    EXPECT_TRUE(text.contains("Page 1"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(text.count(QString("LETTER/DOC%1.SKD").arg(i)), 1) << i;
    EXPECT_EQ(text.count("03/07/2024"), 3);
}

// 120 rows run onto a second page. "File Name" appears as often as "Backup File:", so every page
// repeats both headers.
TEST_F(ViewTest, ReportOfManyRowsRunsOverPagesAndEmptyOneHasHeadersOnly) {
    makeArchive(path("many.qzv"), 120);
    view(path("many.qzv"));
    const QString many = printReport(path("many.qzv"));
    EXPECT_TRUE(many.contains("Page 2"));
    EXPECT_EQ(many.count("LETTER/DOC120.SKD"), 1);
    EXPECT_EQ(many.count("File Name"), many.count("Backup File:"));

    // An empty archive shows no rows, yet its report still has the column headers on one page.
    makeArchive(path("empty.qzv"), 0);
    EXPECT_TRUE(view(path("empty.qzv")).isEmpty());
    const QString empty = printReport(path("empty.qzv"));
    EXPECT_TRUE(empty.contains("File Name"));
    EXPECT_FALSE(empty.contains("Page 2"));
}

// The report title depends on the program folder: a qd.EXE file there adds a word in front of
// "Backup Report".
TEST_F(ViewTest, ReportTitleFollowsTheProgramFolder) {
    QTableWidget grid(0, 5);
    EXPECT_EQ(TFormQRep("a", "b", grid).Title(), "Backup Report");
    write(path("prog/qd.EXE"), "");
    EXPECT_EQ(TFormQRep("a", "b", grid).Title(), "Ordivex Backup Report");
}

// The viewer is loaded directly with two made-up rows. The print button must open a preview as the
// only modal and fill the date label and a time label ending in a or p.
TEST_F(ViewTest, PrintButtonOpensThePreview) {
    makeArchive(path("two.qzv"), 2);
    TformZipViewer viewer;
    viewer.Load({"A", "B"}, {"", ""}, {"", ""}, {"1", "2"}, path("two.qzv"), path("p/"));
    viewer.findChild<TcpButton*>("btnPrintView")->click();
    EXPECT_EQ(modals, QStringList{"QPrintPreviewDialog"});
    EXPECT_FALSE(viewer.findChild<QLabel*>("labDate")->text().isEmpty());
    EXPECT_TRUE(viewer.findChild<QLabel*>("labTime")->text().endsWith('a') ||
                viewer.findChild<QLabel*>("labTime")->text().endsWith('p'));
}
