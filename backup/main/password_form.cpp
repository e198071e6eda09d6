/*
 * Builds the dialog that asks for the backup password again; Enter in the edit box clicks OK
 * through eventFilter, and Password passes the typed text through BackupPasswordOf.
 */
#include "backup/main/password_form.h"

#include "backup/main/backup_password.h"
#include "library/controls/cp_button.h"
#include "library/controls/cp_vedit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TformPassword::TformPassword(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("formPassword"));
    setWindowTitle(QStringLiteral("Password confirmaton"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Please re-enter your password:"), this);
    edConfirmPassword = new TcpVEdit(this);
    edConfirmPassword->setObjectName(QStringLiteral("edConfirmPassword"));
    SetUpPasswordBox(edConfirmPassword);
    edConfirmPassword->installEventFilter(this);
    btnOK = new TcpButton(QStringLiteral("&Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // With auto-default off, OK does not become the default button when it gets the focus, so
    // Return in the edit box is left to eventFilter.
    btnOK->setAutoDefault(false);
    layout->addWidget(label);
    layout->addWidget(edConfirmPassword);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

QString TformPassword::Password() const {
    return BackupPasswordOf(edConfirmPassword->text());
}

bool TformPassword::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edConfirmPassword && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnOK->click();
            // Returning true consumes the key, so neither the edit box nor the dialog sees it; the
            // click accepts the dialog through the clicked connection.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
