#pragma once

#include <QDialog>
#include <QPointer>
#include <QTextDocument>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rich {

class Editor;

// Find, or find and replace, in one editor. Shown without blocking; the editor keeps its
// selection on the last match.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(Editor& editor, bool replace, QWidget* parent = nullptr);

    // The message of the last search ("" when something was found).
    QString status() const;

public slots:
    bool findNext();
    bool replaceOne();
    int replaceAll();

private:
    QTextDocument::FindFlags flags() const;
    void report(bool found);

    QPointer<Editor> editor_;
    QLineEdit* findText_;
    QLineEdit* replaceText_ = nullptr;
    QCheckBox* matchCase_;
    QCheckBox* wholeWords_;
    QRadioButton* up_;
    QLabel* status_;
};

} // namespace rich
