// The Letter Wizard's batch merge on a demo practice: a one-page template with 20 merge fields
// (patient, case, insurance carrier, provider, practice and system) merged for 1,000 patients
// (their last case), then printed to PDF; side by side with LibreOffice headless converting the
// same merged RTF to PDF. Each side runs as a child process (best of three), so wall time and
// peak memory are measured the same way.
//
//   merge_bench [--records N] [--work FOLDER] [--server CONNINFO]
//
// With --server the demo's tables are on that database server (moved there by SkMove's code
// the first time, CONNINFO a superuser's login); the children log in with libpq's defaults.
//
// MERGE_BENCH_STEPS=1 makes our children print the time of each step.
#include "bench/child_run.h"
#include "editor/documents/form_child.h"
#include "editor/merge/merge_errors.h"
#include "editor/merge/merge_resolver.h"
#include "editor/merge/merge_run.h"
#include "platform/db/connection.h"
#include "platform/richtext/document.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/part_printer.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tools/demo_practice/demo_practice.h"
#include "tools/practice_move/practice_move.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTextCursor>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using bench::best;
using bench::report;

const char* const kFields[] = {
    "Patient.First Name",
    "Patient.Last Name",
    "Patient.Street 1",
    "Patient.City",
    "Patient.State",
    "Patient.Zip Code",
    "Patient.Chart Number",
    "Patient.Date of Birth",
    "Patient.Last Payment Amount",
    "Case.Case Number",
    "Case.Description",
    "Insurance Carrier #1.Name",
    "Insurance Carrier #1.Street 1",
    "Insurance Carrier #1.Phone",
    "Assigned Provider.First Name",
    "Assigned Provider.Last Name",
    "Practice.Practice Name",
    "Practice.Phone",
    "System.Long Date",
    "System.Numeric Date",
};

// A one-page letter: every field on a line of its own after its label, then some paragraphs.
void writeTemplate(const QString& path) {
    rich::Document doc;
    QTextCursor c(doc.textDocument());
    for (const char* field : kFields) {
        c.insertText(QString::fromLatin1(field).section(QLatin1Char('.'), 1) +
                     QStringLiteral(": "));
        doc.insertMergeField(c, QString::fromLatin1(field));
        c.insertBlock();
    }
    for (int p = 0; p < 3; ++p) {
        c.insertText(
            QStringLiteral("Thank you for your visit. We have reviewed the results of your "
                           "examination and the reports of the laboratory; please call "
                           "the office to discuss them at your convenience. "));
        c.insertBlock();
    }
    c.insertText(QStringLiteral("Sincerely, the practice"));
    doc.variables().set(QStringLiteral("title"), QStringLiteral("Benchmark letter"));
    doc.variables().set(QStringLiteral("totalpages"), QString::number(doc.pageCount()));
    rich::RtfWriter::save(doc, path);
}

// The peak resident memory so far (VmHWM), in MB.
double peakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void step(QElapsedTimer& timer, const char* what) {
    if (qEnvironmentVariableIsSet("MERGE_BENCH_STEPS"))
        std::fprintf(stderr, "%-10s %6lld ms  peak %6.1f MB\n", what, timer.restart(), peakMb());
}

// As the wizard's Print does: the page count for the print dialog, then every page printed.
void printPdf(const rich::Document& doc, const QString& pdf, QElapsedTimer& timer) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    rich::PartPrinter parts(doc);
    const int pages = merge_run::PrintLayout(doc, printer, parts);
    step(timer, "paginate");
    merge_run::PrintPages(doc, printer, 1, pages, 1, &parts);
    step(timer, "print");
}

