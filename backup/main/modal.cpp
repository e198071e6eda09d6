/*
 * Keeps one process-wide runner, which execModal calls in place of QDialog::exec while the runner
 * is set.
 */
#include "backup/main/modal.h"

#include <QDialog>
#include <utility>

namespace vx {
namespace {
ModalRunner& modalRunner() {
    static ModalRunner runner;
    return runner;
}
} // namespace

int execModal(QDialog& dialog) {
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog.exec();
}

ModalRunner setModalRunner(ModalRunner runner) {
    // The old runner is handed back so that a test can restore it.
    return std::exchange(modalRunner(), std::move(runner));
}

} // namespace vx
