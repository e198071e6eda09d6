/*
 * Checks three parts of the main data module. A TdmMain installs a help hook naming the program's
 * help file, and the hook lasts only as long as the module does. ColumnFieldAtX turns a pixel
 * offset into the field of the grid column under it. FindFormByCaption finds open forms by their
 * window title.
 */
#include "connection_fixture.h"
#include "library/data/cp_component_string_list.h"
#include "library/data/dm_main.h"
#include "platform/help/help_hook.h"

#include <QWidget>
#include <memory>

class DmMain : public ConnectionTest {};

TEST_F(DmMain, HooksTheHelpFileWhileItLives) {
    {
        TdmMain module;
        ASSERT_NE(HelpHook(), nullptr);
        EXPECT_EQ(HelpHook()->helpFile(), path("program/Scrivora.chm"));
        EXPECT_FALSE(module.cslSharedDataRights->Items().join(' ').contains("CREATE PROCEDURE"));
    }
    EXPECT_EQ(HelpHook(), nullptr);
}

// The widths 50, 80, 30 and 60 follow the 12-pixel indicator. From left column Chart, the columns
// span 13-62, 63-142, 143-172 and 173-232. Age's true flag makes it answer empty, as do 12 or less
// and anything past 232. With Name as the left column, Chart is skipped and Name starts at 13,
// which puts 100 in Age's 93-122 and 130 in Phone's 123-182.
TEST_F(DmMain, ColumnFieldAtX) {
    const QList<GridColumnInfo> columns{
        {"Chart", 50, false}, {"Name", 80, false}, {"Age", 30, true}, {"Phone", 60, false}};
    struct Case {
        QString left;
        int x;
        QString field;
    };
    // Indicator 12 pixels wide.
    for (const Case& c :
         {Case{"Chart", 5, ""}, Case{"Chart", 12, ""}, Case{"Chart", 13, "Chart"},
          Case{"Chart", 62, "Chart"}, Case{"Chart", 63, "Name"},
          Case{"Chart", 150, "" /* calculated */}, Case{"Chart", 175, "Phone"},
          Case{"Chart", 232, "Phone"}, Case{"Chart", 233, ""}, Case{"Name", 20, "Name"},
          Case{"Name", 100, ""}, Case{"Name", 130, "Phone"}})
        EXPECT_EQ(ColumnFieldAtX(12, columns, c.left, c.x), c.field)
            << c.left.toStdString() << " " << c.x;
}

// Matching is case-sensitive and a bare prefix fails. Yet "Search: Last Name" finds the "Search:
// Chart Number" form, while "Search" alone finds nothing.
TEST_F(DmMain, FindFormByCaption) {
    auto list = std::make_unique<QWidget>();
    list->setWindowTitle(QStringLiteral("Patient List"));
    auto search = std::make_unique<QWidget>();
    search->setWindowTitle(QStringLiteral("Search: Chart Number"));
    const QList<QWidget*> forms = ScreenForms();
    const auto at = [&](const QString& caption) {
        const int i = FindFormByCaption(caption);
        return i < 0 ? nullptr : forms.value(i);
    };
    EXPECT_EQ(at(QStringLiteral("Patient List")), list.get());
    EXPECT_EQ(at(QStringLiteral("patient list")), nullptr);
    EXPECT_EQ(at(QStringLiteral("Patient")), nullptr);
    EXPECT_EQ(at(QStringLiteral("Search: Last Name")), search.get());
    EXPECT_EQ(at(QStringLiteral("Search")), nullptr);
}
