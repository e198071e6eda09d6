#pragma once

#include "platform/system/registry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The component library's free-standing routines: registry values, the program folder, network
// paths, running another program, the command line. Registry routines open the store per call.

// Opens the key with create and writes the value; throws sys::Error. Always true.
bool RegWriteString(sys::RegistryRoot root, const QString& key, const QString& name,
                    const QString& value);
bool RegWriteInteger(sys::RegistryRoot root, const QString& key, const QString& name, int value);
// Opens the key with create (a missing key is made); a missing or non-text value gives "".
QString RegReadString(sys::RegistryRoot root, const QString& key, const QString& name);
// As RegReadString, but a missing key is not made.
QString RegReadStringNoCreate(sys::RegistryRoot root, const QString& key, const QString& name);
// Opens the key with create; any failure (missing key or value, wrong type, store) gives the
// default.
int RegReadInteger(sys::RegistryRoot root, const QString& key, const QString& name,
                   int defaultValue);
bool RegKeyExists(sys::RegistryRoot root, const QString& key);

// The program folder with a trailing separator.
QString GetExeDirectory();
// There are no drive letters or shares here: the path comes back unchanged.
QString GetUNCPath(const QString& path);
// Always false: no network neighbourhood to offer.
bool IsNetworkPresent();

// Runs program (absolute path) with its arguments and waits for it; form, when given, is
// disabled meanwhile and repainted while waiting. The exit code, or -1 when it cannot start.
int RunAndWait(const QString& program, const QStringList& arguments, QWidget* form = nullptr,
               bool hidden = false);
// The same for a whole command line: the first element names the program.
int RunAndWait(const QString& commandLine, QWidget* form = nullptr, bool hidden = false);

// Whether one of the command-line parameters 1, 2, ... equals text exactly (case-sensitive); the
// scan stops at the first empty parameter.
bool IsParamPresent(const QString& text);
// Replaces the process's parameters (without the program name) for IsParamPresent in tests;
// nullopt restores them.
void SetParamsForTesting(std::optional<QStringList> params);

// LocalMachine "System\CurrentControlSet\Control\ComputerName\ComputerName", "ComputerName".
QString GetRegistryComputerName();
// The host name; "" when it cannot be had.
QString GetComputerNameText();

// Asks the database engine to keep no closed cursors open; the engine installs the hook.
void ReleaseCachedCursors();
void SetReleaseCachedCursorsHook(std::function<void()> hook);

// The process-wide start-up values: short date format "m/d/yyyy", two-digit-year window 50.
void ApplyStartupValues();
