/*
 * Tests two window-placement schemes that store state and geometry in the registry: a generic one
 * driven by SaveWindowPlacement and RestoreWindowPlacement, and a list one driven by
 * SaveListPlacement and RestoreListPlacement. FakeWindow stands in for a real window and records
 * what a restore applied. The schemes number states differently: generic uses 1 Maximized, 2
 * Normal and 3 Minimized, while the list scheme uses 1 Maximized, 2 Minimized and 3 Normal. The
 * list scheme also carries the ShowI9 and ShowI10 globals for the zvdia list. A final test runs
 * the generic scheme through real QWidgets via WidgetPlacementWindow.
 */
#include "library/util/function_lib.h"
#include "library/util/widget_placement_window.h"
#include "library/util/window_placement.h"
#include "platform/system/registry.h"
#include "tests/platform/system/config_home.h"

#include <QApplication>
#include <QWidget>

namespace {

using State = PlacementWindow::State;

const QString kGeneric = "Software\\Clinova\\Ledgerly 27\\Window Defaults\\";
// kList is the same path as kGeneric, so a value written through one scheme is read by the other.
const QString kList = "Software\\Clinova\\Ledgerly 27\\Window Defaults\\";
const QString kCalendo = "Software\\Clinova\\Calendo 27\\Window Defaults\\";
const QRect kStart(10, 20, 300, 200);

class FakeWindow : public PlacementWindow {
public:
    bool exists = true;
    QString cls = "TFormdbcustomList";
    QString title = "Patients";
    State state = State::Normal;
    QRect rect = kStart; // the normal rectangle
    // Counts setPlacement calls so tests can tell a restore that applied nothing from one that was
    // never attempted.
    int placements = 0;

