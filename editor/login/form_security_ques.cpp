/*
 * Asks the user's own security question and records whether the typed answer matches the stored
 * one exactly. SetQuestion must be called before exec. The caller then reads Answered and
 * AnswerCorrect rather than exec's return value, because OK accepts whether the answer matched or
 * not.
 */
#include "editor/login/form_security_ques.h"

#include "editor/login/upper_edit.h"
#include "platform/help/help_hook.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformSecurityQues::TformSecurityQues(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("formSecurityQues"));
    setWindowTitle(QStringLiteral("Security Question for"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* question = new QGroupBox(QStringLiteral("Question"), this);
    lblQuestion = new QLabel(question);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion->setWordWrap(true);
    (new QVBoxLayout(question))->addWidget(lblQuestion);
    auto* answer = new QGroupBox(QStringLiteral("Answer"), this);
    edAnswer = UpperEdit(answer, "edAnswer", 25, true);
    auto* answerLayout = new QVBoxLayout(answer);
    answerLayout->addWidget(edAnswer);
    answerLayout->addWidget(new QLabel(QStringLiteral("The answer must match exactly."), answer));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("E&xit"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    connect(btnOK, &QPushButton::clicked, this, &TformSecurityQues::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformSecurityQues::btnCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TformSecurityQues::btnHelpClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addWidget(answer);
    layout->addLayout(buttons);
}

// The expected answer is kept only for the comparison in btnOKClick; the answer field itself stays
// empty.
void TformSecurityQues::SetQuestion(const QString& question, const QString& answer) {
    lblQuestion->setText(question);
    expected_ = answer;
}

// Every click closes the box as Accepted with Answered set. AnswerCorrect starts true and is only
// ever cleared, so each instance serves a single question, and SpeedButton1Click builds a fresh
// one each time.
void TformSecurityQues::btnOKClick() {
    // An empty answer never matches, also not an empty stored one.
    if (edAnswer->text().isEmpty() || expected_.isEmpty() || edAnswer->text() != expected_)
        AnswerCorrect = false;
    Answered = true;
    accept();
}

// Exit leaves Answered false, so SpeedButton1Click returns without logging anything.
void TformSecurityQues::btnCancelClick() {
    reject();
}

void TformSecurityQues::btnHelpClick() {
    help::ShowHelpTopic(411);
}
