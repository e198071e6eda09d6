#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Security Warning": a refused permission item, with the offer of a supervisor's override.
class TfrmSecWarning : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSecWarning(QWidget* owner = nullptr);

    QLabel* labWarning = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnOverride = nullptr;

    bool OverrideClicked() const { return override_; }
    void btnOKClick();
    void btnOverrideClick();

private:
    bool override_ = false;
};