    bool windowExists() const override { return exists; }
    QString className() const override { return cls; }
    QString caption() const override { return title; }
    State windowState() const override { return state; }
    void setWindowState(State s) override { state = s; }
    QRect geometry() const override { return rect; }
    void setGeometry(const QRect& r) override { rect = r; }
    Placement placement() const override { return {state, rect}; }
    void setPlacement(const Placement& p) override {
        ++placements;
        state = p.show;
        rect = p.normal;
    }
    QSize screenSize() const override { return {1920, 1080}; }
};

class PlacementTest : public ConfigHomeTest {
protected:
    void TearDown() override {
        // Tests change these globals, so they are reset here before the next test runs.
        ShowI9 = ShowI10 = true;
        ConfigHomeTest::TearDown();
    }
    sys::Registry reg;
};

TEST_F(PlacementTest, GenericSchemeRoundTrips) {
    const QRect moved(40, 50, 640, 480);
    for (const State s : {State::Normal, State::Maximized, State::Minimized}) {
        FakeWindow saved;
        saved.state = s;
        saved.rect = moved;
        SaveWindowPlacement(saved, "", "TFormSkwMain");
        FakeWindow restored;
        // The restored window starts in a different state, which proves the state came from the
        // registry. The Maximized default is not used because a key exists.
        restored.state = s == State::Normal ? State::Maximized : State::Normal;
        RestoreWindowPlacement(restored, "", "TFormSkwMain", State::Maximized);
        EXPECT_EQ(restored.state, s);
        EXPECT_EQ(restored.rect, moved) << "the normal rectangle from the first save remains";
    }
    // The last loop pass saved Minimized, which the generic scheme stores as 3.
    EXPECT_EQ(reg.readInteger(kGeneric + "TFormSkwMain", "State"), 3);
    EXPECT_EQ(reg.valueNames(kGeneric + "TFormSkwMain"),
              (QStringList{"State", "Left", "Top", "Width", "Height"}));
}

// Each case clears Software and stores values under Software\Own\Main. A restore always calls
// setPlacement exactly once. Missing or partial sizes keep the window's rectangle, and a missing,
// textual or unknown state keeps its current state. The default state applies only when no key
// exists at all.
TEST_F(PlacementTest, GenericRestoreEdgeCases) {
    const QString key = "Software\\Own\\Main";
    struct Case {
        const char* what;
        std::function<void()> store;
        State expectedState;
        QRect expectedRect;
    } cases[] = {
        {"three of four sizes keep the rectangle",
         [&] {
             reg.writeInteger(key, "State", 1);
             reg.writeInteger(key, "Left", 1);
             reg.writeInteger(key, "Top", 2);
             reg.writeInteger(key, "Width", 3);
         },
         State::Maximized, kStart},
        {"an unknown state keeps the state",
         [&] {
             reg.writeInteger(key, "State", 7);
             reg.writeInteger(key, "Left", 1);
             reg.writeInteger(key, "Top", 2);
             reg.writeInteger(key, "Width", 3);
             reg.writeInteger(key, "Height", 4);
         },
         State::Minimized, QRect(1, 2, 3, 4)},
        {"a state stored as text is missing", [&] { reg.writeString(key, "State", "1"); },
         State::Minimized, kStart},
        {"an empty key is not the default", [&] { reg.openKey(key, true); }, State::Minimized,
         kStart},
        {"without a key the default applies", [] {}, State::Normal, kStart},
    };
    for (const Case& c : cases) {
        reg.deleteKey("Software");
        c.store();
        FakeWindow w;
        w.state = State::Minimized;
        RestoreWindowPlacement(w, "Software\\Own", "Main", State::Normal);
        EXPECT_EQ(w.state, c.expectedState) << c.what;
        EXPECT_EQ(w.rect, c.expectedRect) << c.what;
        EXPECT_EQ(w.placements, 1) << c.what;
    }
}

// Nothing is applied and no key is created when the window does not exist.
TEST_F(PlacementTest, GenericRestoreOfAWindowThatDoesNotExistDoesNothing) {
    FakeWindow w;
    w.exists = false;
    RestoreWindowPlacement(w, "", "TFormSkwMain", State::Maximized);
    EXPECT_EQ(w.state, State::Normal);
    EXPECT_EQ(w.placements, 0);
    EXPECT_FALSE(reg.keyExists("Software"));
}

TEST_F(PlacementTest, ListSchemeRoundTripsWithItsOwnStateNumbers) {
    const struct {
        State state;
        int stored;
        QRect expectedRect;
    } cases[] = {
        {State::Normal, 3, QRect(5, 6, 700, 500)},
        {State::Minimized, 2, QRect(5, 6, 700, 500)}, // sizes of the normal save remain
        {State::Maximized, 1, QRect(0, 0, 1920, 1080)},
    };
    for (const auto& c : cases) {
        FakeWindow saved;
        saved.state = c.state;
        saved.rect = QRect(5, 6, 700, 500);
        SaveListPlacement(saved, false, "zvpat");
        EXPECT_EQ(reg.readInteger(kList + "TFormdbcustomListzvpat", "State"), c.stored);
        FakeWindow restored;
        RestoreListPlacement(restored, false, "zvpat");
        EXPECT_EQ(restored.state, c.state);
        EXPECT_EQ(restored.rect, c.expectedRect);
    }
    EXPECT_EQ(reg.valueNames(kList + "TFormdbcustomListzvpat"),
              (QStringList{"State", "Left", "Top", "Height", "Width"}));
}

TEST_F(PlacementTest, StateTwoMeansNormalInOneSchemeAndMinimizedInTheOther) {
    // The same stored 2 restores as Normal in the generic scheme and as Minimized in the list
    // scheme.
    reg.writeInteger(kGeneric + "TFormdbcustomListzvpat", "State", 2);
    FakeWindow generic;
    generic.state = State::Maximized;
    RestoreWindowPlacement(generic, "", "TFormdbcustomListzvpat", State::Maximized);
    EXPECT_EQ(generic.state, State::Normal);

    FakeWindow list;
    RestoreListPlacement(list, false, "zvpat");
    EXPECT_EQ(list.state, State::Minimized);
}

// Left and Top are applied, but the missing Height stops the size reads, so the window keeps 300
// by 200. Without a State the restore never reaches the flags. Once State 2 is stored, the restore
// applies Minimized and ShowI9 comes back true even though no flag was stored.
TEST_F(PlacementTest, ListRestoreStopsAtTheFirstMissingValue) {
    const QString key = kList + "TFormdbcustomListzvpat";
    reg.writeInteger(key, "Left", 1);
    reg.writeInteger(key, "Top", 2);
    reg.writeInteger(key, "Width", 3); // Height is missing: Width is not read
    ShowI9 = false;
    FakeWindow w;
    RestoreListPlacement(w, false, "zvpat");
    EXPECT_EQ(w.rect, QRect(1, 2, 300, 200));
    EXPECT_EQ(w.state, State::Normal);
    EXPECT_FALSE(ShowI9) << "a missing state ends the restore before the flags";

    reg.writeInteger(key, "State", 2);
    RestoreListPlacement(w, false, "zvpat");
    EXPECT_EQ(w.state, State::Minimized);
    EXPECT_TRUE(ShowI9);
}

TEST_F(PlacementTest, ListRestoreWithoutAKeyKeepsTheFlags) {
    ShowI9 = false;
    ShowI10 = false;
    FakeWindow w;
    RestoreListPlacement(w, false, "zvpat");
    EXPECT_FALSE(ShowI9);
    EXPECT_FALSE(ShowI10);
    EXPECT_FALSE(reg.keyExists("Software")) << "a restore creates nothing";
}

TEST_F(PlacementTest, DiagnosisListKeepsTheCodeFlags) {
    FakeWindow w;
    ShowI9 = false;
    ShowI10 = true;
    SaveListPlacement(w, false, "zvdia");
    const QString key = kList + "TFormdbcustomListzvdia";
    // Flags are saved as text, with "0" for false and "-1" for true.
    EXPECT_EQ(reg.readString(key, "ShowI9"), "0");
    EXPECT_EQ(reg.readString(key, "ShowI10"), "-1");

    ShowI9 = true;
    ShowI10 = false;
    RestoreListPlacement(w, false, "zvdia");
    EXPECT_FALSE(ShowI9);
    EXPECT_TRUE(ShowI10);

    reg.writeString(key, "ShowI9", "maybe");
    RestoreListPlacement(w, false, "zvdia");
    // A flag value that cannot be read restores as true.
    EXPECT_TRUE(ShowI9) << "an unreadable flag stays true";

    SaveListPlacement(w, false, "zvpat");
    // Lists other than zvdia store no flag values.
    EXPECT_FALSE(reg.valueExists(kList + "TFormdbcustomListzvpat", "ShowI9"));
}

TEST_F(PlacementTest, ReferringProviderListAndSchedulingBranch) {
    FakeWindow saved;
    saved.cls = "TFormdbcustomList";
    saved.title = "Referring Providers";
    saved.rect = QRect(7, 8, 9, 10);
    // With the second argument true and the Referring Providers caption, the key uses
    // TformRefProvider instead of the window class and lives under the third key prefix rather
    // than kList.
    SaveListPlacement(saved, true, "zvrph");
    EXPECT_TRUE(reg.keyExists(kCalendo + "TformRefProviderzvrph"));
    EXPECT_FALSE(reg.keyExists(kList + "TformRefProviderzvrph"));

    FakeWindow restored;
    restored.cls = "TSomethingElse";
    // This restore finds the key whatever the window's class is. The restore with false looks
    // under kList, finds nothing and leaves kStart.
    RestoreListPlacement(restored, true, "zvrph");
    EXPECT_EQ(restored.rect, QRect(7, 8, 9, 10));
    FakeWindow other;
    RestoreListPlacement(other, false, "zvrph");
    EXPECT_EQ(other.rect, kStart);
}

TEST_F(PlacementTest, QtWidgetRoundTrip) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    QWidget first;
    first.move(60, 70);
    first.resize(420, 330);
    first.show();
    WidgetPlacementWindow firstWindow(&first, "TFormSkwMain");
    EXPECT_EQ(firstWindow.className(), "TFormSkwMain");
    // Without an explicit name the wrapper reports the widget's Qt class name.
    EXPECT_EQ(WidgetPlacementWindow(&first).className(), "QWidget");
    SaveWindowPlacement(firstWindow, "", "TFormSkwMain");

    QWidget second;
    WidgetPlacementWindow secondWindow(&second);
    // The restore happens before show, and the saved position and size still take effect once the
    // widget appears.
    RestoreWindowPlacement(secondWindow, "", "TFormSkwMain", State::Maximized);
    second.show();
    EXPECT_EQ(second.pos(), QPoint(60, 70));
    EXPECT_EQ(second.size(), QSize(420, 330));
    EXPECT_FALSE(second.windowState() & Qt::WindowMaximized);

    first.showMaximized();
    SaveWindowPlacement(firstWindow, "", "TFormSkwMain");
    QWidget third;
    WidgetPlacementWindow thirdWindow(&third);
    RestoreWindowPlacement(thirdWindow, "", "TFormSkwMain", State::Normal);
    third.show();
    EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);
    third.showNormal();
    // Leaving the restored maximized state returns to the 420 by 330 normal rectangle saved
    // earlier.
    EXPECT_EQ(third.size(), QSize(420, 330));
}

} // namespace
