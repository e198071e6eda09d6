/*
 * Runs the backup program: it names the application, keeps a help hook while it runs, and builds
 * the form from the arguments. It then either reports a startup error and exits with 1, runs the
 * job unattended, or shows the window and runs the event loop.
 */
#include "backup/main/vaultix_app.h"

#include "backup/main/modal.h"
#include "backup/main/vaultix_form.h"
#include "platform/help/help_hook.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <cstdio>

int RunVaultix(const QStringList& arguments) {
    // The application's name, not a display name: a display name would be appended to every
    // window caption ("Backup View — Clinova Backup").
    QApplication::setApplicationName(QStringLiteral("Clinova Backup"));
    // The hook is a local, so it lives until this function returns, after the event loop has
    // ended.
    const help::HookHelpSystem helpHook(
        sys::joinPath(sys::programFolder(), QStringLiteral("Vaultix.chm")));
    TfrmVaultix form(arguments);
    QObject::connect(&form, &TfrmVaultix::helpRequested,
                     [](int topic) { help::ShowHelpTopic(topic); });
    if (!form.StartupError().isEmpty()) {
        // No window is shown unattended, so the error goes to standard error instead of a message
        // box.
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
