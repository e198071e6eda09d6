#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The login window's own small message box: a picture, a wrapped text and up to two buttons
// with captions of the caller's choosing.
class TformCpMessageDlg : public QDialog {
    Q_OBJECT
public:
    explicit TformCpMessageDlg(QWidget* owner = nullptr);

    QLabel* Image1; // the information picture
    QLabel* Image2; // the question picture
    QLabel* Image3; // the error picture
    QLabel* lblInstruct;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Picture kinds: 2 a question, 3 an error, anything else information. A left or top of 0
// centres the box on the screen that way; with placeAbove the box ends at top instead of
// starting there. An empty caption hides its button. True when the box closed with OK.
bool ShowCpMessage(const QString& caption, const QString& message, const QString& okCaption,
                   int picture, bool onTop, bool placeAbove, int left, int top, QWidget* owner,
                   const QString& cancelCaption);
