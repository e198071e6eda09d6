#pragma once

#include <QDialog>

class TcpButton;
class TcpVEdit;

// Asks the user to type the backup password again.
class TformPassword : public QDialog {
    Q_OBJECT

public:
    explicit TformPassword(QWidget* parent = nullptr);

    QString Password() const;

    TcpVEdit* edConfirmPassword;
    TcpButton* btnOK;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
