#pragma once

#include <QPointer>
#include <QTextOption>
#include <QWidget>

namespace rich {

class Editor;

// An inch scale above an editor, showing the indents and tab stops of the caret's paragraph.
// Dragging the markers changes them; a click on the scale adds a tab stop of the kind the box at
// the ruler's left end shows (a click on the box steps through left, centre, right and decimal);
// a tab stop dragged off the ruler goes away. Positions snap to a sixteenth of an inch.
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

    // The kind of tab stop a click on the scale adds (DelimiterTab: decimal, on '.').
    QTextOption::TabType tabKind() const { return tabKind_; }
    void setTabKind(QTextOption::TabType kind);
    // The box that shows and changes the kind.
    QRect tabKindBox() const;

signals:
    // The paragraph's indents or tabs were changed through the ruler.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The editor's pages move when its view is resized or scrolled sideways.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Handle { None, FirstLine, Left, Right, Tab };
    double textWidth() const;
    double snap(double points) const;
    void apply(double points, bool remove);

    QPointer<Editor> editor_;
    // Watched apart from the editor: it may outlive the editor part of the object going away.
    QPointer<QObject> viewport_;
    QMetaObject::Connection caret_, format_, zoom_, scroll_;
    Handle dragging_ = Handle::None;
    int tab_ = -1;
    QTextOption::TabType tabKind_ = QTextOption::LeftTab;
};

} // namespace rich
