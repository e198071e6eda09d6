#pragma once

#include <QDialog>
#include <QTextBlockFormat>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace rich {

class Editor;
class PaletteBox;

// Alignment, indents (inches), spacing before and after (points) and line spacing of the
// selected paragraphs. OK applies them.
class ParagraphDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParagraphDialog(Editor& editor, QWidget* parent = nullptr);
    QTextBlockFormat format() const;
    void accept() override;

private:
    Editor& editor_;
    QComboBox* alignment_;
    QDoubleSpinBox *left_, *right_, *first_, *before_, *after_;
    QComboBox* spacing_;
};

// Paragraph border sides, line width and distance (points), colour, and shading colour.
class BorderDialog : public QDialog {
    Q_OBJECT
public:
    explicit BorderDialog(Editor& editor, QWidget* parent = nullptr);
    QTextBlockFormat format() const;
    void accept() override;

private:
    Editor& editor_;
    QCheckBox *top_, *left_, *bottom_, *right_;
    QDoubleSpinBox *width_, *space_;
    PaletteBox* color_;
    QCheckBox* shaded_;
    PaletteBox* shading_;
};

} // namespace rich
