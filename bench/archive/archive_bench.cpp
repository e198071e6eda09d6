// Our archive layer side by side with Info-ZIP on a synthetic practice folder: packing at
// level 9 (with and without a password), testing and unpacking. Each side runs as a child
// process, so wall time and peak memory are measured the same way for both.
//
//   archive_bench [--patients N] [--documents N] [--work FOLDER] [--practice FOLDER]
//
// --practice takes an existing folder (for example a practice of the demo built by SkDemo)
// instead of building a synthetic one.
#include "bench/child_run.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/zip_error.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

using bench::best;
using bench::report;
using bench::Run;
using bench::spawn;

// Both tools are given the same password, so the encrypted runs compare the same work.
const char* Password = "Secret27";

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(data);
}

// Fixed-width records with names, numbers and dates, compressible as real tables are.
void makePractice(const QString& folder, int patients, int documents) {
    // The fixed seed builds the same practice on every run.
    std::mt19937 random(27);
    const char* names[] = {"Smith", "Jones",  "Garcia", "Miller",    "Davis",  "Lopez", "Wilson",
                           "Moore", "Taylor", "Thomas", "Hernandez", "Martin", "Lee",   "Walker"};
    const char* words[] = {"patient", "reports",    "pain",      "in",     "the",   "left",
                           "knee",    "since",      "March",     "follow", "up",    "in",
                           "two",     "weeks",      "x-ray",     "shows",  "no",    "fracture",
                           "therapy", "prescribed", "insurance", "claim",  "letter"};
    // Picks an entry by taking the generator's output modulo the list's length.
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    QDir().mkpath(folder);
    QByteArray table;
    for (int i = 0; i < patients; ++i) {
        // The field widths sum to 10+30+30+40+20+12+10+104 = 256; the array has one more byte for
        // snprintf's terminating null, and only the 256 record bytes are appended.
        char record[257];
        std::snprintf(record, sizeof record, "%-10d%-30s%-30s%-40s%-20s%-12s%-10u%-104s", i,
                      pick(names), pick(names), "123 Main Street", "Springfield", "555-0100",
                      static_cast<unsigned>(random() % 100000), "");
        table.append(record, 256);
    }
    writeFile(folder + "/zvpat.adt", table);
    table.clear();
    for (int i = 0; i < patients * 2; ++i) {
        // 10+10+10+12+86 would not fit; the fields here are 10+10+12+10+86 = 128, and the second
        // field, i / 2, gives two rows to each patient number.
        char record[129];
        std::snprintf(record, sizeof record, "%-10d%-10d%-12u%-10s%-86s", i, i / 2,
                      static_cast<unsigned>(random() % 1000000), "99213", "");
        table.append(record, 128);
    }
    writeFile(folder + "/zvtrn.adt", table);
    const char* categories[] = {"Letter", "Document", "Narrativ", "Notes", "Template"};
    for (const char* category : categories)
        QDir().mkpath(folder + "/SkwData/" + category);
    for (int i = 0; i < documents; ++i) {
        QByteArray text = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
        // Each document has 300 to 899 words, with a paragraph break after every twelfth.
        const int length = 300 + static_cast<int>(random() % 600);
        for (int w = 0; w < length; ++w)
            text += QByteArray(pick(words)) + (w % 12 == 11 ? "\\par\n" : " ");
        text += "}";
        // Each document goes into a randomly chosen category folder, so the five folders fill
        // unevenly.
        writeFile(QString("%1/SkwData/%2/doc%3.skd").arg(folder).arg(pick(categories)).arg(i),
                  text);
    }
}

// Returns 0 as the child's exit code; a failing archive call throws zip::Error, which main turns
// into exit code 1.
int pack(const QString& source, const QString& archive, const QString& password) {
    zip::WriteOptions options;
    options.password = password;
    zip::ArchiveWriter writer(archive, options);
    writer.setComment("Practice Data\r\n27");
    writer.addFiles(source);
    writer.close();
    return 0;
}

