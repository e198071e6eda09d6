#include "backup/main/vaultix_app.h"
#include "platform/system/group_files.h"
#include "platform/widgets/guarded_application.h"

#include <QApplication>
#include <QByteArray>

int main(int argc, char** argv) {
    sys::keepFilesInGroup();
    // An unattended run (from a scheduler, without a desktop) shows no window and must not
    // need a display to start.
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]).toUpper() : QByteArray();
    if ((mode == "AUTO" || mode == "AUTOIGNORE") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    wid::GuardedApplication app(argc, argv);
    return RunVaultix(QApplication::arguments().mid(1));
}
