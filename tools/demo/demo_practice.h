#pragma once

#include "platform/db/field_def.h"

#include <QList>
#include <QString>
#include <QStringList>

// A complete synthetic practice for the demo, the tests and the benchmarks: a root data
// folder with the practice list and two practice folders, each with its data dictionary,
// every practice table the programs read or write, synthetic patients (no real people) and
// templates with merge fields. The same seed and size always give the same data.
class DemoPractice {
public:
    struct Options {
        QString root;        // the root data folder to fill
        int patients = 2000; // patients of the first practice (the second gets fewer)
        quint32 seed = 27;
        QString sampleFolder; // when set, sample documents are written there as well
    };

    struct TableSpec {
        QString name; // file name without extension, as the practice spells it
        db::FieldDefs fields;
        db::IndexDefs indexes;
    };

    // The practice tables with their columns and index tags.
    static const QList<TableSpec>& practiceTables();
    // Practice names and folder names under the root.
    static QStringList practiceNames();
    static QStringList practiceFolders();

    // Demo logins of the security table: code, password, access level.
    struct DemoUser {
        const char* code;
        const char* password;
        const char* level;
        const char* name;
    };
    static const QList<DemoUser>& users();

    // Builds everything; throws db::Error or rich::Error on failure. The root must not hold a
    // practice list yet.
    static void build(const Options& options);
};
