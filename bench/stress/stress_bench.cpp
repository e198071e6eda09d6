// Several workstations on one practice at once: N processes (6 by default) work on the demo
// practice for a bounded time, each in a loop of logins and log-outs (logged-in users and login
// audit), logged-in refreshes, print audit rows, password changes of one shared user, patient
// searches and merges of a few letters. Afterwards it checks that every process ended normally,
// that every audit row a process wrote is there (count by count), that every table file passes
// the sqlite3 shell's integrity check and that no logged-in entry is left; and it prints how many
// operations waited on a busy table and for how long (median, max), and how many took over
// 100 ms in all (a wait on the server is seen only there).
// With --server the practice works on that database server (moved there by SkMove's own code
// the first time): the audit rows are counted by psql and the server checks its own tables.
// The processes log in to the server with libpq's defaults (PGUSER, PGPASSWORD or ~/.pgpass),
// the move with CONNINFO (a superuser's login).
//
//   stress_bench [--processes N] [--seconds S] [--patients N] [--work FOLDER]
//                [--server CONNINFO]
//
// Exit code 0 when every check passed.
#include "bench/child_run.h"
#include "editor/merge/merge_resolver.h"
#include "editor/merge/merge_run.h"
#include "editor/merge/print_audit.h"
#include "library/data/cp_table.h"
#include "library/data/logged_in_users.h"
#include "library/data/password_policy.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/sqlite_db.h"
#include "platform/richtext/document.h"
#include "platform/system/paths.h"
#include "tools/demo_practice/demo_practice.h"
#include "tools/practice_move/practice_move.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kProgram = QStringLiteral("Stress");
const QString kSharedUser = QStringLiteral("STRESS");

QString programOf(int child) {
    return kProgram + QString::number(child);
}
QString chartOf(int child) {
    return QStringLiteral("ST%1").arg(child);
}
QString noteOf(int child, const char* inOut) {
    return QStringLiteral("[Sk]Stress %1 %2").arg(child).arg(QLatin1String(inOut));
}

// What one process did: operations by kind, rows it wrote, and each wait for a busy table.
struct Tally {
    std::map<std::string, int> counts;
    std::vector<qint64> waitsUs; // one per operation that waited
    // Operations that took over 100 ms: the server's lock waits happen inside the server, where
    // the client's busy count does not see them, so both modes are timed whole as well.
    std::vector<qint64> slowUs;
    void write(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        QTextStream out(&f);
        for (const auto& [name, n] : counts)
            out << QString::fromStdString(name) << ' ' << n << '\n';
        for (qint64 w : waitsUs)
            out << "wait " << w << '\n';
        for (qint64 w : slowUs)
            out << "slow " << w << '\n';
    }
};