// The child side. "merge": the batch merge; "mergeprint": the merge with its failures typed into
// a "Merge Errors" document window, as the wizard's Print does, then the output printed to PDF;
// "rtf": the merge, the output saved as RTF (for the peer); "print": the RTF read and printed
// to PDF.
int child(const char* mode, const QString& practice, const QString& templ, int records,
          const QString& out) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "merge_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (std::strcmp(mode, "mergeprint") == 0)
        TformChild::PreloadSpellChecker(); // as the editor does when it starts
    QElapsedTimer timer;
    timer.start();
    rich::Document output;
    if (std::strcmp(mode, "print") == 0) {
        rich::RtfReader::load(templ, output);
        step(timer, "read");
        printPdf(output, out, timer);
        return 0;
    }
    db::Connection connection;
    tools::placeOnEngine(connection, practice);
    MergeResolver resolver(&connection);
    resolver.DataPath = practice;
    resolver.OpenPracticeTables();
    resolver.LastCaseMode = true;
    resolver.NoPrintMissing = false; // every letter prints, with failed fields empty
    int failures = 0;
    std::unique_ptr<TformChild> errorsWindow;
    bool emptyFieldsHeading = true;
    MergeErrors errors([&] { return errorsWindow.get(); },
                       [&] {
                           errorsWindow = std::make_unique<TformChild>();
                           return errorsWindow.get();
                       },
                       &emptyFieldsHeading);
    const bool typeErrors = std::strcmp(mode, "mergeprint") == 0;
    resolver.AddMergeErrors = [&](const QList<MergeFailure>& list) {
        failures += int(list.size());
        if (typeErrors)
            errors.AddMergeErrors(list);
    };
    // As the wizard's grid selects them: its bookmarks, no row read for that.
    TcpTable& patients = resolver.tblPatient;
    const QList<db::Dataset::Bookmark> selection = patients.bookmarks().mid(0, records);
    step(timer, "open");
    merge_run::MergeRun(resolver, templ, patients, selection, output);
    step(timer, "merge");
    if (qEnvironmentVariableIsSet("MERGE_BENCH_STEPS")) {
        std::fprintf(stderr, "%d records, %d failed fields\n", int(selection.size()), failures);
        if (connection.remote())
            std::fprintf(stderr, "%lld statements to the server so far\n",
                         connection.pg().statements());
    }
    if (std::strcmp(mode, "mergeprint") == 0) {
        printPdf(output, out, timer);
    } else {
        const int pages = output.pageCount();
        step(timer, "paginate");
        if (qEnvironmentVariableIsSet("MERGE_BENCH_STEPS"))
            std::fprintf(stderr, "%d pages\n", pages);
    }
    if (std::strcmp(mode, "rtf") == 0) {
        rich::RtfWriter::save(output, out);
        step(timer, "write");
    }
    return selection.size() == records ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                     std::atoi(argv[5]), QString::fromLocal8Bit(argv[6]));
    const bench::Options options(argc, argv);
    const int records = options.number("--records", 1000);
    const QString dir = options.work;
    const std::string self = bench::selfPath(argv[0]);
    const QString templ = dir + QStringLiteral("/letter.skd");
    QString practice;
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        // The demo with enough patients for the batch, built once in the work folder.
        tools::DemoPractice::Options o;
        o.programFolder = dir + QStringLiteral("/program");
        o.patients = std::max(records, 100);
        o.ifMissing = true;
        o.remember = false;
        tools::DemoPractice demo(o);
        demo.run();
        practice = demo.practiceFolder(0);
        const QString server = options.text("--server");
        if (!server.isEmpty() && !db::readServerFile(demo.rootFolder()))
            tools::PracticeMove(demo.rootFolder(), server).toServer();
        writeTemplate(templ);
    }
    const std::string p = practice.toStdString();
    const std::string t = templ.toStdString();
    const std::string n = std::to_string(records);
    const std::string merged = (dir + QStringLiteral("/merged.rtf")).toStdString();
    const std::string pdf = (dir + QStringLiteral("/ours.pdf")).toStdString();
    if (!bench::spawn({self, "--child", "rtf", p, t, n, merged}).ok) {
        std::fprintf(stderr, "the merge failed\n");
        return 1;
    }
    const bench::LibreOffice libreOffice(dir);
    libreOffice.warmUp(t);
    std::printf("%d records of a template with %d merge fields\n", records,
                int(std::size(kFields)));
    const bench::Run merge = best({self, "--child", "merge", p, t, n, "-"});
    const bench::Run mergePrint = best({self, "--child", "mergeprint", p, t, n, pdf});
    for (const auto& [what, run] :
         {std::pair{"merge", merge}, std::pair{"merge and print to PDF", mergePrint}})
        std::printf("%-28s %8.2f s %9.1f MB%s\n", what, run.seconds, run.peakMb,
                    run.ok ? "" : "  (failed)");
    const bench::Run print = best({self, "--child", "print", p, merged, n, pdf});
    const bench::Run peer = libreOffice.best("pdf", merged);
    std::printf("\n%-28s %10s %10s %7s %12s %12s\n", "", "ours", "LibreOffice", "ratio",
                "ours peak", "LO peak");
    report("merged RTF to PDF", print, peer);
    std::printf(
        "goals: merge and print at most 1.0 s for each 1,000 letters (%s), under 400 MB (%s), "
        "RTF to PDF faster than LibreOffice (%s)\n",
        mergePrint.seconds <= records / 1000.0 ? "met" : "missed",
        mergePrint.peakMb < 400 ? "met" : "missed",
        print.seconds < peer.seconds ? "met" : "missed");
    return 0;
}
