#pragma once

#include "platform/db/connection.h"
#include "platform/db/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A folder connection with a table "ZVCAS.ADT" of the given extra columns after
// Chart Number Char(8), Count Integer, Small ShortInt, Rate Double, Fee Money, Closed Logical,
// Note Char(10); index "PRIMARY" on Chart Number.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection.setPath(dir.path());
    }

    void makeTable(const db::FieldDefs& extra = {}) {
        db::Table t(&connection);
        t.setTableName("ZVCAS.ADT");
        t.createFieldDefs() = {{"Chart Number", db::FieldType::Char, 8},
                               {"Count", db::FieldType::Integer},
                               {"Small", db::FieldType::ShortInt},
                               {"Rate", db::FieldType::Double},
                               {"Fee", db::FieldType::Money},
                               {"Closed", db::FieldType::Logical},
                               {"Note", db::FieldType::Char, 10}};
        t.createFieldDefs() << extra;
        t.createIndexDefs() = {{"PRIMARY", "Chart Number"}};
        t.createTable();
        t.open();
        for (const char* chart : {"B", "A", "C"}) {
            t.append();
            t.fieldByName("Chart Number").setAsString(chart);
            t.post();
        }
    }

    QTemporaryDir dir;
    db::Connection connection{"DataConnection"};
};
