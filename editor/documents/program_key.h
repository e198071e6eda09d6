#pragma once

// The editor's own key under the current user's registry: what it remembers between starts
// beside the practice (the second start's hand-over, the folders of its file dialogs).
inline constexpr const char* ProgramRegistryKey = "Software\\Clinova\\SKW.EXE";
