/*
 * Runs FcInit once on a worker thread; a function-local static future lets the main thread join it
 * later.
 */
#include "editor/main/fonts_ahead.h"

#include <fontconfig/fontconfig.h>
#include <future>

namespace {

std::future<void>& loading() {
    static std::future<void> started;
    return started;
}

} // namespace

void LoadFontsAhead() {
    if (!loading().valid())
        loading() = std::async(std::launch::async, [] { FcInit(); });
}

void WaitForFontsAhead() {
    if (loading().valid())
        loading().get();
}
