// A restore that is killed as a power cut would kill it: extracts an archive into a staging
// folder beside the target and commits it, raising SIGKILL right after the commit step given.
// Arguments: archive, target, step (-1: killed before the commit; "hold": waits to be killed
// while it holds its staging folder). Exit code 3 when no staging folder can be made.
#include "backup/main/staged_restore.h"
#include "platform/archive/archive.h"
#include "platform/system/error.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 64;
    const QString hold = QStringLiteral("hold");
    const QString fault = QString::fromLocal8Bit(argv[3]);
    std::unique_ptr<StagedRestore> made;
    try {
        made = std::make_unique<StagedRestore>(QString::fromLocal8Bit(argv[2]));
    } catch (const sys::Error& error) {
        std::puts(error.message().toLocal8Bit().constData());
        return 3;
    }
    StagedRestore& staged = *made;
    zip::Archive(QString::fromLocal8Bit(argv[1])).extractAll(staged.stagingFolder());
    if (fault == hold) {
        std::puts("holding");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    const int faultStep = fault.toInt();
    if (faultStep < 0)
        std::raise(SIGKILL);
    StagedRestore::setStepHook([faultStep](int step) {
        if (step == faultStep)
            std::raise(SIGKILL);
    });
    staged.commit({QStringLiteral("*.adt"), QStringLiteral("*.adi")}, true);
    return 0;
}
