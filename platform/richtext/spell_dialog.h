#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

namespace rich {

class Editor;
class SpellChecker;

// Walks the document's misspelt words from the start: each is selected in the editor and can
// be changed (once or everywhere), ignored (once or everywhere) or added. After the last word
// the dialog reports the check complete and closes.
class SpellDialog : public QDialog {
    Q_OBJECT
public:
    SpellDialog(Editor& editor, SpellChecker& checker, QWidget* parent = nullptr);

    // The word shown, empty when the check is complete.
    QString word() const { return word_; }
    bool isComplete() const { return complete_; }

public slots:
    void ignore();
    void ignoreAll();
    void change();
    void changeAll();
    void add();

private:
    // Selects the next misspelt word from pos_; false when there is none.
    bool next();

    Editor& editor_;
    SpellChecker& checker_;
    int pos_ = 0;
    QString word_;
    bool complete_ = false;
    QLabel* wordLabel_;
    QLineEdit* changeTo_;
    QListWidget* suggestions_;
};

} // namespace rich
