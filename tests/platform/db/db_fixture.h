#pragma once

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "tests/support/db_engine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// The code of the db::Error the function raises (0 when none), checking that the message
// names it.
inline int codeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains(QString::number(e.code()))) << e.what();
        return e.code();
    }
    return 0;
}

// A folder of free tables with a small patient table:
// Chart Number Char(8), Last Name Char(10), First Name Char(10), Balance Money,
// Visits Integer, Inactive Logical, Date Of Birth Date, Policy # Char(6);
// index tags "PRIMARY" (Chart Number), "By Name" (Last Name;First Name),
// "BALANCE DESC" (Balance, descending).
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection.setPath(dir.path());
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void makePatients() {
        db::Table t(&connection);
        t.setTableName("ZVPAT");
        t.createFieldDefs() = {
            {"Chart Number", db::FieldType::Char, 8}, {"Last Name", db::FieldType::Char, 10},
            {"First Name", db::FieldType::Char, 10},  {"Balance", db::FieldType::Money},
            {"Visits", db::FieldType::Integer},       {"Inactive", db::FieldType::Logical},
            {"Date Of Birth", db::FieldType::Date},   {"Policy #", db::FieldType::Char, 6}};
        t.createIndexDefs() = {{"PRIMARY", "Chart Number"},
                               {"By Name", "Last Name;First Name"},
                               {"BALANCE DESC", "Balance", true}};
        t.createTable();
    }

    // Rows: chart, last, first, balance, visits, inactive, birth (m/d/yyyy), policy.
    void addPatient(db::Table& t, const QStringList& v) {
        t.append();
        const char* names[] = {"Chart Number", "Last Name", "First Name",    "Balance",
                               "Visits",       "Inactive",  "Date Of Birth", "Policy #"};
        for (int i = 0; i < v.size(); ++i)
            t.fieldByName(names[i]).setAsString(v[i]);
        t.post();
    }

    void fillPatients() {
        makePatients();
        db::Table t(&connection);
        t.setTableName("zvpat");
        t.open();
        addPatient(t, {"SMI01", "Smith", "John", "12.5", "3", "False", "5/3/1970", "A1"});
        addPatient(t, {"JON01", "Jones", "Mary", "100", "1", "True", "12/25/1985", "B2"});
        addPatient(t, {"OBR01", "O'Brien", "Pat", "0.0001", "0", "False", "5/20/1990", ""});
        addPatient(t, {"SMI02", "Smith", "Anna", "-7.25", "12", "False", "", "A1"});
        addPatient(t, {"ALB01", "albert", "Zoe", "", "", "", "1/1/2001", "C3"});
    }

    // All values of one field, walking the dataset from its first row.
    static QStringList column(db::Dataset& d, const QString& field) {
        QStringList out;
        for (d.first(); !d.eof(); d.next())
            out << d.fieldByName(field).asString();
        return out;
    }

    // Runs the sqlite3 shell on a file; its standard output, trimmed.
    static QString sqliteShell(const QString& file, const QString& sql) {
        QProcess p;
        p.start("sqlite3", {file, sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir;
    db::Connection connection{"TestConnection"};
};

// The same tests on each engine: the folder's table files, or the practice's schema on the
// database server.
class DbEngineTest : public DbTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        DbTest::SetUp();
        useEngine(connection, GetParam(), dir.path());
    }
    // A statement run by an outside tool on the patient table ("{t}" its rows).
    QString raw(const QString& sql) const { return rawSql(connection, "zvpat", sql); }
};
