/*
 * Declares the meter's styles and orientations and the meter widget. Its properties are plain
 * fields behind getters and setters that repaint on change. Two callbacks let the owner choose the
 * colour for a percentage or draw the meter itself.
 */
#pragma once

#include "library/controls/cp_graphic_control.h"

#include <functional>

// The two LED styles differ only in colouring: fixed gives every lit segment the colour for the
// current percentage, while variable gives each segment the colour for its own position.
enum class TCPMeterStyle { CPmsBar, CPmsLEDFixed, CPmsLEDVariable, CPmsOwnerDraw };
enum class TCPOrientation { CPoHorizontal, CPoVertical };

// The progress meter: a value between a minimum and a maximum shown as a bar with a centred
// percentage, as a row of lit segments, or drawn by its owner.
class TCPMeter : public TCpGraphicControl {
    Q_OBJECT

public:
    using SelectColorEvent = std::function<void(TCPMeter* sender, int percent, QColor& color)>;
    using DrawMeterEvent = std::function<void(TCPMeter* sender, QPainter& canvas, QRect rect)>;

    explicit TCPMeter(QWidget* parent = nullptr);

    int BorderSpace() const { return borderSpace_; }
    void SetBorderSpace(int space);
    QColor Color() const;
    void SetColor(const QColor& color);
    QColor MeterColor() const { return meterColor_; }
    void SetMeterColor(const QColor& color);
    TCPMeterStyle MeterStyle() const { return meterStyle_; }
    void SetMeterStyle(TCPMeterStyle style);
    int MinValue() const { return minValue_; }
    void SetMinValue(int value);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value);
    int Value() const { return value_; }
    void SetValue(int value);
    int Percent() const;
    void SetPercent(int percent);
    TCPOrientation Orientation() const { return orientation_; }
    void SetOrientation(TCPOrientation orientation);
    bool ShowText() const { return showText_; }
    void SetShowText(bool show);
    bool UseFontColor() const { return useFontColor_; }
    void SetUseFontColor(bool use);

    // Called with the meter colour already in the colour argument; a handler that leaves it alone
    // keeps that colour.
    SelectColorEvent OnSelectColor;
    DrawMeterEvent OnDrawMeter;

    // The rectangle inside the frame and the border space.
    QRect MeterRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void Paint(QPainter& painter) override;
    // Virtual so a subclass can choose colours; this version starts from the meter colour and lets
    // OnSelectColor change it.
    virtual QColor SelectColor(int percent);
    virtual void PaintBar(QPainter& canvas, QRect rect, bool showText, int percent);
    virtual void PaintLED(QPainter& canvas, QRect rect, bool variableColor, int percent);
    void changeEvent(QEvent* event) override;

private:
    // Assigns and repaints only when the value differs, so setting a property to its current value
    // costs no repaint.
    template <typename T> void change(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        update();
    }
    QColor fontColor() const;

    int borderSpace_ = 0;
    QColor meterColor_{0x00, 0x00, 0x80}; // navy
    TCPMeterStyle meterStyle_ = TCPMeterStyle::CPmsBar;
    // These defaults give a 0 to 100 range, so Value and Percent agree until the range changes.
    int minValue_ = 0;
    int maxValue_ = 100;
    int value_ = 0;
    TCPOrientation orientation_ = TCPOrientation::CPoHorizontal;
    bool showText_ = true;
    bool useFontColor_ = false;
};
