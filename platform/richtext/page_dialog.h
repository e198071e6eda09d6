#pragma once

#include "platform/richtext/document.h"

#include <QDialog>

class QDoubleSpinBox;
class QRadioButton;

namespace rich {

class Editor;

// Paper size, margins (inches) and orientation of the document. OK applies them.
class PageDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageDialog(Editor& editor, QWidget* parent = nullptr);
    PageSetup pageSetup() const;
    void accept() override;

private:
    Editor& editor_;
    QDoubleSpinBox *width_, *height_, *left_, *right_, *top_, *bottom_;
    QRadioButton *portrait_, *landscape_;
};

// A table of characters; the chosen one is typed into the editor.
class SymbolDialog : public QDialog {
    Q_OBJECT
public:
    explicit SymbolDialog(Editor& editor, QWidget* parent = nullptr);
    void insertSymbol(QChar symbol);

private:
    Editor& editor_;
};

} // namespace rich
