/*
 * Reports whether a key is held down right now. A test override, when one is set, decides alone.
 * Otherwise, on builds with X11, the X server's keymap is read at the key's keycode. Every other
 * case reports the key as not held.
 */
#include "library/data/key_state.h"

#include <QGuiApplication>

#if __has_include(<X11/Xlib.h>) && defined(SCRIVORA_HAVE_X11)
#define SCRIVORA_KEYS_FROM_X11 1
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace {

// A function-local static, so the override exists on first use; nullopt means the real key state
// is asked.
std::optional<QList<int>>& heldOverride() {
    static std::optional<QList<int>> keys;
    return keys;
}

#ifdef SCRIVORA_KEYS_FROM_X11
// Only function keys map, because Qt::Key_F1..F35 and XK_F1..XK_F35 both run in order: F7 gives
// XK_F1 + 6. Any other key gets NoSymbol and so never counts as held.
unsigned long keySymOf(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return XK_F1 + (qtKey - Qt::Key_F1);
    return NoSymbol;
}
#endif

} // namespace

bool IsKeyHeld(int qtKey) {
    if (const auto& keys = heldOverride())
        return keys->contains(qtKey);
#ifdef SCRIVORA_KEYS_FROM_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    const unsigned long sym = keySymOf(qtKey);
    if (!display || sym == NoSymbol)
        return false;
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    // The keymap is 256 bits, one per keycode: keycode 75 is bit 3 of byte 9.
    return (keys[code / 8] & (1 << (code % 8))) != 0;
#else
    return false;
#endif
}

void SetHeldKeysForTesting(std::optional<QList<int>> keys) {
    heldOverride() = std::move(keys);
}
