#pragma once

#include <functional>

class QDialog;

namespace vx {

// Runs a dialog modally and returns its result. Tests replace the runner to look at the dialog
// and answer it; an empty runner brings exec() back. Returns the runner it replaced.
int execModal(QDialog& dialog);
using ModalRunner = std::function<int(QDialog&)>;
ModalRunner setModalRunner(ModalRunner runner);

} // namespace vx
