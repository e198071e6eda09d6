#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class TcpButton;

// Tells that the root data cannot be reached and offers Retry, Change Data and Cancel, with the
// reason behind "Details".
class TFormDataNotFound : public QDialog {
    Q_OBJECT

public:
    // The dialog's results.
    enum Result { ChangeData = 1, Cancel = 2, Retry = 4 };

    explicit TFormDataNotFound(QWidget* parent = nullptr);

    QLabel* lblMain = nullptr;
    TcpButton* btnRetry = nullptr;
    TcpButton* btnChange = nullptr;
    TcpButton* btnCancel = nullptr;
    TcpButton* btnDetails = nullptr;
    QPlainTextEdit* Memo = nullptr;

    static constexpr int ClosedHeight = 100;
    static constexpr int OpenHeight = 183;
    bool DetailsShown() const { return height() == OpenHeight; }

public slots:
    void btnDetailsClick();

    // Closing the window (or Escape) is Cancel.
    void reject() override { done(Cancel); }
};
