#pragma once

#include <QWidget>

class QPainter;

enum class TCPBorderStyle {
    CPbsNone,
    CPbsSingle,
    CPbsRaised,
    CPbsLowered,
    CPbsStatus,
    CPbsGroup,
    CPbsHorizontal,
    CPbsVertical
};

// An opaque control with a selectable frame. Painting goes through one routine so that the
// same picture can be drawn on screen or into an image.
class TCpGraphicControl : public QWidget {
    Q_OBJECT

public:
    explicit TCpGraphicControl(QWidget* parent = nullptr);

    TCPBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TCPBorderStyle style);

    // The background, the frame and the content, drawn in widget coordinates.
    void PaintAll(QPainter& painter);
    QImage Snapshot();

protected:
    virtual void PaintBorder(QPainter& painter, QRect rect);
    virtual void Paint(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;

    // The width the frame takes on each side.
    int BorderWidth() const;

private:
    TCPBorderStyle borderStyle_ = TCPBorderStyle::CPbsLowered;
};
