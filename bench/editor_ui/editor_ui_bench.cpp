// The editor's windows on a large practice: the time of each step a user waits on, from the
// click to the window standing ready (for a modal window: when its event loop starts). The demo
// practice is built in the work folder with --patients patients (100,000 by default), and
// --documents copies of a demo letter go into its Letter and Template folders (5,000).
//
//   editor_ui_bench [--patients N] [--documents N] [--work FOLDER] [--only STEP]
//
// Each step prints its wall time; the goal of each is at most 0.3 s on an idle machine.
#include "editor/documents/form_child.h"
#include "editor/documents/form_open_f.h"
#include "editor/documents/form_save_as.h"
#include "editor/documents/form_select_data_field.h"
#include "editor/merge/form_open_template.h"
#include "editor/merge/form_prep.h"
#include "editor/merge/patient_filter.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/cp_grid.h"
#include "library/controls/tab_list_box.h"
#include "platform/db/connection.h"
#include "platform/widgets/incremental_search.h"
#include "platform/widgets/locate_dialog.h"
#include "platform/widgets/message_dlg.h"
#include "tools/demo_practice/demo_practice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Set by --only: only steps whose label contains it run. Empty runs every step.
QString only;
// Counts the steps that went over 300 ms, for the summary line.
int slow = 0;

// Events are processed before the timer starts, so earlier work is not counted, and again before
// it stops, so the layout and painting that fn posted are counted. A skipped step prints nothing.
void step(const char* what, const std::function<void()>& fn) {
    if (!only.isEmpty() && !QString::fromLatin1(what).contains(only))
        return;
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    fn();
    QApplication::processEvents();
    const qint64 ms = timer.elapsed();
    slow += ms > 300;
    std::printf("%-46s %7lld ms%s\n", what, ms, ms > 300 ? "  (over 0.3 s)" : "");
    std::fflush(stdout);
}

// Runs fn, which opens a modal window; the window is closed as soon as its event loop runs.
void modal(const std::function<void()>& fn) {
    // A zero-interval timer fires once the modal window's event loop runs and rejects the active
    // modal QDialog. It keeps firing until fn returns and does nothing while no dialog is modal; a
    // modal widget that is not a QDialog stays open.
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    closer.start();
    fn();
}

// Copies of a demo document, up to count in the folder.
void fillFolder(const QString& folder, const QString& sample, int count) {
    // Existing copies are kept, so a rerun in the same work folder copies only the missing names
    // (BENCH00000, BENCH00001, …).
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name =
            QDir(folder).filePath(QStringLiteral("BENCH%1.skd").arg(i, 5, 10, QLatin1Char('0')));
        if (!QFile::exists(name))
            QFile::copy(sample, name);
    }
}

