/*
 * Checks `RunScript` and `ExecScript` on a TcpQuery against both database engines. Each test
 * starts from the DataTest folder and table, with a practice attached to the connection. The
 * checks cover which actions open a query, how errors are returned or thrown, and that error 2102
 * is ignored only when asked and only by its code. They also check that a script clears any filter
 * on the query before it runs.
 */
#include "data_fixture.h"
#include "library/data/advantage_funcs.h"
#include "library/data/cp_component_string_list.h"
#include "library/data/cp_query.h"
#include "platform/db/error.h"
#include "tests/support/engines.h"

// The script runner on either engine.
class ScriptTest : public DataTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // The base `SetUp` sets the connection path first, so the practice attaches to a
        // configured connection.
        practice.attach(connection);
    }

    // Built from the test parameter and the base fixture's folder, which exists as a member before
    // this one.
    EnginePractice practice{GetParam(), dir.path()};
};

// Each test runs once per engine and is named with `engineName`.
INSTANTIATE_TEST_SUITE_P(Engines, ScriptTest, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

TEST_P(ScriptTest, RunScriptActions) {
    makeTable();
    TcpQuery q(&connection);
    const QStringList select = {"select * from zvcas", "where \"Chart Number\" = 'none'"};
    // Action 1 opens the query and succeeds even with no rows. An unknown action returns false
    // when the fourth argument is false and throws `EAdvantageFunc` when it is true.
    EXPECT_TRUE(RunScript(q, select, 1, true, false)); // no rows, but open
    EXPECT_TRUE(q.active());
    EXPECT_FALSE(RunScript(q, select, 2, false, false));
    try {
        RunScript(q, select, 2, true, false);
        FAIL();
    } catch (const EAdvantageFunc& e) {
        EXPECT_STREQ(e.what(), "Invalid action.");
    }
    // The DELETE is written over two list entries; `rowsAffected` reports its single deleted row,
    // and the query is not left active.
    EXPECT_TRUE(ExecScript(
        q, {"UPDATE zvcas SET Note = 'n';", "DELETE FROM zvcas WHERE", "\"Chart Number\" = 'A'"},
        true, false));
    EXPECT_EQ(q.rowsAffected(), 1);
    EXPECT_FALSE(q.active());
}

TEST_P(ScriptTest, RunScriptErrors) {
    makeTable();
    TcpQuery q(&connection);
    const QStringList create = {"CREATE DATABASE \"Shared.add\" ENCRYPT False;"};
    // The last argument ignores error 2102. A second create of the same database hits 2102 and
    // still succeeds whether errors are raised or not.
    EXPECT_TRUE(ExecScript(q, create, true, true));
    for (bool raise : {false, true})
        EXPECT_TRUE(ExecScript(q, create, raise, true)); // 2102 dropped by its code
    // Without ignoring, the same error returns false or throws `FileError` with code 2102.
    EXPECT_FALSE(ExecScript(q, create, false, false));
    try {
        ExecScript(q, create, true, false);
        FAIL();
    } catch (const db::FileError& e) {
        EXPECT_EQ(e.code(), 2102);
    }
    // Text that merely mentions 2102 is no error 2102.
    try {
        ExecScript(q, {"SELECT * FROM t2102"}, true, true);
        FAIL();
    } catch (const db::FileError& e) {
        EXPECT_EQ(e.code(), db::TableNotFound);
    }
    // Only 2102 is ignored; a syntax error with the flag set still returns false.
    EXPECT_FALSE(ExecScript(q, {"SELEC 1"}, false, true));
}

TEST_P(ScriptTest, ScriptsRunUnfiltered) {
    makeTable();
    TcpQuery q(&connection);
    q.setSqlText("select * from zvcas");
    q.open();
    q.setFilter("Chart Number = 'A'");
    q.setFiltered(true);
    EXPECT_EQ(q.recordCount(), 1);
    TcpComponentStringList script(nullptr, "cslSelect");
    script.setItems({"select * from zvcas"});
    // Running the script clears the filter and the filtered flag, so all 3 rows return. It leaves
    // the query prepared, and deactivating it unprepares it.
    EXPECT_TRUE(RunScript(q, script.Items(), 1, true, false));
    EXPECT_FALSE(q.filtered());
    EXPECT_EQ(q.filter(), "");
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_TRUE(q.prepared());
    q.SetActive(false);
    EXPECT_FALSE(q.prepared());
    EXPECT_EQ(script.objectName(), "cslSelect");
}
