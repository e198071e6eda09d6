// The short stress run with the practice on the database server: every acknowledged write is
// there afterwards, counted by psql.
#include "tests/support/own_pg_server.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(StressBench, ShortRunOnTheServerLosesNothing) {
    // The demo's schemas and roles have fixed names: a server of the test's own.
    const OwnPgServer server;
    const db::ServerAddress address = server.address();
    const QString conninfo = address.conninfo(server.superuser(), server.superPassword());
    // The workstations log in with libpq's defaults.
    qputenv("PGUSER", server.superuser().toUtf8());
    qputenv("PGPASSWORD", server.superPassword().toUtf8());
    QTemporaryDir work;
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(STRESS_BENCH, {"--processes", "3", "--seconds", "3", "--patients", "100", "--work",
                             work.path(), "--server", conninfo});
    ASSERT_TRUE(run.waitForFinished(600000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_TRUE(output.contains("(its tables on the database server)")) << output.toStdString();
    EXPECT_TRUE(output.contains("\nPASSED")) << output.toStdString();
}
