#pragma once

#include <QString>
#include <QStringList>

// The passwords and keys the programs are built with live in one settings file beside the
// program, "Credentials.ini" (section [Credentials]), so that a site can change them without a
// new build. A missing file or value gives the built-in default. The values are secrets: they
// never reach a log, a message or the screen (MaskSecrets).
enum class BuiltInSecret {
    SecurityUser,           // the security connection's account
    SecurityPassword,       // its password
    SharedAdminPassword,    // administrator password of a new shared-data dictionary
    SharedDataUserPassword, // the shared dictionary's "SharedDataUser"
    HL7UserPassword,        // the shared dictionary's "HL7User"
    PasswordTableKey,       // the cipher key of the practice's password table
    FallbackAdminPassword   // a practice dictionary's administrator before one is stored
};

// The value from the settings file, or its default.
QString BuiltInValue(BuiltInSecret secret);
// The settings file's key of the value ("SecurityPassword", ...).
QString BuiltInKey(BuiltInSecret secret);
// The settings file beside the program.
QString BuiltInSettingsPath();

// The text with every built-in secret (and the extra values given) replaced by "****", for
// messages that may quote a statement holding one.
QString MaskSecrets(const QString& text, const QStringList& extra = {});
