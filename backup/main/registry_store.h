#pragma once

#include <QString>

// The settings store of the backup program's remembered values: under the current user's
// key KeyName (leading and trailing separators dropped), one subkey per section and one string
// value per item.
class tcpRegistryStore {
public:
    QString KeyName() const { return keyName_; }
    void SetKeyName(const QString& keyName);

    // The default when the value is missing or cannot be read.
    QString ReadString(const QString& section, const QString& item,
                       const QString& defaultValue = QString()) const;
    // Throws sys::Error when the store cannot be written.
    void WriteString(const QString& section, const QString& item, const QString& value);

private:
    QString keyName_;
};
