#pragma once

#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "tests/platform/system/config_home.h"

#include <QTemporaryDir>
#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A small practice for widget and form tests: a private settings store and window folder,
// and a folder of tables on the connection "PracticeConnection".
// Index fields are written in capitals, as the practice program writes them.
//   zvpat: Chart Number, Last Name, First Name, Middle Initial, Suffix, Date of Birth,
//          Visits (Integer), Balance (Double), Inactive; tags PRIMARY (Chart Number),
//          IDXLASTNAME (Last Name;First Name), IDXDATEOFBIRTH (Date of Birth).
//   zvcas: Chart Number, Case Number (Integer), Description, Case Closed; twelve tags, the
//          last (position 11) IDXCASENUMBERDESC on Chart Number;Case Number descending.
class PracticeTest : public ConfigHomeTest {
protected:
    void SetUp() override {
        ConfigHomeTest::SetUp();
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(data.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        connection.setPath(data.path());
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        ConfigHomeTest::TearDown();
    }

    static void addRow(db::Table& t, const QStringList& names, const QStringList& values) {
        t.append();
        for (int i = 0; i < values.size(); ++i)
            t.fieldByName(names[i]).setAsString(values[i]);
        t.post();
    }

    void makePatients() {
        db::Table t(&connection);
        t.setTableName("zvpat");
        t.createFieldDefs() = {
            {"Chart Number", db::FieldType::Char, 8}, {"Last Name", db::FieldType::Char, 20},
            {"First Name", db::FieldType::Char, 15},  {"Middle Initial", db::FieldType::Char, 1},
            {"Suffix", db::FieldType::Char, 3},       {"Date of Birth", db::FieldType::Date},
            {"Visits", db::FieldType::Integer},       {"Balance", db::FieldType::Double},
            {"Inactive", db::FieldType::Logical}};
        t.createIndexDefs() = {{"PRIMARY", "CHART NUMBER", false, true},
                               {"IDXLASTNAME", "LAST NAME;FIRST NAME"},
                               {"IDXDATEOFBIRTH", "DATE OF BIRTH"}};
        t.createTable();
        t.open();
        const QStringList names = {"Chart Number",   "Last Name", "First Name",
                                   "Middle Initial", "Suffix",    "Date of Birth",
                                   "Visits",         "Balance",   "Inactive"};
        addRow(t, names, {"SMI01", "Smith", "John", "A", "", "5/3/1970", "3", "12.5", "False"});
        addRow(t, names, {"JON01", "Jones", "Mary", "", "", "12/25/1985", "1", "0", "False"});
        addRow(t, names, {"SMI02", "Smith", "Anna", "", "Jr", "5/20/1990", "12", "7", "True"});
        addRow(t, names, {"ALB01", "Albert", "Zoe", "", "", "1/1/2001", "0", "0", "False"});
    }

    void makeCases() {
        db::Table t(&connection);
        t.setTableName("zvcas");
        t.createFieldDefs() = {{"Chart Number", db::FieldType::Char, 8},
                               {"Case Number", db::FieldType::Integer},
                               {"Description", db::FieldType::Char, 30},
                               {"Case Closed", db::FieldType::Logical}};
        db::IndexDefs tags = {{"PRIMARY", "CHART NUMBER;CASE NUMBER", false, true},
                              {"IDXCASENUMBER", "CASE NUMBER"},
                              {"IDXDESCRIPTION", "DESCRIPTION"}};
        for (int i = 3; i < 11; ++i)
            tags << db::IndexDef{QStringLiteral("IDXSPARE%1").arg(i), "DESCRIPTION"};
        tags << db::IndexDef{"IDXCASENUMBERDESC", "CHART NUMBER;CASE NUMBER", true};
        t.createIndexDefs() = tags;
        t.createTable();
        t.open();
        const QStringList names = {"Chart Number", "Case Number", "Description", "Case Closed"};
        addRow(t, names, {"SMI01", "1", "Back pain", "True"});
        addRow(t, names, {"SMI01", "4", "Knee", "False"});
        addRow(t, names, {"JON01", "2", "Checkup", "False"});
        addRow(t, names, {"SMI02", "3", "Flu", "False"});
    }

    QTemporaryDir runtime;
    QTemporaryDir data;
    QByteArray savedRuntime;
    db::Connection connection{"PracticeConnection"};
};
