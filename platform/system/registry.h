#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sys {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryType { None, String, Integer };

// The settings store that stands in for the system registry: one file per root in
// $XDG_CONFIG_HOME/Scrivora (default ~/.config/Scrivora), shared by every program of the user.
//
// Key paths use '\' (or '/') between their parts; leading, trailing and doubled separators do not
// count, and the empty path is the root itself. Key parts and value names compare without regard
// to case and keep the spelling they were created with.
//
// Every call reads the file anew: writes hold an exclusive lock while they read, change and
// replace the file (temp file + rename); reads hold a shared lock. Writes throw sys::Error; reads
// never throw for a missing or unreadable store, they see it as empty.
//
// LocalMachine's "System\CurrentControlSet\Control\ComputerName\ComputerName" value
// "ComputerName" is the host name.
class Registry {
public:
    explicit Registry(RegistryRoot root = RegistryRoot::CurrentUser);

    RegistryRoot root() const { return root_; }

    // Opens a key: with create a missing key is made (with its parents), and the result is true
    // unless the store cannot be written (then it throws). Without create nothing is written and
    // the result tells whether the key exists.
    bool openKey(const QString& key, bool create);
    bool keyExists(const QString& key) const;
    // Removes the key with all its subkeys and values; false when it did not exist.
    bool deleteKey(const QString& key);
    // Names of the direct subkeys and of the values, in the order they were created.
    QStringList subkeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;

    RegistryType valueType(const QString& key, const QString& name) const;
    bool valueExists(const QString& key, const QString& name) const {
        return valueType(key, name) != RegistryType::None;
    }
    // Empty when the key or value is missing or the value has the other type.
    std::optional<QString> readString(const QString& key, const QString& name) const;
    std::optional<int> readInteger(const QString& key, const QString& name) const;

    // Create the key when it is missing; replace the value (also its type).
    void writeString(const QString& key, const QString& name, const QString& value);
    void writeInteger(const QString& key, const QString& name, int value);
    // False when the value did not exist.
    bool deleteValue(const QString& key, const QString& name);

    // The folder holding the store files ($XDG_CONFIG_HOME/Scrivora).
    static QString storeFolder();
    // The file of one root inside storeFolder().
    static QString storeFile(RegistryRoot root);
    // The key path in its canonical form: parts joined by '\', no empty parts.
    static QString normalizeKey(const QString& key);

private:
    RegistryRoot root_;
};

} // namespace sys
