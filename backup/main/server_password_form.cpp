/*
 * Builds the dialog that asks for a database role's password on a server, naming both in the
 * prompt; OK accepts, Cancel rejects, and Password returns the typed text unchanged.
 */
#include "backup/main/server_password_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformServerPassword::TformServerPassword(const QString& role, const QString& server,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("formServerPassword"));
    setWindowTitle(QStringLiteral("Database Server Password"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("Password of the role %1 on the database server %2:").arg(role, server),
        this);
    label->setWordWrap(true);
    edServerPassword = new QLineEdit(this);
    edServerPassword->setObjectName(QStringLiteral("edServerPassword"));
    edServerPassword->setEchoMode(QLineEdit::Password);
    btnOK = new QPushButton(QStringLiteral("&Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Return in the password field accepts the dialog.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addWidget(label);
    layout->addWidget(edServerPassword);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TformServerPassword::Password() const {
    return edServerPassword->text();
}
