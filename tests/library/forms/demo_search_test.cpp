/*
 * Builds a demo practice once for the whole suite, then opens the lookup list on each of six
 * tables. For every sort field the combo offers, it takes a word from the first row's value of
 * that field, searches with it, and checks that the first row's key comes back and that no message
 * is shown. The suite's static setup creates the practice in a temporary program folder, and each
 * test's SetUp points the fixture connection at the first practice folder. The checks run from a
 * zero-delay timer because ShowLookupList blocks until the window closes; the timer's lambda
 * closes it with Cancel.
 */
#include "library/forms/cp_db_custom_list.h"
#include "tests/support/message_capture.h"
#include "tests/support/practice_fixture.h"
#include "tools/demo_practice/demo_practice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The list window on the demo practice: every sort field of every table the editor looks up
// searches with a word taken from the data, and finds that row again.
class DemoSearchTest : public PracticeTest {
protected:
    // Runs once before any test; a failed assertion here stops the suite, since no practice would
    // exist to search.
    static void SetUpTestSuite() {
        ASSERT_TRUE(program.isValid());
        tools::DemoPractice::Options o;
        o.programFolder = program.path();
        o.patients = 40;
        o.remember = false;
        demo = std::make_unique<tools::DemoPractice>(o);
        ASSERT_TRUE(demo->run());
    }
    static void TearDownTestSuite() { demo.reset(); }

    void SetUp() override {
        PracticeTest::SetUp();
        connection.setPath(demo->practiceFolder(0));
    }

    // A search word that the row's text of this field answers.
    static QString wordFor(db::Field& f) {
        // Dates and time stamps become month/day/year without padding, so 5 March 2021 gives
        // "3/5/2021". An invalid date gives an empty word, which the loop skips.
        switch (f.dataType()) {
        case db::FieldType::Date:
        case db::FieldType::TimeStamp: {
            const QDate d = f.asDate();
            return d.isValid()
                       ? QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year())
                       : QString();
        }
        default:
            // Other types use the first four characters with spaces taken out, so "Van Der" gives
            // "Van " and then "Van".
            return f.asString().left(4).replace(QLatin1Char(' '), QString());
        }
    }

    static inline QTemporaryDir program;
    static inline std::unique_ptr<tools::DemoPractice> demo;
};

TEST_F(DemoSearchTest, EverySortFieldFindsItsOwnRow) {
    MessageCapture capture;
    const char* tables[] = {"ZVPAT", "ZVCAS", "ZVINS", "ZVPHY", "ZVRPH", "ZVDIA"};
    for (const char* table : tables) {
        int searched = 0;
        QTimer::singleShot(0, [&] {
            TFormdbcustomList* list = ActiveLookupList();
            ASSERT_TRUE(list);
            ASSERT_TRUE(list->Query.active()) << table;
            ASSERT_GT(list->Query.recordCount(), 0) << table;
            for (int item = 0; item < list->cbField->count(); ++item) {
                list->edSearch->clear();
                list->cbField->setCurrentIndex(item);
                // The combo text may list several fields and end in " DESC"; only the first field
                // is kept, so "Chart Number, Case Number DESC" gives "Chart Number".
                const QString first = list->cbField->currentText()
                                          .remove(QStringLiteral(" DESC"))
                                          .section(QStringLiteral(", "), 0, 0);
                SearchInput in;
                in.table = table;
                in.selectedItem = item;
                in.fieldText = first;
                // SearchFieldList maps the table, item and first caption to the dataset field
                // whose value is read.
                const QString fieldName = SearchFieldList(in);
                db::Field* f = list->Query.findField(fieldName);
                ASSERT_TRUE(f) << table << " " << fieldName.toStdString();
                // The word and the key both come from the first row, so the search must find that
                // row among its results.
                list->Query.first();
                const QString word = wordFor(*f);
                // An empty field value gives no word; that item is not searched and not counted.
                if (word.isEmpty())
                    continue;
                const QString key = list->Query.field(0).asString();
                list->edSearch->setText(word);
                list->RunSearch(QString());
                EXPECT_TRUE(capture.texts.isEmpty())
                    << table << " " << fieldName.toStdString() << " " << word.toStdString();
                capture.texts.clear();
                QStringList keys;
                for (list->Query.first(); !list->Query.eof(); list->Query.next())
                    keys << list->Query.field(0).asString();
                EXPECT_TRUE(keys.contains(key))
                    << table << " " << fieldName.toStdString() << " " << word.toStdString();
                ++searched;
            }
            list->BtnCancel->click();
        });
        ASSERT_TRUE(ShowLookupList(table, &connection, "Search Window", 5000, {}, {}, {}, true,
                                   false, false));
        // Each table must have had at least one field searched with a non-empty word.
        EXPECT_GT(searched, 0) << table;
    }
}

} // namespace
