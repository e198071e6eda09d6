/*
 * Drives the letter wizard TFormPrep, its filter dialog TFormCriteria, the page previews and the
 * print audit, each suite once per database engine. The LetterWizard fixture records every message
 * and answers it Ok, and replaces printing with a recorder of page count, text and proposed first
 * page. Its helpers walk from the template page to the way-of-picking page and on to the patient
 * list. A test that expects a modal dialog queues a DialogAnswerer handler before the click that
 * opens the dialog, then checks allUsed or unexpected afterwards. Records are looked up by the
 * fixture's charts ZZ1 to ZZ3 and their cases.
 */
#include "editor/merge/form_criteria.h"
#include "editor/merge/form_page_preview.h"
#include "editor/merge/form_prep.h"
#include "editor/merge/patient_filter.h"
#include "editor/merge/print_audit.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/cp_grid.h"
#include "library/controls/cp_meter.h"
#include "library/controls/tab_list_box.h"
#include "platform/help/help_hook.h"
#include "platform/richtext/preview_view.h"
#include "platform/widgets/incremental_search.h"
#include "platform/widgets/locate_dialog.h"
#include "platform/widgets/message_dlg.h"
#include "tests/editor/merge/merge_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/mnemonics.h"
#include "tests/support/tab_list_checks.h"
#include "tests/support/typing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