// In test mode the target is not used, and main passes an empty one.
int unpack(const QString& archive, const QString& target, const QString& password, bool test) {
    zip::Archive reader(archive);
    reader.setPassword(password);
    if (test)
        reader.testAll();
    else
        reader.extractAll(target);
    return 0;
}

} // namespace

// The same program is both the benchmark and its children: the first argument picks a child mode,
// and any other command line runs the benchmark.
int main(int argc, char** argv) {
    try {
        // The password argument is optional; without it an empty password is passed.
        if (argc >= 4 && !std::strcmp(argv[1], "pack"))
            return pack(argv[2], argv[3], argc > 4 ? argv[4] : "");
        if (argc >= 4 && !std::strcmp(argv[1], "unpack"))
            return unpack(argv[2], argv[3], argc > 4 ? argv[4] : "", false);
        if (argc >= 3 && !std::strcmp(argv[1], "test"))
            return unpack(argv[2], {}, argc > 3 ? argv[3] : "", true);
        if (argc >= 5 && !std::strcmp(argv[1], "make")) {
            makePractice(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
            return 0;
        }
    } catch (const zip::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // Does nothing, so the baseline row can compare this program's bare start-up with the shell's
    // true command.
    if (argc == 2 && !std::strcmp(argv[1], "none"))
        return 0;
    const bench::Options options(argc, argv);
    const int patients = options.number("--patients", 100000);
    const int documents = options.number("--documents", 20000);
    const QString& work = options.work;
    QString practice = options.text("--practice");
    if (!practice.isEmpty())
        practice = QDir(practice).absolutePath();
    // Children rerun this same executable with a mode argument.
    const std::string self = bench::selfPath(argv[0]);
    // The folder given by --practice was made absolute above, so a child working in another folder
    // still finds it.
    const std::string data = (practice.isEmpty() ? work + "/practice" : practice).toStdString();
    auto path = [&](const char* name) { return (work + "/" + name).toStdString(); };

    if (practice.isEmpty()) {
        std::printf("Building a practice of %d patients and %d documents in %s\n", patients,
                    documents, qPrintable(work));
        // Built by a child, so this process stays small: a spawned child starts its peak
        // memory count from the size of the process that spawned it.
        spawn({self, "make", data, std::to_string(patients), std::to_string(documents)});
    } else {
        std::printf("Using the folder %s\n", data.c_str());
    }

    std::printf("%-28s %10s %10s %7s %12s %12s\n", "", "ours", "Info-ZIP", "ratio", "ours peak",
                "peer peak");
    report("(start-up baseline)", best({self, "none"}), best({"true"}));
    // zip packs "." recursively, so it runs in the data folder passed as the second argument.
    report("pack, level 9", best({self, "pack", data, path("ours.qzv")}),
           best({"zip", "-q", "-r", "-9", path("peer.zip"), "."}, data, path("peer.zip")));
    report("pack, level 9, password", best({self, "pack", data, path("ours-pw.qzv"), Password}),
           best({"zip", "-q", "-r", "-9", "-P", Password, path("peer-pw.zip"), "."}, data,
                path("peer-pw.zip")));
    // The test and unpack rows read ours.qzv and peer.zip, so the pack rows above must run first.
    report("test", best({self, "test", path("ours.qzv")}),
           best({"unzip", "-tqq", path("peer.zip")}));
    report("unpack",
           best({self, "unpack", path("ours.qzv"), path("ours-out")}, {}, path("ours-out")),
           best({"unzip", "-qq", path("peer.zip"), "-d", path("peer-out")}, {}, path("peer-out")));
    report("unpack, password",
           best({self, "unpack", path("ours-pw.qzv"), path("ours-out-pw"), Password}, {},
                path("ours-out-pw")),
           best({"unzip", "-qq", "-P", Password, path("peer-pw.zip"), "-d", path("peer-out-pw")},
                {}, path("peer-out-pw")));
    // Only the archives without a password are compared.
    std::printf("archive sizes: ours %lld bytes, Info-ZIP %lld bytes\n",
                static_cast<long long>(QFile(path("ours.qzv").c_str()).size()),
                static_cast<long long>(QFile(path("peer.zip").c_str()).size()));
    return 0;
}
