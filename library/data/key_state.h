#pragma once

#include <QList>
#include <optional>

// Whether the key (Qt::Key_F7, ...) is held down at this moment: asked of the X11 server when
// the program runs on one; elsewhere no key counts as held.
bool IsKeyHeld(int qtKey);
// Replaces the key state in tests with the keys given as held; nullopt restores it.
void SetHeldKeysForTesting(std::optional<QList<int>> keys);
