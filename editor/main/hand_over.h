#pragma once

#include "editor/documents/program_key.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace sys {
class SingleInstance;
}

// The second start's hand-over to the running instance. The arguments travel whole in the
// message, so a document path with blanks arrives intact and two quick second starts each
// deliver their own; the registry value is still written for whatever reads it.

inline constexpr const char* HandOverKey = ProgramRegistryKey;
inline constexpr const char* HandOverValueName = "Scrivora Param";

QByteArray EncodeHandOverArguments(const QStringList& arguments);
// Empty when the payload is not a hand-over of ours (an older sender posts nothing).
std::optional<QStringList> DecodeHandOverArguments(const QByteArray& payload);

// The remembered value: first argument, a blank, second argument (missing ones empty).
QString HandOverValue(const QStringList& arguments);
// The document part of a remembered value: up to its first blank; empty without a blank.
QString DocumentOfHandOverValue(const QString& value);

// The arguments with a relative document path made absolute against the second start's
// working folder (the running instance has a folder of its own).
QStringList WithAbsoluteDocumentPath(const QStringList& arguments, const QString& workingFolder);

// Program entry of a second start: when a window of the main window's class serves, hands the
// arguments over to it (restore and raise it unless it shows its login, remember the value,
// post the arguments, ask for the foreground) and returns true; the process then ends. False
// when this process is to start as the instance (instance holds the lock while it runs).
bool HandOverToRunningInstance(sys::SingleInstance& instance, const QStringList& arguments);
