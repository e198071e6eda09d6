/*
 * Implements the progress meter. Each setter stores its field through change(), which repaints
 * only when the value differs. Paint turns the range and value into a clamped percentage and
 * passes it, with the rectangle inside the frame and border space, to the bar, segment or
 * owner-drawn routine. The background comes from the palette's Window role and the font colour
 * from WindowText. SelectColor lets OnSelectColor replace the meter colour for each percentage.
 */
#include "library/controls/cp_meter.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

TCPMeter::TCPMeter(QWidget* parent) : TCpGraphicControl(parent) {
    resize(100, 21);
    SetColor(Qt::white);
}

void TCPMeter::SetBorderSpace(int space) {
    change(borderSpace_, space);
}

QColor TCPMeter::Color() const {
    return palette().color(QPalette::Window);
}

void TCPMeter::SetColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

void TCPMeter::SetMeterColor(const QColor& color) {
    change(meterColor_, color);
}
void TCPMeter::SetMeterStyle(TCPMeterStyle style) {
    change(meterStyle_, style);
}
// The range does not pull the value back into it; only setting the value does.
void TCPMeter::SetMinValue(int value) {
    change(minValue_, value);
}
void TCPMeter::SetMaxValue(int value) {
    change(maxValue_, value);
}
void TCPMeter::SetOrientation(TCPOrientation orientation) {
    change(orientation_, orientation);
}
void TCPMeter::SetShowText(bool show) {
    change(showText_, show);
}
void TCPMeter::SetUseFontColor(bool use) {
    change(useFontColor_, use);
}

// The comparison runs before clamping, so a value equal to the current one returns early even if a
// later range change left it outside the range. The minimum is applied last, so with min 50 and
// max 10 every value becomes 50.
void TCPMeter::SetValue(int value) {
    if (value == value_)
        return;
    value = std::max(std::min(value, maxValue_), minValue_);
    change(value_, value);
}

// A range changed after the value (or set the wrong way round) leaves the value outside it:
// the meter still shows 0 to 100 percent.
int TCPMeter::Percent() const {
    if (maxValue_ == minValue_)
        return 0;
    // 64-bit arithmetic keeps the product from overflowing int, and division truncates toward
    // zero. For example, min 0, max 200 and value 50 give 5000 / 200 = 25. With min 100 and max 0
    // the signs cancel, so value 0 gives 100.
    const qint64 percent = (qint64(value_) - minValue_) * 100 / (qint64(maxValue_) - minValue_);
    return static_cast<int>(std::clamp<qint64>(percent, 0, 100));
}

// In a layout the meter keeps its constructed size, and never less than its text needs.
QSize TCPMeter::sizeHint() const {
    return QSize(100, 21).expandedTo(minimumSizeHint());
}

QSize TCPMeter::minimumSizeHint() const {
    // The inset counts the frame and the border space on both sides. Border space 2 and a border
    // width of 1 give an inset of 6, a minimum width of 16 and a height of at least 21.
    const int inset = 2 * (borderSpace_ + BorderWidth());
    return QSize(inset + 10, std::max(21, fontMetrics().height() + inset));
}

void TCPMeter::SetPercent(int percent) {
    // Maps the percentage back into the range and lets SetValue clamp it. With min 10 and max 110,
    // 50 percent gives 60, while 150 percent gives 160, which is clamped to 110.
    SetValue(minValue_ + static_cast<int>(qint64(percent) * (qint64(maxValue_) - minValue_) / 100));
}

void TCPMeter::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        update();
    TCpGraphicControl::changeEvent(event);
}

QRect TCPMeter::MeterRect() const {
    const int inset = borderSpace_ + BorderWidth();
    return rect().adjusted(inset, inset, -inset, -inset);
}

QColor TCPMeter::fontColor() const {
    return palette().color(QPalette::WindowText);
}

QColor TCPMeter::SelectColor(int percent) {
    QColor color = meterColor_;
    if (OnSelectColor)
        OnSelectColor(this, percent, color);
    return color;
}

