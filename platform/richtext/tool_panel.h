#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QComboBox;

namespace rich {

class Editor;

// Binds tool bar controls (made by the window that shows them) to one editor at a time: the
// controls act on the attached editor and show the formats at its caret. A panel without an
// editor leaves its controls alone. Any control may be left out.
class ToolPanel : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QComboBox* fontName = nullptr;
        QComboBox* fontSize = nullptr; // 6 to 72 points
        // Items carry the palette index 0-15 as their data (or are in palette order).
        QComboBox* fontColor = nullptr;
        QComboBox* paragraphColor = nullptr;
        QAbstractButton* bold = nullptr;
        QAbstractButton* italic = nullptr;
        QAbstractButton* underline = nullptr;
        QAbstractButton* superscript = nullptr;
        QAbstractButton* subscript = nullptr;
        QAbstractButton* strikeOut = nullptr;
        QAbstractButton* bullets = nullptr;
        QAbstractButton* numbers = nullptr;
        QAbstractButton* alignLeft = nullptr;
        QAbstractButton* alignCenter = nullptr;
        QAbstractButton* alignRight = nullptr;
        QAbstractButton* alignJustify = nullptr;
        QAbstractButton* singleSpace = nullptr;
        QAbstractButton* oneAndHalfSpace = nullptr;
        QAbstractButton* doubleSpace = nullptr;
        QAbstractButton* zoomIn = nullptr;
        QAbstractButton* zoomOut = nullptr;
        QAbstractButton* selectAll = nullptr;
        QAbstractButton* cut = nullptr;
        QAbstractButton* copy = nullptr;
        QAbstractButton* paste = nullptr;
    };

    explicit ToolPanel(const Controls& controls, QObject* parent = nullptr);

    void attach(Editor* editor);
    void detach();
    Editor* editor() const { return editor_; }
    bool isAttached() const { return editor_ != nullptr; }

    static constexpr int minFontSize = 6;
    static constexpr int maxFontSize = 72;

private:
    void wire();
    void refresh();
    template <typename F> void onClick(QAbstractButton* button, F action);
    static int paletteIndexOf(const QComboBox* box, int item);
    static void selectPaletteIndex(QComboBox* box, int index);

    Controls c_;
    QPointer<Editor> editor_;
    QList<QMetaObject::Connection> connections_;
    bool refreshing_ = false;
};

} // namespace rich