// The child side: a workstation of the practice, working until the deadline.
int child(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int index = std::atoi(argv[2]);
    const QString root = QString::fromLocal8Bit(argv[3]);
    const QString practice = QString::fromLocal8Bit(argv[4]);
    const int seconds = std::atoi(argv[5]);
    const QString resultFile = QString::fromLocal8Bit(argv[6]);
    Tally tally;
    try {
        db::Connection rootConnection;
        tools::placeOnEngine(rootConnection, root);
        db::Connection connection;
        tools::placeOnEngine(connection, practice);
        TcpTable loggedIn(&rootConnection);
        loggedIn.setTableName(QStringLiteral("zvusr.adt"));
        loggedIn.setIndexName(QStringLiteral("Primary"));
        loggedIn.OpenPlain();
        TcpTable log(&connection);
        log.setTableName(QStringLiteral("zvlio"));
        log.OpenPlain();
        TcpTable users(&connection);
        users.setTableName(QStringLiteral("zvsec"));
        users.OpenPlain();
        MergeResolver resolver(&connection);
        resolver.DataPath = practice;
        resolver.OpenPracticeTables();
        resolver.LastCaseMode = true;
        const QStringList templates =
            QDir(practice + QStringLiteral("/SkwData/Template")).entryList({"*.skd"}, QDir::Files);
        const QString templ = practice + QStringLiteral("/SkwData/Template/") + templates.value(0);

        const tools::DemoPractice::User& user = tools::DemoPractice::users().at(index % 3);
        bool loggedOn = false;
        int step = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000LL || loggedOn) {
            const db::BusyStats before = db::busyStats();
            QElapsedTimer operation;
            operation.start();
            const int kind = loggedOn ? step++ % 6 : 6;
            switch (kind) {
            case 0: // the logged-in refresh
                UpdateLoggedInUser(user.code, programOf(index), loggedIn);
                ++tally.counts["refreshes"];
                break;
            case 1: // a print from a document window
                if (print_audit::WritePrintAudit(&connection, user.code, chartOf(index),
                                                 print_audit::Details(QStringLiteral("all"))) ==
                    print_audit::Result::Written)
                    ++tally.counts["print audit rows"];
                else
                    ++tally.counts["print audit failures"];
                break;
            case 2: { // a password change of the one shared user: its row is locked meanwhile
                try {
                    if (!users.locate(QStringLiteral("Code"), {kSharedUser}))
                        throw std::runtime_error("the shared user is missing");
                    users.edit();
                    users.fieldByName(QStringLiteral("Password"))
                        .setAsString(QStringLiteral("P%1X%2").arg(index).arg(step));
                    users.post();
                    ++tally.counts["password changes"];
                } catch (const db::LockError& e) {
                    users.cancel();
                    ++tally.counts[e.code() == db::TableInUse ? "password changes busy"
                                                              : "password changes refused"];
                }
                break;
            }
            case 3: { // a search of the patient list
                db::Query search(&connection);
                search.setSqlText(QStringLiteral("SELECT * FROM zvpat WHERE \"Last Name\" LIKE "
                                                 "'%1%' ORDER BY \"Last Name\"")
                                      .arg(QChar(QLatin1Char('A' + step % 26))));
                search.open();
                search.last();
                ++tally.counts["searches"];
                break;
            }
            case 4: { // a merge of a few letters
                QList<db::Dataset::Bookmark> selection;
                TcpTable& patients = resolver.tblPatient;
                patients.first();
                patients.moveBy(step % 50);
                for (; !patients.eof() && selection.size() < 3; patients.next())
                    selection << patients.bookmark();
                rich::Document output;
                merge_run::MergeRun(resolver, templ, patients, selection, output);
                ++tally.counts["merges"];
                break;
            }
            case 5: // log out
                WriteLoginAudit(user.code, QStringLiteral("Out"), noteOf(index, "out"), true, log,
                                user.code, false);
                ++tally.counts["log-outs"];
                RemoveLoggedInUser(user.code, programOf(index), loggedIn);
                loggedOn = false;
                break;
            default: // log in
                if (!users.locate(QStringLiteral("Code"), {user.code}) ||
                    users.fieldByName(QStringLiteral("Password")).asString().trimmed() !=
                        user.password)
                    throw std::runtime_error("the demo user cannot log in");
                if (!ClaimLoggedInUser(user.code, programOf(index), loggedIn))
                    throw std::runtime_error("the logged-in entry is taken");
                WriteLoginAudit(user.code, QStringLiteral("In"), noteOf(index, "in"), true, log,
                                user.code, false);
                ++tally.counts["logins"];
                loggedOn = true;
                step = 0;
            }
            const db::BusyStats after = db::busyStats();
            if (after.waits > before.waits)
                tally.waitsUs.push_back(after.waitedMicroseconds - before.waitedMicroseconds);
            if (const qint64 took = operation.nsecsElapsed() / 1000; took > 100000)
                tally.slowUs.push_back(took);
            ++tally.counts["operations"];
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "process %d: %s\n", index, e.what());
        tally.write(resultFile);
        return 1;
    }
    tally.write(resultFile);
    return 0;
}

// Rows of a table, through the sqlite3 shell (an independent reader of the files).
QString shell(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-cmd"),
                                        QStringLiteral(".timeout 30000"), file, sql});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Rows of a table of a folder that match: the sqlite3 shell on its file, or psql on the server.
