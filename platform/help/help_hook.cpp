#include "platform/help/help_hook.h"

namespace help {

bool HookHelpSystem::showTopic(int context) {
    lastTopic_ = context;
    return false;
}

} // namespace help