namespace {

// The wizard is built on the fixture's connection and pointed at the first demo practice. FormShow
// runs without showing the window, and tests that need real focus or keys show it themselves.
class LetterWizard : public MergeFixture {
protected:
    void SetUp() override {
        MergeFixture::SetUp();
        // Every message box goes through this handler, which records its text and returns Ok at
        // once, so no test blocks on one.
        wid::setMessageHandler([this](const wid::MessageRecord& m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
        wizard = std::make_unique<TFormPrep>(&connection);
        wizard->DataPath = demo->practiceFolder(0);
        // Merge errors are reported to the fixture's resolver, which is where tests read errors.
        wizard->Data.AddMergeErrors = resolver->AddMergeErrors;
        // Printing is replaced: each merged print records its page count, the last print's text
        // and the page it proposes to start from.
        wizard->PrintMerged = [this](const rich::Document& output, int from) {
            printed << output.pageCount();
            printedText = output.plainText();
            proposed << from;
        };
        wizard->FormShow();
    }
    // Clears the handler so message boxes outside this fixture behave as usual again.
    void TearDown() override { wid::setMessageHandler({}); }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The first template, then the way of picking.
    void toWayOfPicking() {
        // Picks file type 4 and the first template row before Next. The assertion stops the test
        // if that type lists no template.
        wizard->fileTypes->button(4)->click();
        ASSERT_GT(wizard->lbFiles->count(), 0);
        wizard->lbFiles->setCurrentRow(0);
        click(wizard->btnNext1);
        ASSERT_EQ(wizard->nbWizard->currentIndex(), 1);
    }
    // The list of patients (the last case of each).
    void toPatientList() {
        toWayOfPicking();
        // Way of picking 0 leads to the patient list on page 2.
        wizard->howSelect->button(0)->click();
        click(wizard->btnNext);
        ASSERT_EQ(wizard->nbWizard->currentIndex(), 2);
    }
    int rows() const { return wizard->grdPatients->model()->rowCount(); }
    // Charts are read from the grid's first column.
    QString chartOfRow(int row) const {
        return wizard->grdPatients->model()->index(row, 0).data().toString();
    }
    // Adds whole rows to the selection without clearing it, so rows selected earlier stay
    // selected.
    void selectCharts(const QStringList& charts) {
        for (int r = 0; r < rows(); ++r)
            if (charts.contains(chartOfRow(r)))
                wizard->grdPatients->selectionModel()->select(
                    wizard->grdPatients->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The chart shown in the grid's current row, which follows the patient table's position.
    QString currentChart() const { return chartOfRow(wizard->grdPatients->currentIndex().row()); }

    std::unique_ptr<TFormPrep> wizard;
    QStringList messages;
    // One page count per merged print, so its size counts the prints.
    QList<int> printed;
    QList<int> proposed;
    QString printedText;
};

// mnemonicClashes returns an empty string when no two widgets share an Alt key. Each page is
// checked, then the single-patient panel and the Locate dialog.
TEST_P(LetterWizard, EachAltKeyOfAPageBelongsToOneThing) {
    wizard->show();
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    for (int page = 0; page < wizard->nbWizard->count(); ++page) {
        wizard->nbWizard->setCurrentIndex(page);
        EXPECT_EQ(mnemonicClashes(wizard.get()), "") << "page " << page;
    }
    wizard->nbWizard->setCurrentIndex(1);
    wizard->howSelect->button(3)->click();
    EXPECT_EQ(mnemonicClashes(wizard.get()), "") << "with the single patient";
    wizard->howSelect->button(0)->click();
    EXPECT_EQ(mnemonicClashes(wizard->wwLocateDialog1), "") << "Locate";

    // Alt+N on the record list is Next, which wants a selected patient.
    wizard->nbWizard->setCurrentIndex(0);
    // Back on page 0, the helper walks forward to the patient list with nothing selected.
    toPatientList();
    wizard->grdPatients->clearSelection();
    messages.clear();
    QTest::keyClick(wizard.get(), Qt::Key_N, Qt::AltModifier);
    // The key clicks the button as a press of it shows, a moment later.
    for (int i = 0; i < 100 && messages.isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(messages, QStringList{"You must select at least one patient\rbefore continuing."});

    // Alt+F opens the filter, whose keys are its own too.
    DialogAnswerer answers;
    // The value stays "not shown" if the filter never opens, so the final check fails in that case
    // as well.
    std::string filterClashes = "not shown";
    answers.then([&](QDialog& dialog) {
        filterClashes = mnemonicClashes(&dialog);
        dialog.reject();
    });
    QTest::keyClick(wizard.get(), Qt::Key_F, Qt::AltModifier);
    // Waits the same way until the handler has answered a dialog.
    for (int i = 0; i < 100 && answers.answered() == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(filterClashes, "");
}

TEST_P(LetterWizard, TheDocumentListShowsEveryColumnWhole) {
    wizard->show();
    // Each file type button is clicked and events are processed so the list refills. cutCells then
    // names any cell, over four columns, whose text does not fit.
    for (int type = 0; type < wizard->fileTypes->buttons().size(); ++type) {
        QTest::mouseClick(wizard->fileTypes->button(type), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(cutCells(wizard->lbFiles, 4), "") << "file type " << type;
    }
}

TEST_P(LetterWizard, NextNamesWhatWentWrongWithTheDocument) {
    // A damaged template says so instead of asking for a document.
    toWayOfPicking();
    // The first template's file is overwritten, so its content is read first.
    QFile file(wizard->TemplatePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    // The guard writes the content back at scope exit, even when an assertion ends the test early,
    // so later tests still find the template whole.
    const auto restored = qScopeGuard([&] {
        if (file.open(QIODevice::WriteOnly))
            file.write(kept);
    });
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();
    // Back on the template page, Next reads the damaged file. It must give exactly one message and
    // stay on page 0.
    wizard->nbWizard->setCurrentIndex(0);
    messages.clear();
    click(wizard->btnNext1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("not an RTF document")))
        << messages.first().toStdString();
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 0);
}

TEST_P(LetterWizard, SinglePatientAndCaseTakesOnlyAPairThatExists) {
    // The document list shows its four columns under their captions.
    EXPECT_EQ(wizard->rhTabListHeader2->Sections(),
              (QStringList{"Title", "Author", "Last Modified", "File Name"}));
    // Checked while the wizard is hidden; the header's height is checked once it is shown, against
    // two lines of its font.
    EXPECT_EQ(wizard->lbFiles->ColumnPixels(0), 168);
    wizard->show();
    EXPECT_LT(wizard->rhTabListHeader2->height(), 2 * wizard->fontMetrics().height());
    wizard->hide();
    toWayOfPicking();
    EXPECT_FALSE(wizard->lblTitle->text().isEmpty());
    wizard->howSelect->button(3)->click();
    // isVisibleTo asks whether the panel would show with the wizard, which is hidden here.
    EXPECT_TRUE(wizard->pnlChartCase->isVisibleTo(wizard.get()));
    // Typed in lower case, the chart is written as chart numbers are.
    QTest::keyClicks(wizard->lucChartNumberSingle->editor(), QStringLiteral("zz1"));
    EXPECT_EQ(wizard->lucChartNumberSingle->text(), QStringLiteral("ZZ1"));
    EXPECT_FALSE(wizard->btnNext->isEnabled()); // until the chart's last case is shown
    (void)QTest::qWaitFor([&] { return wizard->lucCaseNumberSingle->text() == "900002"; });
    ASSERT_EQ(wizard->lucCaseNumberSingle->text(), QStringLiteral("900002"));
    EXPECT_TRUE(wizard->btnNext->isEnabled());
    // Birth date, name and description all describe the case that was filled in.
    EXPECT_EQ(wizard->labBirthDate->text(), QStringLiteral("3/7/2024"));
    EXPECT_EQ(wizard->labPatientName->text().trimmed(), QStringLiteral("O'Brien, Ann"));
    EXPECT_EQ(wizard->labCaseDescription->text().trimmed(), QStringLiteral("Second case"));

    // The case list holds the chart's cases only.
    wizard->lucCaseNumberSingle->dropDown();
    auto* list = wizard->lucCaseNumberSingle->findChild<QAbstractItemView*>("lookupList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 2);
    wizard->lucCaseNumberSingle->closeUp(false);

    // Another chart's case is refused.
    wizard->lucCaseNumberSingle->setText(QStringLiteral("900003"));
    click(wizard->btnNext);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "For Single Patient, you must choose\ra chart and case number.")});
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 1);

    // A valid pair jumps straight to page 3, with one record and the case table positioned on that
    // chart and case.
    wizard->lucCaseNumberSingle->setText(QStringLiteral("900001"));
    click(wizard->btnNext);
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 3);
    EXPECT_EQ(wizard->lblNoRecords->text(), QStringLiteral("1"));
    EXPECT_EQ(wizard->Data.tblCase.fieldByName(QStringLiteral("Case Number")).asString(),
              QStringLiteral("900001"));
    EXPECT_EQ(wizard->Data.tblCase.fieldByName(QStringLiteral("Chart Number")).asString(),
              QStringLiteral("ZZ1"));
    // Going back leaves no selected record behind.
    click(wizard->btnBack3);
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 1);
    EXPECT_TRUE(wizard->SelectedRecords().isEmpty());

    // Another way of picking lists every case again.
    wizard->howSelect->button(2)->click();
    click(wizard->btnNext);
    ASSERT_EQ(wizard->nbWizard->currentIndex(), 2);
    EXPECT_GT(rows(), 3);
    EXPECT_TRUE(wizard->SelectedRecords().isEmpty());
}

TEST_P(LetterWizard, TabRightAfterTypingAChartReachesItsCase) {
    toWayOfPicking();
    wizard->howSelect->button(3)->click();
    wizard->show();
    wizard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    QLineEdit* chart = wizard->lucChartNumberSingle->editor();
    chart->setFocus();
    QTest::keyClicks(chart, QStringLiteral("ZZ1"));
    QTest::keyClick(chart, Qt::Key_Tab);
    // Checked right after Tab, without waiting: the case must already be filled in when focus
    // reaches its box.
    EXPECT_EQ(wizard->lucCaseNumberSingle->text(), QStringLiteral("900002"));
    EXPECT_TRUE(wizard->lucCaseNumberSingle->editor()->hasFocus());
}

// Text typed into the case box that can be no case number matches no case.
TEST_P(LetterWizard, ACaseThatCanBeNoNumberMatchesNothing) {
    toWayOfPicking();
    wizard->howSelect->button(3)->click();
    QTest::keyClicks(wizard->lucChartNumberSingle->editor(), QStringLiteral("ZZ1"));
    (void)QTest::qWaitFor([&] { return wizard->lucCaseNumberSingle->text() == "900002"; });
    ASSERT_EQ(wizard->lucCaseNumberSingle->text(), QStringLiteral("900002"));
    ASSERT_EQ(wizard->labCaseDescription->text().trimmed(), QStringLiteral("Second case"));
    QLineEdit* box = wizard->lucCaseNumberSingle->editor();
    // The box keeps whatever was typed, and no message appears.
    for (const QString& typed : notANumber()) {
        typeOver(box, typed);
        EXPECT_EQ(box->text(), typed);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_P(LetterWizard, EveryPageHasItsHelp) {
    QTemporaryDir root;
    // The hook points at a help file path in the temporary folder. The stubbed opener reports
    // success, so no help viewer starts.
    help::HookHelpSystem hook(root.filePath(QStringLiteral("Scrivora.chm")));
    help::HookHelpSystem::SetOpenerForTesting([](const QUrl&) { return true; });
    for (const char* name : {"btnHelp0", "btnHelp1", "btnHelp2", "btnHelp3"}) {
        auto* button = wizard->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        // All four help buttons, one per page, open the same topic.
        EXPECT_EQ(hook.lastTopic(), 15) << name;
    }
    help::HookHelpSystem::SetOpenerForTesting({});
}

TEST_P(LetterWizard, EnterGoesToTheNextPage) {
    // Index i is the Next button of page i. Visiting page 1, then 2, then 0 also checks that the
    // default moves back when going to an earlier page.
    const QList<QPushButton*> next{wizard->btnNext1, wizard->btnNext, wizard->btnNext2};
    for (int page : {1, 2, 0}) {
        wizard->nbWizard->setCurrentIndex(page);
        for (int i = 0; i < next.size(); ++i)
            EXPECT_EQ(next[i]->isDefault(), i == page) << page << " " << i;
    }
}

TEST_P(LetterWizard, TheFilterDialogByKeyboard) {
    toPatientList();
    DialogAnswerer answers;
    answers.then([](QDialog& dialog) {
        auto* criteria = qobject_cast<TFormCriteria*>(&dialog);
        ASSERT_NE(criteria, nullptr);
        // Alt+F reaches the field list.
        bool labelled = false;
        for (auto* label : dialog.findChildren<QLabel*>())
            labelled =
                labelled || (label->text() == "&Fields" && label->buddy() == criteria->lbFields);
        EXPECT_TRUE(labelled);
        // A date field chosen with the keys offers "Month Only".
        criteria->lbFields->setFocus();
        const auto dates = criteria->lbFields->findItems("Date of Birth", Qt::MatchExactly);
        ASSERT_EQ(dates.size(), 1);
        // Starting one row above Date of Birth, the Down key lands on it, as a user moving by keys
        // would.
        criteria->lbFields->setCurrentRow(criteria->lbFields->row(dates.first()) - 1);
        QTest::keyClick(criteria->lbFields, Qt::Key_Down);
        EXPECT_EQ(criteria->lbFields->currentItem(), dates.first());
        EXPECT_FALSE(criteria->cbNoYear->isHidden());
        dialog.reject();
    });
    click(wizard->btnChoose);
    EXPECT_TRUE(answers.allUsed());
}

// "Month Only" comes and goes with date fields without moving the buttons: a click aimed at
// Add before a date field was chosen still lands on Add.
TEST_P(LetterWizard, TheFilterButtonsStayWhereTheyAre) {
    toPatientList();
    DialogAnswerer answers;
    answers.then([](QDialog& dialog) {
        // A failed step leaves no dialog waiting for a click.
        const auto close = qScopeGuard([&] {
            if (dialog.isVisible())
                dialog.reject();
        });
        auto* criteria = qobject_cast<TFormCriteria*>(&dialog);
        ASSERT_NE(criteria, nullptr);
        dialog.activateWindow();
        ASSERT_TRUE(waitUntilActive(&dialog));
        // Rectangles in dialog coordinates, so a move of any parent widget shows up too.
        auto place = [&](QWidget* w) { return QRect(w->mapTo(&dialog, QPoint()), w->size()); };
        auto choose = [&](const char* field) {
            const auto items = criteria->lbFields->findItems(field, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << field;
            criteria->lbFields->scrollToItem(items.first());
            QTest::mouseClick(criteria->lbFields->viewport(), Qt::LeftButton, {},
                              criteria->lbFields->visualItemRect(items.first()).center());
            // Clicks the centre of the field's row after scrolling it into view.
            QCoreApplication::processEvents(); // the layout follows what was shown or hidden
        };
        const QList<QWidget*> buttons{criteria->btnAdd, criteria->btnDelete, criteria->BtnClear,
                                      criteria->lbSelection};
        QList<QRect> before;
        for (QWidget* w : buttons)
            before << place(w);
        const QSize size = dialog.size();
        // The point a user aimed at Add before the date field made Month Only appear.
        const QPoint aimedAtAdd = before[0].center();

        choose("Date of Birth");
        ASSERT_FALSE(criteria->cbNoYear->isHidden());
        for (int i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(place(buttons[i]), before[i]) << buttons[i]->objectName().toStdString();
        EXPECT_EQ(dialog.size(), size);
        QTest::keyClicks(criteria->edValue, "3/7/2024");
        // The widget under that old point must still be Add.
        QWidget* target = dialog.childAt(aimedAtAdd);
        ASSERT_EQ(target, criteria->btnAdd);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&dialog, aimedAtAdd));
        EXPECT_EQ(criteria->lbSelection->count(), 1);

        choose("Chart Number");
        ASSERT_TRUE(criteria->cbNoYear->isHidden());
        for (int i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(place(buttons[i]), before[i]) << buttons[i]->objectName().toStdString();
        // OK applies the birth date of ZZ1 as the filter. The list then holds ZZ1 and fewer than
        // ten rows.
        clickButton(dialog, "btnOK");
    });
    click(wizard->btnChoose);
    EXPECT_TRUE(answers.allUsed());
    QStringList charts;
    for (int r = 0; r < rows(); ++r)
        charts << chartOfRow(r);
    EXPECT_TRUE(charts.contains(QStringLiteral("ZZ1"))) << charts.join(',').toStdString();
    EXPECT_LT(charts.size(), 10);
}

TEST_P(LetterWizard, TemplateInsertionMergesExactlyThePairChosen) {
    // A chart with one of its own cases merges that case's data and selects exactly one record.
    ASSERT_TRUE(wizard->PrepareForRecord(QStringLiteral("ZZ1"), QStringLiteral("900001")));
    EXPECT_EQ(wizard->Data.MergeText(QStringLiteral("Case.Description")).trimmed(),
              QStringLiteral("First case"));
    EXPECT_EQ(wizard->Data.MergeText(QStringLiteral("Patient.First Name")).trimmed(),
              QStringLiteral("Ann"));
    EXPECT_EQ(wizard->SelectedRecords().size(), 1);
    EXPECT_TRUE(errors.isEmpty());

    // Another chart's case, a case that is no number, no chart: nobody's data.
    const QStringList pairs[] = {{"ZZ3", "900001"}, {"ZZ1", "9OO001"}, {"", "900001"}};
    for (const QStringList& pair : pairs) {
        errors.clear();
        EXPECT_FALSE(wizard->PrepareForRecord(pair[0], pair[1])) << pair.join('/').toStdString();
        for (const char* field : {"Case.Description", "Patient.First Name", "Patient.Last Name"})
            EXPECT_TRUE(wizard->Data.MergeText(QString::fromLatin1(field)).isEmpty())
                << pair.join('/').toStdString() << " " << field;
        // Each refused pair leaves the three fields asked for empty, and each empty field adds one
        // error.
        EXPECT_EQ(errors.size(), 3);
    }
}

TEST_P(LetterWizard, BatchPrintLeavesOutIncompleteRecordsAndNeverPrintsABlankPage) {
    toWayOfPicking();
    // Way of picking 1 also leads to the patient list, which starts with nothing selected.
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
    // With cbNoPrintMissing checked, all three records lack a template field. Nothing is printed
    // and one message says so.
    click(wizard->BtnPrint);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(errors.isEmpty());

    wizard->cbNoPrintMissing->setChecked(false);
    // While the merge runs, the "Printer" dialog shows its progress bar.
    int meterHeight = -1;
    QTimer watch;
    // A zero-interval timer fires whenever events are processed while the print runs. It keeps the
    // tallest height seen of the visible progress meter.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("TDlgPrintCancel") && top->isVisible()) {
                auto* meter = top->findChild<TCPMeter*>(QStringLiteral("mProgress"));
                if (meter && meter->isVisible())
                    meterHeight = std::max(meterHeight, meter->height());
            }
    });
    watch.start(0);
    click(wizard->BtnPrint);
    watch.stop();
    EXPECT_GE(meterHeight, 21);
    ASSERT_EQ(printed.size(), 1);
    // One print of at least three pages, proposed from page 0 and holding two of the patients'
    // names.
    EXPECT_EQ(proposed, QList<int>{0}) << "a merged print proposes all pages";
    EXPECT_GE(printed.first(), 3);
    EXPECT_TRUE(printedText.contains(QStringLiteral("Ann")));
    EXPECT_TRUE(printedText.contains(QStringLiteral("Cy")));
}

TEST_P(LetterWizard, TheFilterDialogNarrowsTheListAndEmptiesTheSelection) {
    toPatientList();
    const int all = rows();
    ASSERT_GT(all, 3);
    // Select all selects every listed row.
    wizard->brnSelectAll->click();
    EXPECT_EQ(wizard->SelectedRecords().size(), all);
    // Builds a dialog handler that adds one criterion, Chart Number equal to the given chart, and
    // confirms with OK.
    auto filterOn = [](const QString& chart) {
        return [chart](QDialog& dialog) {
            auto* criteria = qobject_cast<TFormCriteria*>(&dialog);
            ASSERT_NE(criteria, nullptr);
            // Computed columns are no filter fields.
            EXPECT_TRUE(criteria->lbFields->findItems("Full Name", Qt::MatchExactly).isEmpty());
            const auto items = criteria->lbFields->findItems("Chart Number", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            criteria->lbFields->setCurrentItem(items.first());
            criteria->setedittype();
            criteria->edValue->setText(chart);
            clickButton(dialog, "btnAdd");
            clickButton(dialog, "btnOK");
        };
    };
    DialogAnswerer answers;
    answers.then(filterOn(QStringLiteral("ZZ2")));
    click(wizard->btnChoose);
    EXPECT_TRUE(answers.allUsed());
    // The filter leaves only ZZ2, and the earlier select-all selection is emptied.
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(chartOfRow(0), QStringLiteral("ZZ2"));
    EXPECT_TRUE(wizard->SelectedRecords().isEmpty());

    // A filter that leaves nobody: Next is refused.
    answers.then(filterOn(QStringLiteral("NOBODY")));
    click(wizard->btnChoose);
    EXPECT_EQ(rows(), 0);
    messages.clear();
    click(wizard->btnNext2);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "You must select at least one patient\rbefore continuing.")});
    EXPECT_EQ(wizard->nbWizard->currentIndex(), 2);
    EXPECT_EQ(answers.unexpected(), 0);
}