// The first .skd under SkwData whose name does not start with BENCH, so a copy is never taken as
// the sample. Returns empty when there is none, and main then exits 1.
QString findSample(const QString& practice) {
    QDirIterator it(practice + QStringLiteral("/SkwData"), {QStringLiteral("*.skd")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).fileName().startsWith(QLatin1String("BENCH")))
            return path;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    int patients = 100000;
    int documents = 5000;
    QString work;
    // Takes "--name value" pairs; unknown names are ignored and the last value of a name counts.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--patients") == 0)
            patients = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--documents") == 0)
            documents = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--work") == 0)
            work = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Set before QApplication is built, because the platform is chosen then; a value already in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString dir = work.isEmpty() ? temp.path() : work;
    QDir().mkpath(dir);
    // Settings the windows write go under the work folder instead of the user's configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir + QStringLiteral("/config")));

    tools::DemoPractice::Options o;
    o.programFolder = dir + QStringLiteral("/program");
    o.patients = patients;
    o.ifMissing = true;
    o.remember = false;
    tools::DemoPractice demo(o);
    QElapsedTimer build;
    // The time printed below also covers the copying of documents.
    build.start();
    demo.run();
    const QString practice = demo.practiceFolder(0);
    const QString sample = findSample(practice);
    if (sample.isEmpty()) {
        std::fprintf(stderr, "no demo document to copy\n");
        return 1;
    }
    for (const char* folder : {"Letter", "Template"})
        fillFolder(practice + QStringLiteral("/SkwData/") + QString::fromLatin1(folder), sample,
                   documents);
    std::printf("practice of %d patients, %d documents per folder (ready in %.1f s)\n\n", patients,
                documents, build.elapsed() / 1000.0);
    // Every message is answered with Ok, so no message box waits for a user.
    wid::setMessageHandler([](const wid::MessageRecord&) { return QMessageBox::Ok; });

    db::Connection connection;
    connection.setPath(practice);
    connection.connect();

    {
        // Held in a unique_ptr so that its destruction can be timed in the "close" step.
        std::unique_ptr<TFormPrep> wizard;
        step("wizard: open (letter list, tables)", [&] {
            wizard = std::make_unique<TFormPrep>(&connection);
            wizard->DataPath = practice;
            wizard->FormShow();
            wizard->show();
        });
        step("wizard: template list", [&] { wizard->fileTypes->button(4)->click(); });
        step("wizard: next to the way of picking", [&] {
            wizard->lbFiles->setCurrentRow(0);
            wizard->btnNext1->click();
        });
        step("wizard: next to the patient list", [&] {
            wizard->howSelect->button(0)->click();
            wizard->btnNext->click();
        });
        // Row counts are printed between steps, so they stay out of the timings.
        std::printf("  (%d rows)\n", wizard->grdPatients->model()->rowCount());
        step("wizard: scroll to the end and back", [&] {
            // Each scroll position gets its events processed before the next one, so each is laid
            // out and drawn.
            QScrollBar* bar = wizard->grdPatients->verticalScrollBar();
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            bar->setValue(bar->maximum() / 2);
            QApplication::processEvents();
            bar->setValue(0);
        });
        // Takes the chart in column 0 of the last row. textEdited is emitted by hand because
        // setText does not emit it.
        step("wizard: search a chart near the end", [&] {
            const int last = wizard->grdPatients->model()->rowCount() - 1;
            const QString chart = wizard->grdPatients->model()->index(last, 0).data().toString();
            wizard->edSearch->setText(chart);
            emit wizard->edSearch->textEdited(chart);
        });
        step("wizard: search a chart not there", [&] {
            wizard->edSearch->setText(QStringLiteral("ZZZZZZ"));
            emit wizard->edSearch->textEdited(QStringLiteral("ZZZZZZ"));
        });
        step("wizard: select all", [&] { wizard->brnSelectAll->click(); });
        step("wizard: locate a last name (find next)", [&] {
            wizard->wwLocateDialog1->setDataset(&wizard->Data.tblPatientLookup);
            wizard->wwLocateDialog1->setSearchValue(QStringLiteral("zzzq"));
            wizard->SpeedButton1Click();
        });
        step("wizard: next to print", [&] { wizard->btnNext2->click(); });
        std::printf("  (%s records)\n", qPrintable(wizard->lblNoRecords->text()));
        step("wizard: back to the patient list", [&] { wizard->btnBack->click(); });
        step("wizard: filter open (criteria dialog)",
             [&] { modal([&] { wizard->btnChooseClick(); }); });
        // Applies the filter items to the patient and lookup tables, then refills the grid; an
        // empty list removes the filter.
        auto filter = [&](const QStringList& items) {
            patient_filter::SetFilter(items, wizard->Data.tblPatient, wizard->Data.tblPatientLookup,
                                      wizard->Data.tblCaseLookup);
            wizard->FillGrid();
        };
        step("wizard: filter Last Name B to D",
             [&] { filter({patient_filter::RangeItem("Last Name", "B", "D", false)}); });
        std::printf("  (%d rows)\n", wizard->grdPatients->model()->rowCount());
        step("wizard: filter month of birth 5",
             [&] { filter({patient_filter::MatchItem("Date of Birth", "5", true)}); });
        std::printf("  (%d rows)\n", wizard->grdPatients->model()->rowCount());
        step("wizard: filter removed", [&] { filter({}); });
        step("wizard: back, by case, next (case list)", [&] {
            wizard->btnBack->click();
            wizard->howSelect->button(2)->click();
            wizard->btnNext->click();
        });
        std::printf("  (%d rows)\n", wizard->grdPatients->model()->rowCount());
        step("wizard: back, single patient", [&] {
            wizard->btnBack->click();
            wizard->howSelect->button(3)->click();
        });
        step("wizard: chart lookup drop-down", [&] {
            wizard->lucChartNumberSingle->dropDown();
            QApplication::processEvents();
            wizard->lucChartNumberSingle->closeUp(false);
        });
        // Uses the Chart Number of tblPatient's current record.
        step("wizard: chart typed, last case shown", [&] {
            wizard->lucChartNumberSingle->setText(
                wizard->Data.tblPatient.fieldByName(QStringLiteral("Chart Number")).asString());
            wizard->ShowCaseOfChart(true);
        });
        step("wizard: chart search window",
             [&] { modal([&] { wizard->lucChartNumberSingle->Search(); }); });
        step("wizard: case search window",
             [&] { modal([&] { wizard->lucCaseNumberSingle->Search(); }); });
        // The wizard is destroyed inside the timing.
        step("wizard: close", [&] { wizard.reset(); });
    }

    // The window is built and destroyed inside the lambda, so its tear-down is timed too.
    step("open document: letter list", [&] {
        TformOpenF open;
        open.SetDataPath(practice);
        open.PrepareOpen();
        open.show();
        QApplication::processEvents();
    });
    step("save as: letter list", [&] {
        TFormSaveAs save;
        save.SetDataPath(practice);
        save.PrepareFolders();
        save.show();
        QApplication::processEvents();
    });
    {
        // Made outside any step, so its construction is not timed. The field dialog opens for it,
        // and the next step deletes that dialog's instance.
        TformChild child;
        step("select data field: open", [&] {
            TformSelectDataField::ShowFor(&child, &connection);
            QApplication::processEvents();
        });
        step("select data field: close", [&] { delete TformSelectDataField::Instance(); });
    }
    step("insert template: picker", [&] {
        TformOpenTemplate picker(&connection);
        picker.SetDataPath(practice);
        picker.FillTemplateList();
        picker.show();
        QApplication::processEvents();
    });
    // The exit code is 0 even when steps go over 0.3 s.
    std::printf("\n%d step(s) over 0.3 s\n", slow);
    return 0;
}
