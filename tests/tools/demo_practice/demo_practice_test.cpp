/*
 * Builds the demo practices in-process through tools::DemoPractice and checks them against the
 * practice schema, the editor's expectations and the sqlite3 shell. The suite fixture builds one
 * demo of fifty patients with remember on, in a temporary folder whose config subfolder is made
 * the XDG config home; most tests only read that build. The seed test builds two more demos and
 * compares their files by content hash through contents. The last fixture test runs more builds
 * over the shared one and expects its files unchanged. The command-line test needs no build.
 */
#include "editor/documents/document_header.h"
#include "platform/db/connection.h"
#include "platform/db/dictionary.h"
#include "platform/db/file_names.h"
#include "platform/db/table.h"
#include "platform/richtext/document.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "tools/demo_practice/demo_practice.h"
#include "tools/demo_practice/practice_schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using tools::DemoPractice;
using tools::TableSchema;

namespace {

// Also bounds the case test: fewer than half of the patients may be without a case.
constexpr int kPatients = 50;

// With remember false a build writes no remembered paths; the suite fixture turns it back on for
// its own build.
DemoPractice::Options smallDemo(const QString& programFolder) {
    DemoPractice::Options o;
    o.programFolder = programFolder;
    o.patients = kPatients;
    o.remember = false;
    return o;
}

// The sqlite3 shell's output for a statement on a file.
QString sqlite(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    // On a non-zero exit or a 30-second timeout, this returns "failed: " followed by the shell's
    // error text. No expected value matches that, so the check fails and the error text shows in
    // its message.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every file below a folder (relative path -> content hash), table files as their rows only.
QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (path.endsWith(QLatin1String(".add")))
            continue; // salted password verifiers differ by design
        QByteArray data;
        if (path.endsWith(QLatin1String(".adt"))) {
            data = sqlite(path, QStringLiteral("SELECT * FROM data")).toUtf8();
        } else {
            QFile f(path);
            // A file that cannot be opened reads as empty and is hashed as empty content.
            f.open(QIODevice::ReadOnly);
            data = f.readAll();
        }
        out[rel] = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    }
    return out;
}

// A demo built once for the read-only checks.
class DemoPracticeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        // Set before the build so that remember writes into the temporary folder. It stays set for
        // the whole suite, and the registry reads in AnExistingDemoIsKeptOrRefusedButNeverReplaced
        // rely on that.
        qputenv("XDG_CONFIG_HOME", dir_->filePath(QStringLiteral("config")).toUtf8());
        options_ = smallDemo(dir_->filePath(QStringLiteral("bin")));
        options_.remember = true;
        demo_ = std::make_unique<DemoPractice>(options_);
        ASSERT_TRUE(demo_->run());
    }
    static void TearDownTestSuite() {
        demo_.reset();
        dir_.reset();
    }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline DemoPractice::Options options_;
    static inline std::unique_ptr<DemoPractice> demo_;
};

} // namespace

TEST_F(DemoPracticeTest, PracticeListNamesTwoPracticesWithTheirData) {
    db::Connection root;
    root.setPath(demo_->rootFolder());
    db::Table list(&root);
    list.setTableName(QStringLiteral("ZVDBLIST"));
    list.open();
    ASSERT_EQ(list.recordCount(), 2);
    // The list advances together with i, so row i must be practice i in the order practices()
    // gives.
    for (int i = 0; i < 2; ++i, list.next()) {
        EXPECT_EQ(list.fieldByName(QStringLiteral("DataSet Name")).asString(),
                  DemoPractice::practices()[i].name);
        const QString path = list.fieldByName(QStringLiteral("Data Path")).asString();
        EXPECT_EQ(path, demo_->practiceFolder(i));
        // What the editor looks for before it opens a practice through its dictionary.
        EXPECT_FALSE(sys::findInFolder(path, QStringLiteral("ZvTrn.Adt")).isEmpty());
        EXPECT_FALSE(sys::findInFolder(path, QStringLiteral("zvddf.add")).isEmpty());
        for (const char* category : {"Letter", "Document", "Narrativ", "Notes", "Template"})
            EXPECT_TRUE(
                QFileInfo(QDir(path).filePath(QStringLiteral("SkwData/") + QLatin1String(category)))
                    .isDir());
    }
    // The editor makes these itself.
    EXPECT_TRUE(sys::findInFolder(demo_->rootFolder(), QStringLiteral("SharedData.add")).isEmpty());
    EXPECT_TRUE(sys::findInFolder(demo_->rootFolder(), QStringLiteral("zvusr.adt")).isEmpty());
}