// Values with quotes typed into "Field is:" filter for exactly those names.
TEST_P(LetterWizard, AFilterValueWithQuotesFindsItsPatient) {
    const QList<std::pair<QString, QString>> named{
        {"ZQ1", "\"Bob"}, {"ZQ2", "\"Smith\""}, {"ZQ3", "'t Hooft"}, {"ZQ4", "'''t Hooft'"}};
    // Four patients whose last names hold double or single quotes are appended for this test only.
    TcpTable patients(&connection);
    patients.setTableName(QStringLiteral("ZVPAT"));
    patients.Open();
    for (const auto& [chart, last] : named) {
        patients.append();
        patients.fieldByName(QStringLiteral("Chart Number")).setAsString(chart);
        patients.fieldByName(QStringLiteral("Last Name")).setAsString(last);
        patients.post();
    }
    struct Remove {
        TcpTable& table;
        // Removes the four rows at scope exit, even if an assertion fails, by locating each chart.
        ~Remove() {
            for (const char* chart : {"ZQ1", "ZQ2", "ZQ3", "ZQ4"})
                if (table.locate(QStringLiteral("Chart Number"), {QString::fromLatin1(chart)}))
                    table.remove();
        }
    } remove{patients};

    toPatientList();
    DialogAnswerer answers;
    // One handler is queued per name, each just before its click. The value is typed key by key,
    // and the list must then show exactly that name's chart.
    for (const auto& [chart, last] : named) {
        answers.then([last = last](QDialog& dialog) {
            auto* criteria = qobject_cast<TFormCriteria*>(&dialog);
            ASSERT_NE(criteria, nullptr);
            const auto items = criteria->lbFields->findItems("Last Name", Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            criteria->lbFields->scrollToItem(items.first());
            QTest::mouseClick(criteria->lbFields->viewport(), Qt::LeftButton, {},
                              criteria->lbFields->visualItemRect(items.first()).center());
            ASSERT_EQ(criteria->lbFields->currentItem(), items.first());
            QTest::keyClicks(criteria->edValue, last);
            clickButton(dialog, "btnAdd");
            clickButton(dialog, "btnOK");
        });
        click(wizard->btnChoose);
        ASSERT_EQ(rows(), 1) << last.toStdString();
        EXPECT_EQ(chartOfRow(0), chart);
    }
    EXPECT_TRUE(answers.allUsed());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_P(LetterWizard, TheDeleteKeyRemovesTheSelectedCriterion) {
    toPatientList();
    DialogAnswerer answers;
    QStringList left;
    answers.then([&](QDialog& dialog) {
        auto* criteria = qobject_cast<TFormCriteria*>(&dialog);
        ASSERT_NE(criteria, nullptr);
        const auto items = criteria->lbFields->findItems("Chart Number", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        criteria->lbFields->setCurrentItem(items.first());
        // Two criteria are added, for ZZ2 and for NOBODY. Delete on row 1 must remove NOBODY's
        // criterion.
        for (const char* chart : {"ZZ2", "NOBODY"}) {
            QTest::keyClicks(criteria->edValue, QString::fromLatin1(chart));
            clickButton(dialog, "btnAdd");
        }
        ASSERT_EQ(criteria->lbSelection->count(), 2);
        criteria->lbSelection->setFocus();
        criteria->lbSelection->setCurrentRow(1);
        QTest::keyClick(criteria->lbSelection, Qt::Key_Delete);
        for (int i = 0; i < criteria->lbSelection->count(); ++i)
            left << criteria->lbSelection->item(i)->text();
        clickButton(dialog, "btnOK");
    });
    click(wizard->btnChoose);
    EXPECT_EQ(answers.unexpected(), 0);
    // The remaining criterion's text as the dialog lists it, including its trailing blank.
    EXPECT_EQ(left, QStringList{"Chart Number with the Value of ZZ2 "});
    ASSERT_EQ(rows(), 1) << "the deleted criterion does not filter";
    EXPECT_EQ(chartOfRow(0), QStringLiteral("ZZ2"));
}

TEST_P(LetterWizard, SearchAndLocateMoveTheListWithoutChangingTheSelection) {
    toPatientList();
    selectCharts({QStringLiteral("ZZ2")});
    // The search box upper-cases what is typed and moves both the patient table and the grid's
    // current row to ZZ3. It does not change the one selected row.
    QTest::keyClicks(wizard->edSearch, QStringLiteral("zz3"));
    EXPECT_EQ(wizard->edSearch->text(), QStringLiteral("ZZ3"));
    EXPECT_EQ(wizard->Data.tblPatient.fieldByName(QStringLiteral("Chart Number")).asString(),
              QStringLiteral("ZZ3"));
    EXPECT_EQ(currentChart(), QStringLiteral("ZZ3"));
    ASSERT_EQ(wizard->SelectedRecords().size(), 1);

    // A blank toggles the current row.
    QTest::keyClick(wizard->grdPatients, Qt::Key_Space);
    EXPECT_EQ(wizard->SelectedRecords().size(), 2);
    QTest::keyClick(wizard->grdPatients, Qt::Key_Space);
    EXPECT_EQ(wizard->SelectedRecords().size(), 1);

    // The locate dialog searches the last names anywhere, without regard to case.
    DialogAnswerer answers;
    answers.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Locate Patient"));
        // The locate value is part of the last name, in other case, and it finds ZZ1.
        dialog.findChild<QLineEdit*>("edValue")->setText(QStringLiteral("'BRIEN"));
        clickButton(dialog, "btnFindFirst");
    });
    click(wizard->sbLocate);
    EXPECT_TRUE(answers.allUsed());
    EXPECT_EQ(wizard->Data.tblPatient.fieldByName(QStringLiteral("Chart Number")).asString(),
              QStringLiteral("ZZ1"));
    EXPECT_EQ(currentChart(), QStringLiteral("ZZ1"));
    // Find next: no other O'Brien, the list stays.
    click(wizard->SpeedButton1);
    EXPECT_EQ(currentChart(), QStringLiteral("ZZ1"));
    EXPECT_EQ(wizard->SelectedRecords().size(), 1);
    EXPECT_EQ(answers.unexpected(), 0);
}

TEST_P(LetterWizard, PreviewShowsTheMergedLettersAndWritesNoMergeErrors) {
    toPatientList();
    selectCharts({QStringLiteral("ZZ1"), QStringLiteral("ZZ2"), QStringLiteral("ZZ3")});
    click(wizard->btnNext2);
    ASSERT_EQ(wizard->nbWizard->currentIndex(), 3);
    wizard->cbNoPrintMissing->setChecked(false);
    DialogAnswerer answers;
    int pages = 0;
    // The preview is titled as the wizard and opens on page 1. Printing after going to page 2
    // proposes page 2.
    answers.then([&](QDialog& dialog) {
        auto* preview = qobject_cast<TFormSkwzPrev*>(&dialog);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), wizard->lblTitle->text());
        pages = preview->PageCount;
        EXPECT_EQ(preview->Pages->text(), QStringLiteral("1 of %1").arg(pages));
        // Printing from the preview proposes the pages from the one shown.
        preview->edGotoPage->setText(QStringLiteral("2"));
        preview->sbPrint->click();
        preview->close();
    });
    click(wizard->btnPrintPreview);
    EXPECT_TRUE(answers.allUsed());
    EXPECT_GE(pages, 3);
    EXPECT_EQ(proposed, QList<int>{2});
    // The preview merges with missing fields but adds no merge error.
    EXPECT_TRUE(errors.isEmpty());

    // Left-out records stay out of the preview: all three lack a field.
    wizard->cbNoPrintMissing->setChecked(true);
    messages.clear();
    click(wizard->btnPrintPreview);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(answers.unexpected(), 0);
}

