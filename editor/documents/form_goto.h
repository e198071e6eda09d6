#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;
class QSpinBox;

// Go To: a page of the document or a line of its text.
class TformGoto : public QDialog {
    Q_OBJECT

public:
    TformGoto(int pageCount, QWidget* parent = nullptr);

    // 0-based: the page or the line chosen.
    bool ByPage() const;
    int Target() const;

    QRadioButton* rbPageNumber = nullptr;
    QRadioButton* rbLineNumber = nullptr;
    QSpinBox* sePageNumber = nullptr;
    QSpinBox* seLineNumber = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
