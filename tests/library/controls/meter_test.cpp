/*
 * Checks TCPMeter through its public setters and rendered snapshots. Values are clamped into the
 * min..max range and the percent is derived from them, whatever order the limits and value are set
 * in. The meter takes its size from a layout and repaints only when a set value actually changes.
 * Pixel tests read the middle row or one column of `Snapshot()` to check where the LED segments
 * and the plain bar fall, and which colours `OnSelectColor` chooses.
 */
#include "library/controls/cp_meter.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// With no limits set, 150 reads back as 100 and -5 as 0. When min and max are both 7, the span is
// empty and `Percent` is expected to be 0, not a division by zero.
TEST(Meter, ValueStaysInRangeAndPercentFollowsIt) {
    TCPMeter m;
    m.SetValue(150);
    EXPECT_EQ(m.Value(), 100);
    m.SetValue(-5);
    EXPECT_EQ(m.Value(), 0);
    m.SetMinValue(7);
    m.SetMaxValue(7);
    EXPECT_EQ(m.Percent(), 0) << "an empty range shows 0 whatever the value";

    struct Case {
        int min, max, percent, value;
    };
    // `SetPercent` maps onto the range and rounds down. For example, 10..20 at 50% gives 10 +
    // 10*50/100 = 15, and 0..10 at 33% gives 3.3, kept as 3.
    for (const Case& c : {Case{0, 100, 50, 50}, Case{10, 20, 50, 15}, Case{0, 10, 33, 3}}) {
        TCPMeter meter;
        meter.SetMinValue(c.min);
        meter.SetMaxValue(c.max);
        meter.SetPercent(c.percent);
        EXPECT_EQ(meter.Value(), c.value) << c.min << ".." << c.max << " at " << c.percent << "%";
    }
}

TEST(Meter, PercentStaysWithinZeroToHundredWhateverTheOrderOfSetting) {
    // Each step: 'n' SetMinValue, 'x' SetMaxValue, 'v' SetValue.
    struct Step {
        char what;
        int value;
    };
    struct Case {
        std::vector<Step> steps;
        int percent;
    };
    // Clamping happens at each step. In v100 then x50 the value drops to the new max, which is
    // 100%. In v0 then n50 the value rises to the min, which is 0%. In v80, x40, n0 the value is
    // held at 40 of 0..40, which is 100%. The x10, v10, n20, x30 case moves the min above the old
    // max and expects 0.
    for (const Case& c : {Case{{{'v', 100}, {'x', 50}}, 100}, Case{{{'v', 0}, {'n', 50}}, 0},
                          Case{{{'x', 10}, {'v', 10}, {'n', 20}, {'x', 30}}, 0},
                          Case{{{'v', 80}, {'x', 40}, {'n', 0}}, 100},
                          Case{{{'n', 10}, {'x', 20}, {'v', 15}}, 50}}) {
        TCPMeter m;
        // Used only as the failure message, so a failing case prints its steps, e.g. "v100 x50 ".
        std::string order;
        for (const Step& s : c.steps) {
            // Appended piece by piece: GCC 12 at -O2 warns (wrongly) of an overlapping copy
            // when two temporary strings are added.
            order += s.what;
            order += std::to_string(s.value);
            order += ' ';
            if (s.what == 'n')
                m.SetMinValue(s.value);
            else if (s.what == 'x')
                m.SetMaxValue(s.value);
            else
                m.SetValue(s.value);
        }
        EXPECT_EQ(m.Percent(), c.percent) << order;
    }
}

// The meter gets no explicit size; the layout must give it at least 21 pixels and one line of its
// font in height, and more than 20 in width.
TEST(Meter, ALayoutGivesItItsSize) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* meter = new TCPMeter;
    layout->addWidget(new QLabel(QStringLiteral("Preparing")));
    layout->addWidget(meter);
    window.show();
    QApplication::processEvents();
    EXPECT_GE(meter->height(), 21);
    EXPECT_GE(meter->height(), meter->fontMetrics().height());
    EXPECT_GT(meter->width(), 20);
}

// Counts `Paint` calls but still draws through the base class, so the meter's output is unchanged.
class CountingMeter : public TCPMeter {
public:
    int paints = 0;

protected:
    void Paint(QPainter& p) override {
        ++paints;
        TCPMeter::Paint(p);
    }
};

