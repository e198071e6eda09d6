#pragma once

#include <QString>

// The backup program's debug log "zVaultixDBG.log" in the program folder, written only while
// the switch in "ads.ini" ([DEBUGGING] TurnOn=True) is on.

// Reads the switch from "ads.ini" in the program folder into DebugLogOn.
void ReadDebugSwitch();
bool DebugLogOn();
void SetDebugLogOn(bool on);
QString DebugLogPath();

// One entry: the date and time followed directly by text; append false starts a new log.
// Does nothing while the switch is off; a log that cannot be written is let be.
void WriteDebugLog(const QString& text, bool append = true);
