#pragma once

#include <QPointer>
#include <QTextOption>
#include <QWidget>

namespace rich {

class Editor;

// An inch scale above an editor, showing the indents and tab stops of the caret's paragraph.
// Dragging the markers changes them; a click on the scale adds a left tab stop; a tab stop
// dragged off the ruler goes away. Positions snap to a sixteenth of an inch.
class Ruler : public QWidget {
    Q_OBJECT
public:
    explicit Ruler(QWidget* parent = nullptr);

    void setEditor(Editor* editor);
    Editor* editor() const { return editor_; }

    // Ruler x of a distance (points) from the left margin of the page's text, and back.
    double xFor(double points) const;
    double pointsAt(double x) const;

    QSize sizeHint() const override;

signals:
    // The paragraph's indents or tabs were changed through the ruler.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Handle { None, FirstLine, Left, Right, Tab };
    double textWidth() const;
    double snap(double points) const;
    void apply(double points, bool remove);

    QPointer<Editor> editor_;
    QMetaObject::Connection caret_, format_, zoom_;
    Handle dragging_ = Handle::None;
    int tab_ = -1;
};

} // namespace rich