TEST(PagePreview, NavigationStaysWithinThePages) {
    rich::Document document;
    QTextCursor c(document.textDocument());
    // Five pages, with a page break before each one but the first.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Page %1").arg(i + 1));
    }
    TFormPPrev preview;
    preview.SetMemo(&document);
    ASSERT_EQ(preview.PageCount, 5);
    // Shown, the page is as the zoom list says, whatever zoom was set before.
    preview.wpPrev->setZoomPercent(100);
    preview.show();
    EXPECT_EQ(preview.cbZoom->currentText(), QStringLiteral("Full Page"));
    EXPECT_EQ(preview.wpPrev->zoomMode(), rich::PreviewView::ZoomMode::FullPage);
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
    // Page numbers out of range are clamped: 9 shows page 5 and 0 shows page 1.
    preview.edGotoPage->setText(QStringLiteral("9"));
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("5 of 5"));
    preview.edGotoPage->setText(QStringLiteral("0"));
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("1 of 5"));

    preview.cbZoom->setCurrentIndex(5);
    // activated is emitted by hand because setCurrentIndex alone emits only currentIndexChanged.
    // Index 5 sets 125 percent and index 1 sets page width.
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
    // The merge preview passes the current page number to OnPrintMerged as the first page.
    merged.OnPrintMerged = [&](int from, int) { proposed = from; };
    merged.edGotoPage->setText(QStringLiteral("2"));
    merged.sbPrint->click();
    EXPECT_EQ(proposed, 2);
}

