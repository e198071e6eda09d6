/*
 * Maps each BuiltInSecret to its settings key and built-in default through a fixed table, and
 * reads the live value from the [Credentials] section of the settings file in the program folder.
 * When the file, the value or the read is missing, the table's default applies. MaskSecrets builds
 * on BuiltInValue, so each masking call rereads the file once per secret.
 */
#include "library/util/built_in_settings.h"

#include "platform/system/ini_file.h"
#include "platform/system/paths.h"

#include <algorithm>
#include <exception>

namespace {

struct Entry {
    BuiltInSecret secret;
    const char* key;
    const char* fallback;
};

const Entry kEntries[] = {
    {BuiltInSecret::SecurityUser, "SecurityUser", "Secure"},
    {BuiltInSecret::SecurityPassword, "SecurityPassword", "pinwheel"},
    {BuiltInSecret::SharedAdminPassword, "SharedAdminPassword", "qrTallyBoxes"},
    {BuiltInSecret::SharedDataUserPassword, "SharedDataUserPassword", "BoxTurnsKey"},
    {BuiltInSecret::HL7UserPassword, "HL7UserPassword", "gizmotb7"},
    {BuiltInSecret::PasswordTableKey, "PasswordTableKey", "Lamp at Quarrow"},
    {BuiltInSecret::FallbackAdminPassword, "FallbackAdminPassword", "ruzh"},
};

// The table has one entry per enumerator, so the search always finds one. The returned reference
// points into the static table and stays valid.
const Entry& entryOf(BuiltInSecret secret) {
    return *std::find_if(std::begin(kEntries), std::end(kEntries),
                         [secret](const Entry& e) { return e.secret == secret; });
}

const QString kSection = QStringLiteral("Credentials");

} // namespace

QString BuiltInSettingsPath() {
    return sys::resolvePath(sys::joinPath(sys::programFolder(), QStringLiteral("Credentials.ini")));
}

QString BuiltInKey(BuiltInSecret secret) {
    return QString::fromLatin1(entryOf(secret).key);
}

QString BuiltInValue(BuiltInSecret secret) {
    const Entry& entry = entryOf(secret);
    const QString fallback = QString::fromLatin1(entry.fallback);
    try {
        const sys::IniFile ini(BuiltInSettingsPath());
        // Only an absent key gives the fallback. A present key's text is returned as read.
        if (!ini.valueExists(kSection, BuiltInKey(secret)))
            return fallback;
        return ini.readString(kSection, BuiltInKey(secret));
    } catch (const std::exception&) {
        // An unreadable file is no file: the built-in value holds.
        return fallback;
    }
}

QString MaskSecrets(const QString& text, const QStringList& extra) {
    QStringList secrets = extra;
    // The security account name is left out of the mask list. The other six values, read live,
    // join the extra ones.
    for (const Entry& entry : kEntries)
        if (entry.secret != BuiltInSecret::SecurityUser)
            secrets << BuiltInValue(entry.secret);
    // Longer first, so that a secret holding another one is masked whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString masked = text;
    // An empty value, such as one cleared in the settings file or an empty extra, is not searched
    // for.
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            masked.replace(secret, QStringLiteral("****"));
    return masked;
}
