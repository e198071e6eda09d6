/*
 * Reads and writes string settings under the key that SetKeyName normalizes once; each call opens
 * its own sys::Registry and joins key and section with a backslash, so an empty KeyName leaves the
 * path starting with that backslash.
 */
#include "backup/main/registry_store.h"

#include "platform/system/registry.h"

void tcpRegistryStore::SetKeyName(const QString& keyName) {
    keyName_ = sys::Registry::normalizeKey(keyName);
}

QString tcpRegistryStore::ReadString(const QString& section, const QString& item,
                                     const QString& defaultValue) const {
    const sys::Registry registry;
    return registry.readString(keyName_ + u'\\' + section, item).value_or(defaultValue);
}

void tcpRegistryStore::WriteString(const QString& section, const QString& item,
                                   const QString& value) {
    sys::Registry registry;
    registry.writeString(keyName_ + u'\\' + section, item, value);
}