// Keys go where the user's focus is, as from the keyboard.
static void typeAtFocus(const QString& keys) {
    // Sends each character to whichever widget has focus. The cast to char only suits characters
    // below 256.
    for (const QChar c : keys)
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
}

TEST(PagePreview, APageNumberOfTwoDigitsAndEnterShowThatPage) {
    rich::Document document;
    QTextCursor c(document.textDocument());
    for (int i = 0; i < 12; ++i) {
        if (i > 0)
            rich::Document::insertPageBreak(c);
        c.insertText(QStringLiteral("Page %1").arg(i + 1));
    }
    TFormPPrev preview;
    preview.SetMemo(&document);
    preview.show();
    preview.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    QTest::mouseClick(preview.edGotoPage, Qt::LeftButton);
    // Ctrl+A selects the box's text, so typing replaces it: "1" shows page 1, then "12" shows page
    // 12.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    typeAtFocus(QStringLiteral("12"));
    EXPECT_EQ(preview.Pages->text(), QStringLiteral("12 of 12"));
    // Enter in the page box must not close the preview. It moves focus to the pages and leaves
    // Closed false.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(preview.isVisible()) << "Enter closed the preview";
    EXPECT_FALSE(preview.Closed);
    EXPECT_EQ(QApplication::focusWidget(), preview.wpPrev);
    // Enter on the pages does not close it either; Close does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(preview.isVisible());
    // Only the close button sets Closed.
    QTest::mouseClick(preview.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(preview.Closed);
}

using PrintAudit = MergeFixture;

TEST_P(PrintAudit, ARowOnlyWhenTheOptionAsksForIt) {
    TcpTable options(&connection);
    options.setTableName(QStringLiteral("ZVOPT"));
    options.Open();
    // Writes the ARRA Audit flag into the single options row, appending that row when the table is
    // empty.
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
    // No row is written while the option is off, and none for a null connection.
    EXPECT_EQ(print_audit::WritePrintAudit(nullptr, {}, {}, {}), print_audit::Result::NotAsked);

    setAudit(true);
    // The fixed clock makes the audit date predictable.
    sys::FixedClock clock(QDateTime(QDate(2024, 3, 7), QTime(15, 7, 9)));
    for (const char* range : {"all pages", "numbered pages", "selection only"})
        EXPECT_EQ(print_audit::WritePrintAudit(&connection, QStringLiteral("ADM"),
                                               QStringLiteral("ZZ1"),
                                               print_audit::Details(QString::fromLatin1(range))),
                  print_audit::Result::Written);
    // The option is switched off again before the checks, so later tests find it off.
    setAudit(false);
    audit.refresh();
    // Each of the three writes adds exactly one row, and the last row is the selection-only print.
    ASSERT_EQ(audit.recordCount(), before + 3);
    audit.last();
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Table")).asString(), QStringLiteral("SKW"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("User")).asString(), QStringLiteral("ADM"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Action")).asString(), QStringLiteral("PRINT"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("JqxApplication")).asInteger(), 1);
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Chart Number")).asString(), QStringLiteral("ZZ1"));
    // The range is stored after a "Print Notes: " prefix.
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Details")).asString(),
              QStringLiteral("Print Notes: selection only"));
    EXPECT_EQ(audit.fieldByName(QStringLiteral("Date Modified")).asDateTime().date(),
              QDate(2024, 3, 7));
}

// Each suite runs once per engine, and engineName names each run.
INSTANTIATE_TEST_SUITE_P(Engines, LetterWizard, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);
INSTANTIATE_TEST_SUITE_P(Engines, PrintAudit, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

} // namespace
