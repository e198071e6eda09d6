/*
 * Builds the security warning dialog: a critical icon beside a word-wrapped text label, with OK
 * and Override centred below. Both buttons accept the dialog, so exec() returns Accepted either
 * way. The caller tells the two apart through OverrideClicked(), which reads the flag each click
 * handler sets just before accepting.
 */
#include "editor/login/frm_sec_warning.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmSecWarning::TfrmSecWarning(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmSecWarning"));
    setWindowTitle(QStringLiteral("Security Warning"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    labWarning = new QLabel(this);
    labWarning->setObjectName(QStringLiteral("labWarning"));
    labWarning->setWordWrap(true);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOverride = new QPushButton(QStringLiteral("Override"), this);
    btnOverride->setObjectName(QStringLiteral("btnOverride"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmSecWarning::btnOKClick);
    connect(btnOverride, &QPushButton::clicked, this, &TfrmSecWarning::btnOverrideClick);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(labWarning, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnOverride);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

// Closing the window without a button leaves override_ as it was, which is false for a new dialog,
// so that also counts as no override.
void TfrmSecWarning::btnOKClick() {
    override_ = false;
    accept();
}

void TfrmSecWarning::btnOverrideClick() {
    override_ = true;
    accept();
}