// For each practice, every table opened through the dictionary must match practiceTables field by
// field and index by index, in the same order. The three tables the programs fill must be empty,
// and every other table must have rows.
TEST_F(DemoPracticeTest, EveryTableOpensThroughTheDictionaryWithItsSchema) {
    for (int p = 0; p < 2; ++p) {
        db::Connection connection;
        connection.setPath(QDir(demo_->practiceFolder(p)).filePath(QStringLiteral("zvddf.add")));
        connection.setUserName(QStringLiteral("Secure"));
        connection.setPassword(QStringLiteral("pinwheel"));
        connection.connect();
        ASSERT_TRUE(connection.dictionary()->checkPassword(QStringLiteral("ADSSYS"),
                                                           QStringLiteral("ruzh")));
        for (const TableSchema& schema : tools::practiceTables()) {
            SCOPED_TRACE(schema.name.toStdString());
            db::Table table(&connection);
            table.setTableName(schema.name);
            table.open();
            ASSERT_EQ(table.fieldDefs().size(), schema.fields.size());
            for (int i = 0; i < schema.fields.size(); ++i) {
                EXPECT_EQ(table.fieldDefs()[i].name, schema.fields[i].name);
                EXPECT_EQ(table.fieldDefs()[i].type, schema.fields[i].type);
                EXPECT_EQ(table.fieldDefs()[i].size, schema.fields[i].size);
            }
            const db::IndexDefs tags = table.indexDefs();
            ASSERT_EQ(tags.size(), schema.indexes.size());
            for (int i = 0; i < tags.size(); ++i) {
                EXPECT_EQ(tags[i].name, schema.indexes[i].name);
                EXPECT_EQ(tags[i].fields, schema.indexes[i].fields);
                EXPECT_EQ(tags[i].descending, schema.indexes[i].descending);
                table.setIndexName(tags[i].name); // every tag can order the rows
                table.first();
            }
            const bool filledByThePrograms = schema.name == QLatin1String("zvLIO") ||
                                             schema.name == QLatin1String("zvAUDM") ||
                                             schema.name == QLatin1String("zvpwd");
            EXPECT_EQ(table.recordCount() == 0, filledByThePrograms);
        }
    }
}

