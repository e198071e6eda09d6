#include "backup/main/vaultix_app.h"

#include "backup/main/modal.h"
#include "backup/main/vaultix_form.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <cstdio>

int RunVaultix(const QStringList& arguments) {
    QApplication::setApplicationDisplayName(QStringLiteral("Clinova Backup"));
    TfrmVaultix form(arguments);
    if (!form.StartupError().isEmpty()) {
        if (form.Unattended)
            std::fputs(("Vaultix: " + form.StartupError() + "\n").toLocal8Bit().constData(),
                       stderr);
        else
            wid::showError(form.StartupError());
        return 1;
    }
    if (form.Unattended)
        return form.RunUnattended();
    form.show();
    return QApplication::exec();
}