TEST(Meter, SettingTheSameValueRepaintsNothing) {
    CountingMeter m;
    m.show();
    QApplication::processEvents();
    m.SetValue(40);
    QApplication::processEvents();
    // The first `SetValue(40)` after show must already have painted at least once; this count is
    // the baseline.
    const int after = m.paints;
    EXPECT_GT(after, 0);
    m.SetValue(40);
    m.SetValue(400); // clamps to 100: a change
    m.SetValue(100);
    QApplication::processEvents();
    // Of the three calls, only 400 (clamped to 100) differs from the held value. Setting 40 again
    // and 100 again must not paint, so exactly one more paint is expected.
    EXPECT_EQ(m.paints, after + 1);
}

// Which columns of the middle row are in the meter colour.
std::vector<int> litColumns(const QImage& image, QColor color) {
    // Samples only row height/2; for a 21-pixel-high meter that is row 10.
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, image.height() / 2) == color)
            xs.push_back(x);
    return xs;
}

TEST(Meter, LedSegmentsFollowThePitch) {
    TCPMeter m;
    m.SetBorderStyle(TCPBorderStyle::CPbsNone);
    m.SetMeterStyle(TCPMeterStyle::CPmsLEDFixed);
    m.resize(104, 21); // 100 pixels once shrunk: extent 102, pitch 5, 20 segments, start 1
    m.SetValue(50);
    std::vector<int> expected;
    // Half of 20 segments is 10 lit segments. Each lights 3 columns at 2 (edge) + 1 (start) + i*5.
    // The first covers columns 3..5 and the second 8..10.
    for (int i = 0; i < 10; ++i)
        for (int x = 0; x < 3; ++x)
            expected.push_back(2 + 1 + i * 5 + x);
    EXPECT_EQ(litColumns(m.Snapshot(), m.MeterColor()), expected);

    // Too narrow for segments: a bar without text.
    m.resize(24, 21);
    // At width 24 the inner extent is 20 pixels. Half of it lights 10 columns, 2..11, starting
    // after the same 2-pixel edge.
    const std::vector<int> bar = litColumns(m.Snapshot(), m.MeterColor());
    EXPECT_EQ(bar, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(Meter, VariableLedsAskTheColourOfEachSegment) {
    TCPMeter m;
    m.SetBorderStyle(TCPBorderStyle::CPbsNone);
    m.SetMeterStyle(TCPMeterStyle::CPmsLEDVariable);
    m.resize(104, 21);
    std::vector<int> asked;
    // The callback records the percent it is asked about. It returns green below 10% and red from
    // 10% up.
    m.OnSelectColor = [&](TCPMeter*, int percent, QColor& color) {
        asked.push_back(percent);
        color = percent >= 10 ? QColor(Qt::red) : QColor(Qt::green);
    };
    m.SetValue(15); // 3 of 20 segments
    const QImage image = m.Snapshot();
    // First asked with the value itself, 15, then once per lit segment at its starting percent.
    // Three segments of 5% each give 0, 5 and 10.
    EXPECT_EQ(asked, (std::vector<int>{15, 0, 5, 10}));
    // Column 3 is in the first segment (0%, green). Column 13 starts the third segment at 2+1+2*5
    // (10%, red). Column 18 starts the fourth segment, which is unlit and shows the white
    // background.
    EXPECT_EQ(image.pixelColor(3, 10), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(13, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(18, 10), QColor(Qt::white));
}

TEST(Meter, BarFillsItsShareFromTheLeftOrTheBottom) {
    TCPMeter m;
    m.SetBorderStyle(TCPBorderStyle::CPbsNone);
    m.SetShowText(false);
    m.resize(100, 20);
    m.SetValue(25);
    // 25 of 100 columns with no border or text, so 25 lit columns.
    EXPECT_EQ(litColumns(m.Snapshot(), m.MeterColor()).size(), 25u);

    // Vertical orientation fills from the bottom: 25% of 20 rows is 5 rows, and the last row, 19,
    // must be among them.
    m.SetOrientation(TCPOrientation::CPoVertical);
    const QImage image = m.Snapshot();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += image.pixelColor(50, y) == m.MeterColor();
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(image.pixelColor(50, 19), m.MeterColor());
}

} // namespace