void TCPMeter::Paint(QPainter& painter) {
    const QRect r = MeterRect();
    const int percent = Percent();
    switch (meterStyle_) {
    case TCPMeterStyle::CPmsBar:
        PaintBar(painter, r, showText_, percent);
        break;
    case TCPMeterStyle::CPmsLEDFixed:
        PaintLED(painter, r, false, percent);
        break;
    case TCPMeterStyle::CPmsLEDVariable:
        PaintLED(painter, r, true, percent);
        break;
    // The owner-drawn style only prepares the painter's font, pen and brush; with no OnDrawMeter
    // set, nothing is drawn.
    case TCPMeterStyle::CPmsOwnerDraw:
        painter.setFont(font());
        painter.setPen(useFontColor_ ? fontColor() : Color());
        painter.setBrush(SelectColor(percent));
        if (OnDrawMeter)
            OnDrawMeter(this, painter, r);
        break;
    }
}

void TCPMeter::PaintBar(QPainter& canvas, QRect r, bool showText, int percent) {
    if (r.isEmpty())
        return;
    const QString text = showText ? QStringLiteral("%1%").arg(percent) : QString();
    canvas.setFont(font());
    QRect filled = r;
    QRect rest = r;
    if (orientation_ == TCPOrientation::CPoHorizontal) {
        // The filled part grows from the left, or from the bottom when vertical. A 96-pixel-wide
        // meter at 37 percent fills 35 pixels. At 0 percent the filled rectangle is empty, and
        // part() skips it.
        const int w = r.width() * percent / 100;
        filled.setWidth(w);
        rest.setLeft(r.left() + w);
    } else {
        const int h = r.height() * percent / 100;
        filled.setTop(r.bottom() + 1 - h);
        rest.setBottom(r.bottom() - h);
    }
    // The text is centred on the whole meter and drawn twice, clipped to each part, so that it
    // shows in inverse colours where the bar passes under it.
    const QFontMetrics fm(canvas.font());
    const int textX = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2;
    const int textY =
        r.top() + (r.height() - fm.boundingRect(QStringLiteral("%")).height()) / 2 + fm.ascent();
    auto part = [&](const QRect& area, const QColor& background, const QColor& ink) {
        if (area.isEmpty())
            return;
        canvas.save();
        canvas.setClipRect(area);
        canvas.fillRect(area, background);
        canvas.setPen(ink);
        canvas.drawText(textX, textY, text);
        canvas.restore();
    };
    // Over the bar the text takes the background colour, and elsewhere the meter colour, unless
    // UseFontColor gives the font colour to both.
    part(filled, SelectColor(percent), useFontColor_ ? fontColor() : Color());
    part(rest, Color(), useFontColor_ ? fontColor() : meterColor_);
}

void TCPMeter::PaintLED(QPainter& canvas, QRect r, bool variableColor, int percent) {
    r.adjust(2, 2, -2, -2);
    const bool horizontal = orientation_ == TCPOrientation::CPoHorizontal;
    // The pitch is the segment spacing, with 2 pixels of it left as a gap. It is a twentieth of
    // the extent, or a tenth when that comes to 3 or less; at 2 or less the plain bar is drawn
    // without text. Extent 98 gives pitch 4, extent 60 gives 6, and extent 25 falls back to the
    // bar.
    const int extent = (horizontal ? r.width() : r.height()) + 2;
    int pitch = extent / 20;
    if (pitch <= 3)
        pitch = extent / 10;
    if (pitch <= 2) {
        PaintBar(canvas, r, false, percent);
        return;
    }
    // For extent 98 and pitch 4 there are 24 segments, and the 2 leftover pixels put the first
    // segment at offset 1. At 50 percent, 12 segments are lit; unlit segments are not painted
    // here.
    const int count = extent / pitch;
    const int start = (extent % pitch) / 2;
    const int lit = percent * count / 100;
    const QColor fixed = SelectColor(percent);
    for (int i = 0; i < lit; ++i) {
        // With variable colour, each segment asks SelectColor for its own position, so segment 12
        // of 24 gets the colour for 50 percent.
        const QColor color = variableColor ? SelectColor(i * 100 / count) : fixed;
        const int offset = start + i * pitch;
        const int length = pitch - 2;
        const QRect segment =
            horizontal ? QRect(r.left() + offset, r.top(), length, r.height())
                       : QRect(r.left(), r.bottom() + 1 - offset - length, r.width(), length);
        canvas.fillRect(segment, color);
    }
}
