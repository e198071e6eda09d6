#pragma once

// Fontconfig's first use reads its configuration and every font cache, several milliseconds
// that Qt spends on the main thread at the first font it needs (the font bar's list). Loaded
// on a thread of its own at the start of the program, that reading runs while the application
// and the main window are made; Qt's own first call then finds the configuration loaded, the
// same one it would have loaded itself. Both are called on the main thread.
void LoadFontsAhead();

// Waits until the configuration is loaded if LoadFontsAhead started it, so that Qt does not
// load it a second time meanwhile.
void WaitForFontsAhead();
