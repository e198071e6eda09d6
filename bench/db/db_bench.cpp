// The practice database layer side by side with the sqlite3 shell on the same table file, a
// synthetic patient table as wide as the practice's: a search statement of the list window, a
// filtered walk over ZVPAT, key lookups and bulk inserts. Each side runs as a child process, so
// wall time and peak memory are measured the same way for both; best of three runs.
//
//   db_bench [--patients N] [--work FOLDER]      (100,000 patients by default)
#include "bench/child_run.h"
#include "library/data/cp_query.h"
#include "library/data/cp_table.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::best;
using bench::report;
using bench::spawn;

const char* const kSearch =
    "Select * from ZVPAT \n Where \n UPPER(\"Last Name\") between 'RUS' AND 'RUS\u00ff' \n"
    " AND IsNull(\"Inactive\", False) <> True \n AND (Month(\"Date Of Birth\") >= 5) ";
// The same selection for the sqlite3 shell, on the table named data. IsNull becomes ifnull, True
// and False become 1 and 0, and Month becomes strftime('%m') cast to an integer, so that '05'
// compares as 5.
const char* const kSearchShell =
    "SELECT * FROM data WHERE upper(\"Last Name\") BETWEEN 'RUS' AND 'RUS\u00ff' AND "
    "ifnull(\"Inactive\", 0) <> 1 AND CAST(strftime('%m', \"Date Of Birth\") AS INTEGER) >= 5;";
// A table filter where .f. is logical false; the shell's counterpart compares Inactive with 0.
const char* const kFilter = "Last Name = 'Rushton' and Inactive = .f.";
const char* const kFilterShell =
    "SELECT * FROM data WHERE \"Last Name\" = 'Rushton' AND \"Inactive\" = 0;";

// Child side: sums the lengths of Chart Number over every row, so that each row's field is really
// read, and prints the sum to a stdout that spawn sends to /dev/null. A failure arrives as an
// exception, which main turns into exit code 1.
int search(const QString& practice) {
    db::Connection c("Bench");
    c.setPath(practice);
    TcpQuery q(&c);
    q.setSqlText(QString::fromUtf8(kSearch));
    q.open();
    qint64 n = 0;
    for (q.first(); !q.eof(); q.next())
        n += q.fieldByName("Chart Number").asString().size();
    std::printf("%lld\n", n);
    return 0;
}

// The filter is set on the opened table and then switched on, so first/next visit only the rows
// that match kFilter.
int walk(const QString& practice) {
    db::Connection c("Bench");
    c.setPath(practice);
    TcpTable t(&c);
    t.setTableName("ZVPAT");
    t.SetActive(true);
    t.setFilter(QString::fromUtf8(kFilter));
    t.SetFiltered(true);
    qint64 n = 0;
    for (t.first(); !t.eof(); t.next())
        n += t.fieldByName("Chart Number").asString().size();
    std::printf("%lld\n", n);
    return 0;
}

// Reads the chart numbers the parent wrote to charts.txt, at most count non-empty lines. A missing
// file gives an empty list, so findKeys then finds 0 and still exits 0.
QStringList someCharts(const QString& practice, int count) {
    QStringList out;
    QFile f(practice + "/charts.txt");
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty() && out.size() < count)
                out << QString::fromLatin1(line);
    return out;
}

// Looks up each chart on the PRIMARY index and prints how many were found. With 100,000 patients
// that is 20,000 lookups, the same list that lookups.sql gives the shell.
int findKeys(const QString& practice) {
    db::Connection c("Bench");
    c.setPath(practice);
    TcpTable t(&c);
    t.setTableName("ZVPAT");
    t.setIndexName("PRIMARY");
    t.SetActive(true);
    int found = 0;
    for (const QString& chart : someCharts(practice, 20000))
        found += t.findKey({chart}) ? 1 : 0;
    std::printf("%d\n", found);
    return 0;
}

