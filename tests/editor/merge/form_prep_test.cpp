#include "editor/merge/form_page_preview.h"
#include "editor/merge/form_prep.h"
#include "editor/merge/patient_filter.h"
#include "editor/merge/print_audit.h"
#include "library/controls/tab_list_box.h"
#include "platform/richtext/preview_view.h"
#include "platform/widgets/message_dlg.h"
#include "tests/editor/merge/merge_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

namespace {

class LetterWizard : public MergeFixture {
protected:
    void SetUp() override {
        MergeFixture::SetUp();
        wid::setMessageHandler([this](const wid::MessageRecord& m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
        wizard = std::make_unique<TFormPrep>(&connection);
        wizard->DataPath = demo->practiceFolder(0);
        wizard->Data.AddMergeError = resolver->AddMergeError;
        wizard->PrintMerged = [this](const rich::Document& output, int from) {
            printed << output.pageCount();
            printedText = output.plainText();
            EXPECT_EQ(from, 1);
        };
        wizard->FormShow();
    }
    void TearDown() override { wid::setMessageHandler({}); }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The first template, then the way of picking.
    void toWayOfPicking() {
        wizard->fileTypes->button(4)->click();
        ASSERT_GT(wizard->lbFiles->count(), 0);
        wizard->lbFiles->setCurrentRow(0);
        click(wizard->btnNext1);
        ASSERT_EQ(wizard->nbWizard->currentIndex(), 1);
    }
    void selectCharts(const QStringList& charts) {
        for (int r = 0; r < wizard->grdPatients->rowCount(); ++r)
            if (charts.contains(wizard->grdPatients->item(r, 0)->text()))
                wizard->grdPatients->selectionModel()->select(
                    wizard->grdPatients->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<TFormPrep> wizard;
    QStringList messages;
    QList<int> printed;
    QString printedText;
};

TEST_F(LetterWizard, SinglePatientAndCaseTakesOnlyAPairThatExists) {
    toWayOfPicking();
    EXPECT_FALSE(wizard->lblTitle->text().isEmpty());
    wizard->howSelect->button(3)->click();
    EXPECT_TRUE(wizard->pnlChartCase->isVisibleTo(wizard.get()));
    wizard->lucChartNumberSingle->setText(QStringLiteral("ZZ1"));
    EXPECT_FALSE(wizard->btnNext->isEnabled()); // until the chart's last case is shown
    wizard->TimerChart->stop();
    wizard->ShowCaseOfChart(true);
    EXPECT_EQ(wizard->lucCaseNumberSingle->text(), QStringLiteral("900002"));
    EXPECT_EQ(wizard->labBirthDate->text(), QStringLiteral("3/7/2024"));

    // Another chart's case is refused.
    wizard->lucCaseNumberSingle->setText(QStringLiteral("900003"));
    click(wizard->btnNext);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "For Single Patient, you must choose\ra chart and case number.")});
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 1);

    wizard->lucCaseNumberSingle->setText(QStringLiteral("900001"));
    click(wizard->btnNext);
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 3);
    EXPECT_EQ(wizard->lblNoRecords->text(), QStringLiteral("1"));
    EXPECT_EQ(wizard->Data.tblCase.fieldByName(QStringLiteral("Case Number")).asString(),
              QStringLiteral("900001"));
    click(wizard->btnBack3);
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 1);
    EXPECT_TRUE(wizard->SelectedRecords().isEmpty());
}

TEST_F(LetterWizard, BatchPrintLeavesOutIncompleteRecordsAndNeverPrintsABlankPage) {
    toWayOfPicking();
    wizard->howSelect->button(1)->click();
    click(wizard->btnNext);
    ASSERT_EQ(wizard->nbWizard->currentIndex(), 2);
    click(wizard->btnNext2);
    EXPECT_EQ(messages.value(0),
              QStringLiteral("You must select at least one patient\rbefore continuing."));
    selectCharts({QStringLiteral("ZZ1"), QStringLiteral("ZZ2"), QStringLiteral("ZZ3")});
    click(wizard->btnNext2);
    ASSERT_EQ(wizard->nbWizard->currentIndex(), 3);
    EXPECT_EQ(wizard->lblNoRecords->text(), QStringLiteral("3"));

    // Our three patients lack fields of the template: every record is left out.
    messages.clear();
    click(wizard->BtnPrint);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(errors.isEmpty());

    wizard->cbNoPrintMissing->setChecked(false);
    click(wizard->BtnPrint);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_GE(printed.first(), 3);
    EXPECT_TRUE(printedText.contains(QStringLiteral("Ann")));
    EXPECT_TRUE(printedText.contains(QStringLiteral("Cy")));
}

