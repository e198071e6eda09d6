#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Security Question for": the user's own question, answered to set a new password without
// the old one.
class TformSecurityQues : public QDialog {
    Q_OBJECT

public:
    explicit TformSecurityQues(QWidget* owner = nullptr);

    QLabel* lblQuestion = nullptr;
    QLineEdit* edAnswer = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    bool Answered = false;
    bool AnswerCorrect = true;

    void SetQuestion(const QString& question, const QString& answer);
    void btnOKClick();
    void btnCancelClick();
    void btnHelpClick();

private:
    QString expected_;
};