// Checks table and dictionary files alike for integrity. Table files must also list exactly their
// schema's columns, in position order.
TEST_F(DemoPracticeTest, SqliteShellReadsEveryFileAndFindsItIntact) {
    QDirIterator it(demo_->rootFolder(), {QStringLiteral("*.adt"), QStringLiteral("*.add")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++files;
        EXPECT_EQ(sqlite(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        if (!path.endsWith(QLatin1String(".adt")))
            continue;
        // completeBaseName drops only the last suffix, so zvpat.adt is looked up as zvpat. Every
        // table file, the practice list at the root included, must have a schema.
        const TableSchema* schema = tools::findTableSchema(QFileInfo(path).completeBaseName());
        ASSERT_NE(schema, nullptr);
        EXPECT_EQ(sqlite(path, QStringLiteral("SELECT count(*) FROM adt_columns")).toInt(),
                  schema->fields.size());
        EXPECT_EQ(sqlite(path, QStringLiteral("SELECT name FROM adt_columns ORDER BY position"))
                      .split(QLatin1Char('\n')),
                  [&] {
                      QStringList names;
                      for (const db::FieldDef& f : schema->fields)
                          names << f.name;
                      return names;
                  }());
    }
    // One practice list at the root, plus each of the two practices' tables and its dictionary.
    // With 19 tables per practice, that is 1 + 2 * 20 = 41 files.
    EXPECT_EQ(files, 1 + 2 * (int(tools::practiceTables().size()) + 1));
}

// Keys a case names lead to rows of their tables, and a few patients have no case at all.
TEST_F(DemoPracticeTest, CasesReferToExistingRecords) {
    // Reads the first practice's tables straight from its folder, without a dictionary. Each table
    // opens on PRIMARY, so findKey looks a row up by its primary key.
    db::Connection connection;
    connection.setPath(demo_->practiceFolder(0));
    auto open = [&](const char* name) {
        auto t = std::make_unique<db::Table>(&connection);
        t->setTableName(QLatin1String(name));
        t->setIndexName(QStringLiteral("PRIMARY"));
        t->open();
        return t;
    };
    auto patients = open("ZVPAT");
    auto cases = open("ZVCAS");
    // Each link owns its own table, so a lookup for one field never moves the cursor of another
    // link or of the patients table.
    const struct {
        const char* field;
        std::unique_ptr<db::Table> table;
    } links[] = {{"Guarantor", open("ZVPAT")},
                 {"Insured #1", open("ZVPAT")},
                 {"Assigned Provider", open("ZVPHY")},
                 {"Referring Provider", open("ZVRPH")},
                 {"Primary Care Provider", open("ZVRPH")},
                 {"Attorney", open("ZVADD")},
                 {"Employer", open("ZVADD")},
                 {"Facility", open("ZVADD")},
                 {"Referral Source", open("ZVADD")},
                 {"Insurance Carrier #1", open("ZVINS")},
                 {"Insurance Carrier #2", open("ZVINS")},
                 {"Diagnosis 1", open("ZVDIA")},
                 {"Diagnosis 4", open("ZVDIA")}};
    for (cases->first(); !cases->eof(); cases->next()) {
        const QString chart = cases->fieldByName(QStringLiteral("Chart Number")).asString();
        EXPECT_TRUE(patients->findKey({chart})) << chart.toStdString();
        for (const auto& link : links) {
            const QString key = cases->fieldByName(QLatin1String(link.field)).asString();
            // An empty key means the case leaves that link unset, so it is not looked up.
            if (key.isEmpty())
                continue;
            EXPECT_TRUE(link.table->findKey({key})) << link.field << " " << key.toStdString();
        }
    }
    // With 50 patients, this count must fall between 1 and 24.
    int withoutCase = 0;
    for (patients->first(); !patients->eof(); patients->next())
        withoutCase +=
            !cases->findKey({patients->fieldByName(QStringLiteral("Chart Number")).asString()});
    EXPECT_GT(withoutCase, 0);
    EXPECT_LT(withoutCase, kPatients / 2);
    EXPECT_EQ(patients->recordCount(), kPatients);
}

// The documents list with their title, date and author, carry the page count the merge asks
// for, and merge fields that name a category and a column the practice tables have.
TEST_F(DemoPracticeTest, DocumentsCarryTheirHeaderAndMergeKnownFields) {
    // Maps each merge-field category to the table whose schema must hold the column. The part
    // before the first dot is the category and the rest is the column: Patient.Last Name checks
    // Last Name in ZVPAT.
    const QMap<QString, QString> categories{{"Patient", "ZVPAT"},
                                            {"Guarantor", "ZVPAT"},
                                            {"Insured #1", "ZVPAT"},
                                            {"Case", "ZVCAS"},
                                            {"Patient Custom", "zvcpd"},
                                            {"Case Custom", "zvccd"},
                                            {"Assigned Provider", "ZVPHY"},
                                            {"Referring Provider", "ZVRPH"},
                                            {"Insurance Carrier #1", "ZVINS"},
                                            {"Insurance Carrier #2", "ZVINS"},
                                            {"Diagnosis 1", "ZVDIA"},
                                            {"Practice", "ZVPRA"}};
    const QStringList systemFields{"Long Date", "Numeric Date", "Time", "Template Fillin"};

    // The sample documents in the program folder, plus each practice's templates. Only the samples
    // carry the author Sample.
    QStringList folders{QDir(dir_->path()).filePath(QStringLiteral("bin/SkSample"))};
    for (int p = 0; p < 2; ++p)
        folders << QDir(demo_->practiceFolder(p)).filePath(QStringLiteral("SkwData/Template"));
    for (const QString& folder : folders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.skd")}, QDir::Files);
        EXPECT_GE(files.size(), 2) << folder.toStdString();
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            const QString path = QDir(folder).filePath(name);
            const DocumentHeader header = ReadDocumentHeader(path);
            // Named as the editor's Save As names a new file, so that it can be saved over.
            EXPECT_EQ(QString(header.title).replace(u' ', u'_') + QStringLiteral(".skd"), name);
            // Only letters, digits and underscores are allowed, so the title may hold spaces but
            // no other punctuation.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+\\.skd$")).match(name).hasMatch());
            EXPECT_FALSE(header.subject.isEmpty());
            EXPECT_EQ(header.date, QStringLiteral("6/3/2024"));
            EXPECT_EQ(header.author == QLatin1String("Sample"), folder.endsWith("SkSample"));

            rich::Document doc;
            rich::RtfReader::load(path, doc);
            EXPECT_EQ(doc.variables().value(QStringLiteral("totalpages")), QStringLiteral("1"));
            for (const rich::MergeFieldSpan& f : doc.mergeFields()) {
                const QString category = f.name.section(QLatin1Char('.'), 0, 0);
                const QString column = f.name.section(QLatin1Char('.'), 1);
                if (category == QLatin1String("System")) {
                    EXPECT_TRUE(systemFields.contains(column)) << f.name.toStdString();
                    continue;
                }
                // An unknown category ends the whole test here, so the schema lookup below only
                // ever gets a known table name.
                ASSERT_TRUE(categories.contains(category)) << category.toStdString();
                const TableSchema* schema = tools::findTableSchema(categories[category]);
                EXPECT_NE(schema->field(column), nullptr) << f.name.toStdString();
            }
            // Documents whose title starts with Welcome do not need the five merge fields the
            // others must have.
            if (!header.title.startsWith(QLatin1String("Welcome"))) {
                EXPECT_GE(doc.mergeFields().size(), 5);
            }
        }
    }
}

// The first practice's users must match DemoPractice::users() one for one. Each must have an
// eight-character password holding an upper-case letter and a digit.
TEST_F(DemoPracticeTest, UsersAndPermissionsFollowTheAccessLevels) {
    db::Connection connection;
    connection.setPath(demo_->practiceFolder(0));
    db::Table users(&connection);
    users.setTableName(QStringLiteral("zvsec"));
    users.open();
    ASSERT_EQ(users.recordCount(), DemoPractice::users().size());
    for (const DemoPractice::User& u : DemoPractice::users()) {
        ASSERT_TRUE(users.locate(QStringLiteral("Code"), {u.code}));
        EXPECT_EQ(users.fieldByName(QStringLiteral("Password")).asString(), u.password);
        EXPECT_EQ(users.fieldByName(QStringLiteral("Access Level")).asString().toInt(),
                  u.accessLevel);
        // The login's fixed minimum and the practice's rule of letters and digits.
        EXPECT_EQ(u.password.size(), 8);
        EXPECT_TRUE(u.password.contains(QRegularExpression(QStringLiteral("[A-Z]"))) &&
                    u.password.contains(QRegularExpression(QStringLiteral("[0-9]"))));
    }
    db::Table permissions(&connection);
    permissions.setTableName(QStringLiteral("zvper"));
    permissions.setIndexName(QStringLiteral("PRIMARY"));
    permissions.open();
    // 367 rows, ending at item 366 under PRIMARY, so the items run from 0 to 366.
    ASSERT_EQ(permissions.recordCount(), 367);
    permissions.last();
    EXPECT_EQ(permissions.fieldByName(QStringLiteral("Item Number")).asString(),
              QStringLiteral("366"));
    // findKey moves the cursor to the item's row. The level is compared as text, so only a stored
    // True counts as allowed.
    auto allowed = [&](int item, int level) {
        EXPECT_TRUE(permissions.findKey({item}));
        return permissions.fieldByName(QStringLiteral("Level %1").arg(level)).asString() ==
               QLatin1String("True");
    };
    // Items 215 and 251 are open to levels 1 to 4. Item 252 is allowed at level 3 but not level 4,
    // and level 5 is denied item 215.
    for (int level = 1; level <= 4; ++level) {
        EXPECT_TRUE(allowed(215, level)) << level;
        EXPECT_TRUE(allowed(251, level)) << level;
    }
    EXPECT_TRUE(allowed(252, 3));
    EXPECT_FALSE(allowed(252, 4));
    EXPECT_FALSE(allowed(215, 5));
}

// Two builds with seed 7 in separate folders must hash the same, apart from the practice list.
// Against the default seed, the patients must differ while the rights table stays the same, so the
// rights do not depend on the seed.
TEST_F(DemoPracticeTest, SameSeedGivesSameDataAndAnotherSeedOtherData) {
    QTemporaryDir dir;
    auto build = [&](const QString& name) {
        DemoPractice::Options o = smallDemo(dir.filePath(name));
        o.seed = 7;
        DemoPractice demo(o);
        demo.run();
        QMap<QString, QByteArray> c = contents(demo.rootFolder());
        c.remove(QStringLiteral("zvdblist.adt")); // holds the folders' own paths
        return c;
    };
    const auto a = build(QStringLiteral("a"));
    const auto b = build(QStringLiteral("b"));
    // More than 40 hashed files, so the equality below compares two full builds and not two
    // near-empty maps.
    EXPECT_GT(a.size(), 40);
    EXPECT_EQ(a, b);
    const auto other = contents(demo_->rootFolder()); // the default seed
    EXPECT_NE(a.value(QStringLiteral("Northgate/zvpat.adt")),
              other.value(QStringLiteral("Northgate/zvpat.adt")));
    EXPECT_EQ(a.value(QStringLiteral("Northgate/zvper.adt")),
              other.value(QStringLiteral("Northgate/zvper.adt")));
}

TEST_F(DemoPracticeTest, AnExistingDemoIsKeptOrRefusedButNeverReplaced) {
    // Built with no root folder remembered, the demo became the remembered practice.
    sys::Registry registry;
    const QString key = QStringLiteral("Software\\Clinova");
    EXPECT_EQ(registry.readString(key, QStringLiteral("Root Data Path")), demo_->rootFolder());
    EXPECT_EQ(registry.readString(key, QStringLiteral("Current Practice")),
              demo_->practiceFolder(0));

    // Uses one more patient, so a rebuild would show in the hashes. The build must decline under
    // ifMissing and throw without it, and must leave every file unchanged and no .partial folder
    // behind.
    const QString bin = dir_->filePath(QStringLiteral("bin"));
    const auto before = contents(bin);
    DemoPractice::Options o = options_;
    o.ifMissing = true;
    o.patients = kPatients + 1;
    EXPECT_FALSE(DemoPractice(o).run());
    o.ifMissing = false;
    EXPECT_THROW(DemoPractice(o).run(), std::runtime_error);
    EXPECT_EQ(contents(bin), before);
    EXPECT_FALSE(QFileInfo::exists(demo_->rootFolder() + QStringLiteral(".partial")));

    // A root folder the user chose stays remembered.
    registry.writeString(key, QStringLiteral("Root Data Path"), QStringLiteral("/elsewhere"));
    // With ifMissing the existing demo is kept, and the root written just above must still be the
    // remembered one.
    o.ifMissing = true;
    DemoPractice(o).run();
    EXPECT_EQ(registry.readString(key, QStringLiteral("Root Data Path")),
              QStringLiteral("/elsewhere"));
}

// parse leaves remember on unless told otherwise, unlike smallDemo. It throws invalid_argument for
// no arguments, for a flag with no value, for zero patients and for an unknown flag.
TEST(DemoPracticeBuild, CommandLine) {
    const DemoPractice::Options o = DemoPractice::parse(
        {QStringLiteral("--program-folder"), QStringLiteral("/p"), QStringLiteral("--patients"),
         QStringLiteral("100000"), QStringLiteral("--if-missing"), QStringLiteral("--seed"),
         QStringLiteral("5")});
    EXPECT_EQ(o.programFolder, QStringLiteral("/p"));
    EXPECT_EQ(o.patients, 100000);
    EXPECT_EQ(o.seed, 5u);
    EXPECT_TRUE(o.ifMissing);
    EXPECT_TRUE(o.remember);
    for (const QStringList& bad :
         {QStringList{}, QStringList{QStringLiteral("--program-folder")},
          QStringList{QStringLiteral("--program-folder"), QStringLiteral("/p"),
                      QStringLiteral("--patients"), QStringLiteral("0")},
          QStringList{QStringLiteral("--program-folder"), QStringLiteral("/p"),
                      QStringLiteral("--bogus")}})
        EXPECT_THROW(DemoPractice::parse(bad), std::invalid_argument);
}