TEST_F(LetterWizard, AFilterNarrowsTheList) {
    toWayOfPicking();
    click(wizard->btnNext);
    const int all = wizard->grdPatients->rowCount();
    patient_filter::SetFilter(
        {patient_filter::MatchItem(QStringLiteral("Chart Number"), QStringLiteral("ZZ2"), false)},
        wizard->Data.tblPatient, wizard->Data.tblPatientLookup, wizard->Data.tblCaseLookup);
    wizard->FillGrid();
    ASSERT_EQ(wizard->grdPatients->rowCount(), 1);
    EXPECT_LT(1, all);
}

TEST(PagePreview, NavigationStaysWithinThePages) {
    rich::Document document;
    QTextCursor c(document.textDocument());
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Page %1").arg(i + 1));
    }
    TFormPPrev preview;
    preview.SetMemo(&document);
    ASSERT_EQ(preview.PageCount, 5);
    preview.UpdateNavigation();
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("1 of 5"));
    EXPECT_FALSE(preview.sbPrev->isEnabled());
    preview.edGotoPage->setText(QStringLiteral("3"));
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("3 of 5"));
    EXPECT_EQ(preview.wpPrev->currentPage(), 2);
    preview.sbNext->click();
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("4 of 5"));
    preview.sbLast->click();
    EXPECT_FALSE(preview.sbNext->isEnabled());
    EXPECT_FALSE(preview.sbLast->isEnabled());
    preview.edGotoPage->setText(QStringLiteral("9"));
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("5 of 5"));
    preview.edGotoPage->setText(QStringLiteral("0"));
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("1 of 5"));

    preview.cbZoom->setCurrentIndex(5);
    emit preview.cbZoom->activated(5);
    EXPECT_EQ(preview.wpPrev->zoomMode(), rich::PreviewView::ZoomMode::Percent);
    EXPECT_EQ(preview.wpPrev->zoomPercent(), 125);
    preview.cbZoom->setCurrentIndex(1);
    emit preview.cbZoom->activated(1);
    EXPECT_EQ(preview.wpPrev->zoomMode(), rich::PreviewView::ZoomMode::PageWidth);

    // The merge preview proposes the pages from the current one.
    TFormSkwzPrev merged;
    merged.SetMemo(&document);
    int proposed = 0;
    merged.OnPrintMerged = [&](int from, int) { proposed = from; };
    merged.edGotoPage->setText(QStringLiteral("2"));
    merged.sbPrint->click();
    EXPECT_EQ(proposed, 2);
}

using PrintAudit = MergeFixture;

TEST_F(PrintAudit, ARowOnlyWhenTheOptionAsksForIt) {
    TcpTable options(&connection);
    options.setTableName(QStringLiteral("ZVOPT"));
    options.Open();
    auto setAudit = [&](bool on) {
        options.first();
        if (options.eof())
            options.append();
        else
            options.edit();
        options.fieldByName(QStringLiteral("ARRA Audit")).setAsBoolean(on);
        options.post();
    };
    TcpTable audit(&connection);
    audit.setTableName(QStringLiteral("zvAUDM"));
    audit.Open();
    const int before = audit.recordCount();

    setAudit(false);
    EXPECT_EQ(print_audit::WritePrintAudit(&connection, QStringLiteral("ADM"),
                                           QStringLiteral("ZZ1"),
                                           print_audit::Details(QStringLiteral("all pages"))),
              print_audit::Result::NotAsked);
    EXPECT_EQ(print_audit::WritePrintAudit(nullptr, {}, {}, {}), print_audit::Result::NotAsked);

    setAudit(true);
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(15, 7, 9)));
    for (const char* range : {"all pages", "numbered pages", "selection only"})
        EXPECT_EQ(print_audit::WritePrintAudit(&connection, QStringLiteral("ADM"),
                                               QStringLiteral("ZZ1"),
                                               print_audit::Details(QString::fromLatin1(range))),
                  print_audit::Result::Written);
    setAudit(false);
    audit.refresh();
    ASSERT_EQ(audit.recordCount(), before + 3);
    audit.last();
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Table")).asString(), QStringLiteral("SKW"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("User")).asString(), QStringLiteral("ADM"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Action")).asString(), QStringLiteral("PRINT"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("JqxApplication")).asInteger(), 1);
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Chart Number")).asString(), QStringLiteral("ZZ1"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Details")).asString(),
              QStringLiteral("Print Notes: selection only"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Date Modified")).asDateTime().date(),
              QDate(2024, 3, 7));
}

} // namespace
