#pragma once

#include <QDialog>
#include <QTextCharFormat>

class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;

namespace rich {

class Editor;
class PaletteBox;

// The character format of the selection (or of what is typed next): font, size, colour and
// attributes. OK applies it to the editor.
class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(Editor& editor, QWidget* parent = nullptr);
    QTextCharFormat format() const;
    void accept() override;

private:
    Editor& editor_;
    QFontComboBox* family_;
    QDoubleSpinBox* size_;
    PaletteBox* color_;
    QCheckBox *bold_, *italic_, *underline_, *strikeOut_, *superscript_, *subscript_;
};

} // namespace rich