// Builds the same four columns as the inserts.sql script and fills them inside one batch, the peer
// of the script's BEGIN/COMMIT.
int inserts(const QString& file, int rows) {
    db::Table t;
    t.setTableName(file);
    t.createFieldDefs() = {{"Chart Number", db::FieldType::Char, 8},
                           {"Case Number", db::FieldType::Integer},
                           {"Amount", db::FieldType::Money},
                           {"Date From", db::FieldType::Date}};
    t.createIndexDefs() = {{"PRIMARY", "Chart Number;Case Number"}};
    t.createTable();
    t.open();
    t.beginBatch();
    for (int i = 0; i < rows; ++i) {
        t.append();
        // Chart numbers cycle modulo 9973, so they repeat, and only with Case Number is the key
        // unique; i = 9973 gives C0 with case 9973, the same values the script writes.
        t.fieldByName("Chart Number").setAsString(QString("C%1").arg(i % 9973));
        t.fieldByName("Case Number").setAsInteger(i);
        t.fieldByName("Amount").setMoney(i * 25);
        t.fieldByName("Date From").setAsDate(QDate(2023, 1 + i % 12, 1 + i % 28));
        t.post();
    }
    t.commitBatch();
    return 0;
}

// A patient table of the practice's width with synthetic rows.
void makePatients(const QString& file, int patients) {
    // Twelve names in each list, matching rng.bounded(12). Rushton is among them, so the search
    // and the filter both find rows.
    const char* const last[] = {"Ashdown",  "Brackley", "Corwell",  "Dunmore",
                                "Elsworth", "Fennick",  "Galloway", "Hartwell",
                                "Rushton",  "Stallard", "Whitlock", "Yarrow"};
    const char* const first[] = {"Avery", "Blair",  "Casey",  "Dana",  "Ellis",  "Finley",
                                 "Gray",  "Harper", "Jordan", "Logan", "Morgan", "Quinn"};
    db::Table t;
    t.setTableName(file);
    db::FieldDefs fields = {
        {"Chart Number", db::FieldType::Char, 8},      {"Last Name", db::FieldType::Char, 20},
        {"First Name", db::FieldType::Char, 15},       {"Date Of Birth", db::FieldType::Date},
        {"Last Payment Amount", db::FieldType::Money}, {"Inactive", db::FieldType::Logical},
        {"Date Modified", db::FieldType::TimeStamp}};
    // Ten more 30-character text columns give the table its width; only some of them are filled
    // below.
    for (const char* f : {"Street 1", "Street 2", "City", "Email", "Phone 1", "Phone 2",
                          "Work Phone", "Social Security Number", "Employer", "Zip Code"})
        fields.append({f, db::FieldType::Char, 30});
    t.createFieldDefs() = fields;
    t.createIndexDefs() = {{"PRIMARY", "Chart Number", false, true},
                           {"LAST NAME", "Last Name;First Name"}};
    t.createTable();
    t.open();
    // A fixed seed, so the same --patients count always gives the same rows.
    QRandomGenerator rng(27);
    t.beginBatch();
    for (int i = 0; i < patients; ++i) {
        t.append();
        const QString l = last[rng.bounded(12)], f = first[rng.bounded(12)];
        // P and i padded to 7 digits, e.g. i = 42 gives P0000042; the parent rebuilds this same
        // format for charts.txt.
        t.fieldByName("Chart Number").setAsString(QString("P%1").arg(i, 7, 10, QChar('0')));
        t.fieldByName("Last Name").setAsString(l);
        t.fieldByName("First Name").setAsString(f);
        t.fieldByName("Date Of Birth")
            .setAsDate(QDate(1930 + rng.bounded(90), 1 + rng.bounded(12), 1 + rng.bounded(28)));
        t.fieldByName("Last Payment Amount").setMoney(rng.bounded(5000000));
        // About one patient in twenty is marked inactive.
        t.fieldByName("Inactive").setAsBoolean(rng.bounded(20) == 0);
        t.fieldByName("Date Modified").setAsDateTime(QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
        t.fieldByName("Street 1").setAsString(QString("%1 Quarry Lane").arg(rng.bounded(9999)));
        t.fieldByName("City").setAsString("Brookmere");
        t.fieldByName("Email").setAsString(f.toLower() + "@example.org");
        t.fieldByName("Phone 1").setAsString(QString("(555)%1").arg(rng.bounded(9999999)));
        t.post();
    }
    t.commitBatch();
}

// Throws on an open failure; main's outer try turns that into exit code 1.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(text);
}

} // namespace

