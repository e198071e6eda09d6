/*
 * Thin wrappers over the platform layer for registry access, the program folder, launching child
 * processes and reading command-line parameters. Two process-wide slots live in function-local
 * statics: a parameter list that tests can substitute, and a hook that releases cursors. Each
 * registry routine builds its own sys::Registry for the root on every call, so no handle is kept
 * between calls. ApplyStartupValues changes the process's date settings, which affects every date
 * parsed or formatted after it.
 */
#include "library/util/function_lib.h"

#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>
#include <QWidget>

namespace {

// nullopt means the real command line is used. SetParamsForTesting replaces the value.
std::optional<QStringList>& paramsOverride() {
    static std::optional<QStringList> params;
    return params;
}

std::function<void()>& releaseCursorsHook() {
    static std::function<void()> hook;
    return hook;
}

const QString kComputerNameKey =
    QStringLiteral("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName");

} // namespace

bool RegWriteString(sys::RegistryRoot root, const QString& key, const QString& name,
                    const QString& value) {
    sys::Registry(root).writeString(key, name, value);
    return true;
}

bool RegWriteInteger(sys::RegistryRoot root, const QString& key, const QString& name, int value) {
    sys::Registry(root).writeInteger(key, name, value);
    return true;
}

QString RegReadString(sys::RegistryRoot root, const QString& key, const QString& name) {
    sys::Registry registry(root);
    try {
        // Opening with create makes a missing key. A failure here is swallowed and the read still
        // goes ahead, giving "" when nothing can be read.
        registry.openKey(key, true);
    } catch (const sys::Error&) {
        // reads fall back to what is there
    }
    return registry.readString(key, name).value_or(QString());
}

QString RegReadStringNoCreate(sys::RegistryRoot root, const QString& key, const QString& name) {
    return sys::Registry(root).readString(key, name).value_or(QString());
}

int RegReadInteger(sys::RegistryRoot root, const QString& key, const QString& name,
                   int defaultValue) {
    // Both the open and the read sit inside the try, so any sys::Error, including one from
    // opening, yields the default.
    try {
        sys::Registry registry(root);
        registry.openKey(key, true);
        return registry.readInteger(key, name).value_or(defaultValue);
    } catch (const sys::Error&) {
        return defaultValue;
    }
}

bool RegKeyExists(sys::RegistryRoot root, const QString& key) {
    return sys::Registry(root).keyExists(key);
}

QString GetExeDirectory() {
    return sys::programFolder() + QLatin1Char('/');
}

QString GetUNCPath(const QString& path) {
    return path;
}

bool IsNetworkPresent() {
    return false;
}

int RunAndWait(const QString& program, const QStringList& arguments, QWidget* form, bool hidden) {
    // The QPointer becomes null if the form is deleted during the wait, so each access tests it
    // first.
    QPointer<QWidget> guard(form);
    if (guard)
        guard->setEnabled(false);
    // The callback runs while the child is being waited on and keeps the disabled form painted.
    const int result = sys::runAndWait(program, arguments, hidden, [&guard] {
        if (guard)
            guard->repaint();
    });
    if (guard)
        guard->setEnabled(true);
    return result;
}

int RunAndWait(const QString& commandLine, QWidget* form, bool hidden) {
    QStringList arguments = sys::splitCommandLine(commandLine);
    // An empty command line gives an empty program name, which is passed on to the other overload.
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    return RunAndWait(program, arguments, form, hidden);
}

bool IsParamPresent(const QString& text) {
    QStringList params;
    // A test override wins. Without one, and with no application object, the list is empty and the
    // result is false.
    if (paramsOverride())
        params = *paramsOverride();
    else if (QCoreApplication::instance())
        params = QCoreApplication::arguments().mid(1);
    for (const QString& param : params) {
        // Scanning stops at the first empty parameter, so for "a", "", "b" a search for "b" gives
        // false.
        if (param.isEmpty())
            break;
        if (param == text)
            return true;
    }
    return false;
}

void SetParamsForTesting(std::optional<QStringList> params) {
    paramsOverride() = std::move(params);
}

QString GetRegistryComputerName() {
    // This goes through RegReadString, which opens the key with create before reading.
    return RegReadString(sys::RegistryRoot::LocalMachine, kComputerNameKey,
                         QStringLiteral("ComputerName"));
}

QString GetComputerNameText() {
    return QSysInfo::machineHostName();
}

void ReleaseCachedCursors() {
    // With no hook installed the call does nothing.
    if (releaseCursorsHook())
        releaseCursorsHook()();
}

void SetReleaseCachedCursorsHook(std::function<void()> hook) {
    releaseCursorsHook() = std::move(hook);
}

void ApplyStartupValues() {
    // Starts from the current settings so that only these two fields change.
    sys::DateSettings settings = sys::dateSettings();
    settings.shortDateFormat = QStringLiteral("m/d/yyyy");
    settings.twoDigitYearWindow = 50;
    sys::setDateSettings(settings);
}