int count(const QString& folder, const QString& table, const QString& where) {
    const auto place = db::findServer(folder);
    if (!place)
        return shell(sys::findInFolder(folder, table + QStringLiteral(".adt")),
                     QStringLiteral("SELECT count(*) FROM data WHERE ") + where)
            .toInt();
    QProcess p;
    p.start(QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), place->address.host,
             QStringLiteral("-p"), QString::number(place->address.port), QStringLiteral("-d"),
             place->address.database, QStringLiteral("-c"),
             QStringLiteral("SELECT count(*) FROM %1.%2 WHERE %3")
                 .arg(db::pgQuoteIdentifier(place->schema), table, where)});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

QString quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The demo practice with the print audit switched on and the shared user of the password
// changes; the logged-in users table of the root.
void prepare(const QString& root, const QString& practice) {
    db::Connection connection;
    tools::placeOnEngine(connection, practice);
    TcpTable options(&connection);
    options.setTableName(QStringLiteral("zvopt"));
    options.OpenPlain();
    options.first();
    options.edit();
    options.fieldByName(QStringLiteral("ARRA Audit")).setAsBoolean(true);
    options.post();
    TcpTable users(&connection);
    users.setTableName(QStringLiteral("zvsec"));
    users.OpenPlain();
    if (!users.locate(QStringLiteral("Code"), {kSharedUser})) {
        users.append();
        users.fieldByName(QStringLiteral("Code")).setAsString(kSharedUser);
        users.fieldByName(QStringLiteral("Password")).setAsString(QStringLiteral("START001"));
        users.post();
    }
    db::Connection rootConnection;
    tools::placeOnEngine(rootConnection, root);
    CreateLoggedInTable(root, QString(), rootConnection);
    // Entries an earlier run of a work folder left when it failed.
    db::Query clear(&rootConnection);
    clear.setSqlText(QStringLiteral("DELETE FROM zvusr WHERE Program LIKE '") + kProgram +
                     QStringLiteral("%'"));
    clear.execSql();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    const bench::Options options(argc, argv);
    const int processes = std::max(1, options.number("--processes", 6));
    const int seconds = std::max(1, options.number("--seconds", 20));
    const QString dir = options.work;
    QString root, practice;
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        tools::DemoPractice::Options o;
        o.programFolder = dir + QStringLiteral("/program");
        o.patients = std::max(100, options.number("--patients", 200));
        o.ifMissing = true;
        o.remember = false;
        tools::DemoPractice demo(o);
        demo.run();
        root = demo.rootFolder();
        practice = demo.practiceFolder(0);
        const QString server = options.text("--server");
        if (!server.isEmpty() && !db::readServerFile(root)) {
            prepare(root, practice);
            tools::PracticeMove(root, server).toServer();
        }
        prepare(root, practice);
    }
    const bool remote = db::readServerFile(root).has_value();
    const QString lio = QStringLiteral("zvlio");
    const QString audm = QStringLiteral("zvaudm");
    std::map<int, std::pair<int, int>> rowsBefore; // per process: login audit rows, print rows
    for (int i = 0; i < processes; ++i)
        rowsBefore[i] = {
            count(practice, lio,
                  QStringLiteral("\"Note\" LIKE ") +
                      quoted(QStringLiteral("[Sk]Stress %1 %").arg(i))),
            count(practice, audm, QStringLiteral("\"Chart Number\" = ") + quoted(chartOf(i)))};

    std::printf("%d processes for %d s on %s%s\n", processes, seconds, qPrintable(practice),
                remote ? " (its tables on the database server)" : "");
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < processes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QString::fromStdString(bench::selfPath(argv[0])),
                 {QStringLiteral("--child"), QString::number(i), root, practice,
                  QString::number(seconds), dir + QStringLiteral("/result%1.txt").arg(i)});
        children.push_back(std::move(p));
    }
    bool ok = true;
    auto check = [&ok](bool passed, const QString& what) {
        std::printf("%s %s\n", passed ? "ok  " : "FAIL", qPrintable(what));
        ok = ok && passed;
    };
    std::map<QString, int> totals;
    std::vector<qint64> waits, slow;
    std::vector<bool> ended;
    for (auto& p : children)
        ended.push_back(p->waitForFinished(seconds * 1000 + 600000) &&
                        p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0);
    for (int i = 0; i < processes; ++i) {
        check(ended[i], QStringLiteral("process %1 ended normally").arg(i));
        std::map<QString, int> counts;
        QFile result(dir + QStringLiteral("/result%1.txt").arg(i));
        if (result.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : result.readAll().split('\n')) {
                const qsizetype space = line.lastIndexOf(' ');
                if (space < 0)
                    continue;
                const QString name = QString::fromUtf8(line.left(space));
                const qint64 value = line.mid(space + 1).toLongLong();
                if (name == QLatin1String("wait"))
                    waits.push_back(value);
                else if (name == QLatin1String("slow"))
                    slow.push_back(value);
                else
                    counts[name] = int(value);
            }
        }
        for (const auto& [name, n] : counts)
            totals[name] += n;
        const int audit = count(practice, lio,
                                QStringLiteral("\"Note\" LIKE ") +
                                    quoted(QStringLiteral("[Sk]Stress %1 %").arg(i))) -
                          rowsBefore[i].first;
        check(audit == counts[QStringLiteral("logins")] + counts[QStringLiteral("log-outs")],
              QStringLiteral("process %1: %2 login audit rows for %3 logins and %4 log-outs")
                  .arg(i)
                  .arg(audit)
                  .arg(counts[QStringLiteral("logins")])
                  .arg(counts[QStringLiteral("log-outs")]));
        const int prints =
            count(practice, audm, QStringLiteral("\"Chart Number\" = ") + quoted(chartOf(i))) -
            rowsBefore[i].second;
        check(prints == counts[QStringLiteral("print audit rows")] &&
                  counts[QStringLiteral("print audit failures")] == 0,
              QStringLiteral("process %1: %2 print audit rows for %3 written, %4 failed")
                  .arg(i)
                  .arg(prints)
                  .arg(counts[QStringLiteral("print audit rows")])
                  .arg(counts[QStringLiteral("print audit failures")]));
    }
    for (const QString& folder : remote ? QStringList() : QStringList{root, practice}) {
        QStringList bad;
        int files = 0;
        for (const QString& name : QDir(folder).entryList(
                 {QStringLiteral("*.adt"), QStringLiteral("*.add")}, QDir::Files)) {
            ++files;
            if (shell(QDir(folder).filePath(name), QStringLiteral("PRAGMA integrity_check")) !=
                QLatin1String("ok"))
                bad << name;
        }
        check(bad.isEmpty(), QStringLiteral("integrity_check ok for the %1 files of %2%3")
                                 .arg(files)
                                 .arg(folder, bad.isEmpty() ? QString()
                                                            : QStringLiteral(" (not: ") +
                                                                  bad.join(QLatin1String(", ")) +
                                                                  QLatin1Char(')')));
    }
    const int left =
        count(root, QStringLiteral("zvusr"),
              QStringLiteral("\"Program\" LIKE ") + quoted(kProgram + QLatin1Char('%')));
    check(left == 0, QStringLiteral("%1 logged-in entries left").arg(left));

    std::printf("\n");
    for (const auto& [name, n] : totals)
        std::printf("%-28s %8d\n", qPrintable(name), n);
    for (auto [what, times] :
         {std::pair{"waited on a busy table", waits}, std::pair{"operations over 100 ms", slow}}) {
        std::sort(times.begin(), times.end());
        const double median = times.empty() ? 0 : times[times.size() / 2] / 1000.0;
        const double most = times.empty() ? 0 : times.back() / 1000.0;
        std::printf("%-28s %8zu (median %.1f ms, max %.1f ms)\n", what, times.size(), median, most);
    }
    std::printf("%s\n", ok ? "PASSED" : "FAILED");
    return ok ? 0 : 1;
}