// Child modes are handled first and return before Options exists, so a child makes no temporary
// work folder. Any other argument list runs the parent side.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A child that throws prints the message and exits 1, which spawn reports as ok = false.
    try {
        if (args.size() >= 3 && args[1] == "search")
            return search(args[2]);
        if (args.size() >= 3 && args[1] == "walk")
            return walk(args[2]);
        if (args.size() >= 3 && args[1] == "findkey")
            return findKeys(args[2]);
        if (args.size() >= 4 && args[1] == "insert")
            return inserts(args[2], args[3].toInt());
        if (args.size() >= 4 && args[1] == "make") {
            QDir().mkpath(args[2]);
            makePatients(args[2] + "/zvpat.adt", args[3].toInt());
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // "none" measures only process start-up and the QCoreApplication, the baseline row.
    if (args.size() == 2 && args[1] == "none")
        return 0;
    const bench::Options options(argc, argv);
    const int patients = options.number("--patients", 100000);
    const QString& work = options.work;
    const QString practice = work + "/practice";
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    try {
        // The table is made only when missing, so reruns with the same --work reuse it.
        if (!QFile::exists(practice + "/zvpat.adt")) {
            std::printf("writing %d patients in %s\n", patients, qPrintable(practice));
            std::fflush(stdout);
            // Written by a child, so that this process stays small.
            const bench::Run made =
                spawn({self, "make", practice.toStdString(), std::to_string(patients)});
            std::printf("  written in %.1f s\n", made.seconds);
        }
        // Key lookups: every fifth chart number (as the child writes them), also as a shell
        // script.
        QByteArray charts, lookups;
        // Every fifth chart, capped at patient 100,000, so the list never exceeds 20,000 charts,
        // matching the "FindKey x20000" label.
        for (int i = 0; i < patients && i < 100000; i += 5) {
            const QByteArray chart = QString("P%1").arg(i, 7, 10, QChar('0')).toLatin1();
            charts += chart + '\n';
            lookups += "SELECT * FROM data WHERE \"Chart Number\" = '" + chart + "';\n";
        }
        writeText(practice + "/charts.txt", charts);
        writeText(work + "/lookups.sql", lookups);
        // The bulk insert always uses 100,000 rows, whatever --patients says.
        const int rows = 100000;
        // COLLATE RTRIM makes sqlite ignore trailing spaces in Chart Number comparisons. All the
        // inserts sit in one transaction.
        QByteArray insertSql = "CREATE TABLE data(\"Chart Number\" TEXT COLLATE RTRIM, "
                               "\"Case Number\" INTEGER, \"Amount\" INTEGER, \"Date From\" "
                               "TEXT);\nCREATE INDEX k ON data(\"Chart Number\", \"Case "
                               "Number\");\nBEGIN;\n";
        // For example, i = 13 gives the date '2023-02-14' (1 + 13 % 12 = 2, 1 + 13 % 28 = 14), the
        // same as the child's QDate.
        for (int i = 0; i < rows; ++i)
            insertSql += QString("INSERT INTO data VALUES('C%1', %2, %3, '2023-%4-%5');\n")
                             .arg(i % 9973)
                             .arg(i)
                             .arg(i * 25)
                             .arg(1 + i % 12, 2, 10, QChar('0'))
                             .arg(1 + i % 28, 2, 10, QChar('0'))
                             .toLatin1();
        insertSql += "COMMIT;\n";
        writeText(work + "/inserts.sql", insertSql);

        const std::string zvpat = (practice + "/zvpat.adt").toStdString();
        std::printf("%-26s %10s %10s %7s %12s %12s\n", "", "ours", "sqlite3", "ratio", "ours peak",
                    "sqlite3 peak");
        // The shell's baseline opens an in-memory database with an empty statement.
        report("(start-up baseline)", best({self, "none"}), best({"sqlite3", ":memory:", ""}));
        report("search statement", best({self, "search", practice.toStdString()}),
               best({"sqlite3", zvpat, kSearchShell}));
        report("filtered walk ZVPAT", best({self, "walk", practice.toStdString()}),
               best({"sqlite3", zvpat, kFilterShell}));
        report("FindKey x20000", best({self, "findkey", practice.toStdString()}),
               best({"sqlite3", zvpat, ".read " + (work + "/lookups.sql").toStdString()}));
        // best deletes bulk.adt and bulk.sqlite, as a folder and as a file, before each of the
        // three runs, so every insert starts with no table.
        const QString ours = work + "/bulk.adt", peer = work + "/bulk.sqlite";
        report(
            "bulk insert x100000",
            best({self, "insert", ours.toStdString(), std::to_string(rows)}, {},
                 ours.toStdString()),
            best({"sqlite3", peer.toStdString(), ".read " + (work + "/inserts.sql").toStdString()},
                 {}, peer.toStdString()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
