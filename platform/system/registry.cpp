/*
 * Keeps each registry root as a JSON file of keys and typed values, read whole on every call and
 * rewritten whole on every change. Store holds a flat vector of keys addressed by full backslash
 * paths compared ignoring case, and Store::create adds any missing ancestors. readStore reads
 * under a shared flock on a lock file beside the store. changeStore holds an exclusive flock
 * across read, change and atomic replace. The LocalMachine computer-name value is answered from
 * the host name rather than from the file.
 */
#include "platform/system/registry.h"

#include "platform/system/error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

const QString kComputerNameKey =
    QStringLiteral("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
const QString kComputerNameValue = QStringLiteral("ComputerName");

// Key paths and value names are matched ignoring case everywhere in the store.
bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether key is inside (or equal to) ancestor.
bool within(const QString& key, const QString& ancestor) {
    // An empty ancestor is the root, which holds every key.
    if (ancestor.isEmpty())
        return true;
    if (key.size() < ancestor.size() || !same(key.left(ancestor.size()), ancestor))
        return false;
    // The next-character test keeps "Ab" from counting as inside "A". For key "A\b" and ancestor
    // "a", the prefix matches ignoring case and the next character is '\', so the result is true.
    return key.size() == ancestor.size() || key.at(ancestor.size()) == QLatin1Char('\\');
}

// A top-level key such as "Ab" has no backslash, so its parent is the empty path, the root.
QString parentOf(const QString& key) {
    const qsizetype cut = key.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : key.left(cut);
}

// Only the field that matches type is used: text for String, number for Integer.
struct Value {
    QString name;
    RegistryType type = RegistryType::String;
    QString text;
    int number = 0;
};

struct Key {
    QString path;
    std::vector<Value> values;

    // Linear search ignoring case. fromJson and putValue keep names unique, so at most one entry
    // matches.
    Value* find(const QString& name) {
        for (Value& v : values)
            if (same(v.name, name))
                return &v;
        return nullptr;
    }
};

// The whole store of one root. Every key's ancestors are present too.
struct Store {
    std::vector<Key> keys;

    Key* find(const QString& path) {
        for (Key& k : keys)
            if (same(k.path, path))
                return &k;
        return nullptr;
    }

    // Walks the path one part at a time and reuses existing keys, so an existing spelling is kept.
    // Creating "a\b\c" when only "A" exists finds "A", then adds "A\b" and "A\b\c", and returns
    // the last.
    Key& create(const QString& path) {
        QString actual;
        Key* key = nullptr;
        for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            const QString wanted = actual.isEmpty() ? part : actual + QLatin1Char('\\') + part;
            key = find(wanted);
            if (!key) {
                keys.push_back(Key{wanted, {}});
                key = &keys.back();
            }
            actual = key->path;
        }
        // A path of no parts (empty or only separators) names the root, stored as a key with an
        // empty path.
        if (!key) { // the root itself
            key = find(QString());
            if (!key) {
                keys.push_back(Key{});
                key = &keys.back();
            }
        }
        return *key;
    }

    // Integer values are written as JSON numbers and String values as JSON strings, with type
    // "integer" or "string" saying which.
    QByteArray toJson() const {
        QJsonArray list;
        for (const Key& k : keys) {
            QJsonArray values;
            for (const Value& v : k.values) {
                QJsonObject o{{"name", v.name}};
                if (v.type == RegistryType::Integer) {
                    o.insert("type", "integer");
                    o.insert("data", v.number);
                } else {
                    o.insert("type", "string");
                    o.insert("data", v.text);
                }
                values.append(o);
            }
            list.append(QJsonObject{{"path", k.path}, {"values", values}});
        }
        return QJsonDocument(QJsonObject{{"keys", list}}).toJson(QJsonDocument::Indented);
    }

    // False when the text is not a store.
    bool fromJson(const QByteArray& bytes) {
        // keys is cleared first, so text that fails to parse leaves an empty store behind.
        keys.clear();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return false;
        for (const QJsonValue& kv : doc.object().value("keys").toArray()) {
            const QJsonObject ko = kv.toObject();
            // Going through create restores missing ancestors and merges keys whose paths differ
            // only in case. A value name seen twice in one key keeps its first entry.
            Key& key = create(ko.value("path").toString());
            for (const QJsonValue& vv : ko.value("values").toArray()) {
                const QJsonObject vo = vv.toObject();
                Value v;
                v.name = vo.value("name").toString();
                if (vo.value("type").toString() == QLatin1String("integer")) {
                    v.type = RegistryType::Integer;
                    v.number = vo.value("data").toInt();
                } else {
                    v.text = vo.value("data").toString();
                }
                if (!key.find(v.name))
                    key.values.push_back(v);
            }
        }
        return true;
    }
};

// flock on a lock file beside the store, held while the object lives.
class StoreLock {
public:
    // If open or flock fails, fd_ stays -1 and held() reports it. readStore then reads without the
    // lock, while changeStore throws.
    StoreLock(const QString& path, bool exclusive) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        // flock blocks until the lock is granted; a call cut short by a signal (EINTR) is retried
        // instead of failing.
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// flock locks the opened file, and QSaveFile replaces the store file on each commit. A lock on the
// store itself would therefore not be seen by processes that open the new file, so the lock lives
// in a file of its own.
QString lockFile(RegistryRoot root) {
    return Registry::storeFile(root) + QStringLiteral(".lock");
}

Store readStore(RegistryRoot root) {
    Store store;
    // Without the folder nothing was ever written and the lock file could not be created, so the
    // store is simply empty.
    if (!QFileInfo::exists(Registry::storeFolder()))
        return store;
    StoreLock lock(lockFile(root), false);
    QFile file(Registry::storeFile(root));
    // fromJson's result is ignored here, so damaged text reads as an empty store, whereas
    // changeStore refuses to overwrite it.
    if (file.open(QIODevice::ReadOnly))
        store.fromJson(file.readAll());
    return store;
}

// Runs change on the freshly read store under the exclusive lock and writes the store back. The
// lambda's return value is passed through, so callers can report whether anything changed. The
// file is rewritten even when change altered nothing.
template <typename Change> auto changeStore(RegistryRoot root, Change change) {
    const QString folder = Registry::storeFolder();
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the settings folder %1.").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    StoreLock lock(lockFile(root), true);
    if (!lock.held())
        throw Error(QStringLiteral("Cannot lock the settings store in %1.").arg(folder));
    const QString path = Registry::storeFile(root);
    Store store;
    QFile current(path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read the settings store %1.").arg(path));
        // A damaged file throws instead of being treated as empty, so one write cannot discard
        // everything else stored in it.
        if (!store.fromJson(current.readAll()))
            throw Error(QStringLiteral("The settings store %1 is damaged.").arg(path));
        current.close();
    }
    auto result = change(store);
    // QSaveFile writes a temporary file and renames it over the store on commit, so readers see
    // either the old or the new whole file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        out.write(store.toJson()) < 0 || !out.commit())
        throw Error(QStringLiteral("Cannot write the settings store %1.").arg(path));
    return result;
}

bool isComputerName(RegistryRoot root, const QString& key, const QString& name) {
    return root == RegistryRoot::LocalMachine && same(key, kComputerNameKey) &&
           same(name, kComputerNameValue);
}

// The computer-name value is checked before the file is read, so reads never see a stored value of
// that name.
std::optional<Value> lookup(RegistryRoot root, const QString& path, const QString& name) {
    if (isComputerName(root, path, name))
        return Value{kComputerNameValue, RegistryType::String, QSysInfo::machineHostName(), 0};
    Store store = readStore(root);
    Key* k = store.find(path);
    Value* v = k ? k->find(name) : nullptr;
    return v ? std::optional<Value>(*v) : std::nullopt;
}

// An existing value, matched ignoring case, is replaced whole, type included, but keeps its stored
// spelling of the name. Writing "size" over "Size" leaves the name "Size".
void putValue(RegistryRoot root, const QString& path, Value value) {
    changeStore(root, [&](Store& store) {
        Key& k = store.create(path);
        if (Value* v = k.find(value.name)) {
            value.name = v->name;
            *v = value;
        } else {
            k.values.push_back(value);
        }
        return true;
    });
}

} // namespace

Registry::Registry(RegistryRoot root) : root_(root) {}

// With XDG_CONFIG_HOME unset, relative or empty, and home at /home/u, the folder is
// /home/u/.config/Scrivora.
QString Registry::storeFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) // relative values do not count
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Scrivora");
}

QString Registry::storeFile(RegistryRoot root) {
    return storeFolder() + (root == RegistryRoot::CurrentUser
                                ? QStringLiteral("/CurrentUser.json")
                                : QStringLiteral("/LocalMachine.json"));
}

// For example, "/Software//Foo/" becomes "Software\Foo", and both "" and "\" become the empty root
// path.
QString Registry::normalizeKey(const QString& key) {
    QString text = key;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return text.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool Registry::openKey(const QString& key, bool create) {
    // Reads open with create on every call: only a missing key costs a write.
    if (!create || keyExists(key))
        return keyExists(key);
    // The key is made under the exclusive lock. create also adds missing ancestors and does
    // nothing for a key another process added in the meantime.
    const QString path = normalizeKey(key);
    changeStore(root_, [&](Store& store) {
        store.create(path);
        return true;
    });
    return true;
}

bool Registry::keyExists(const QString& key) const {
    const QString path = normalizeKey(key);
    if (path.isEmpty())
        return true;
    // On LocalMachine, the computer-name key and each of its ancestors exist whatever the file
    // holds.
    if (root_ == RegistryRoot::LocalMachine && within(kComputerNameKey, path))
        return true;
    Store store = readStore(root_);
    return store.find(path) != nullptr;
}

bool Registry::deleteKey(const QString& key) {
    const QString path = normalizeKey(key);
    // The root is never deleted. The existence check lets a missing key return false without a
    // write.
    if (path.isEmpty() || !keyExists(path))
        return false;
    return changeStore(root_, [&](Store& store) {
        const auto before = store.keys.size();
        // within matches the key itself and every key below it. The size comparison tells whether
        // any of them were still there under the lock.
        std::erase_if(store.keys, [&](const Key& k) { return within(k.path, path); });
        return store.keys.size() != before;
    });
}

QStringList Registry::subkeys(const QString& key) const {
    const QString path = normalizeKey(key);
    QStringList names;
    // A direct child is a key whose parent path equals path, and its name is what follows path and
    // the separator. Path "A" and key "a\B" give "B".
    for (const Key& k : readStore(root_).keys)
        if (!k.path.isEmpty() && same(parentOf(k.path), path))
            names.append(k.path.mid(path.isEmpty() ? 0 : path.size() + 1));
    // Under an ancestor of the computer-name key, the next part of that key's path is listed when
    // the file does not already list it. Path "System" adds "CurrentControlSet".
    if (root_ == RegistryRoot::LocalMachine && within(kComputerNameKey, path) &&
        !same(kComputerNameKey, path)) {
        const QString next = kComputerNameKey.mid(path.isEmpty() ? 0 : path.size() + 1)
                                 .section(QLatin1Char('\\'), 0, 0);
        if (!names.contains(next, Qt::CaseInsensitive))
            names.append(next);
    }
    return names;
}

QStringList Registry::valueNames(const QString& key) const {
    const QString path = normalizeKey(key);
    QStringList names;
    Store store = readStore(root_);
    if (Key* k = store.find(path))
        for (const Value& v : k->values)
            names.append(v.name);
    // On the computer-name key, "ComputerName" is listed even when the file holds no value of that
    // name.
    if (isComputerName(root_, path, kComputerNameValue) &&
        !names.contains(kComputerNameValue, Qt::CaseInsensitive))
        names.append(kComputerNameValue);
    return names;
}

RegistryType Registry::valueType(const QString& key, const QString& name) const {
    // valueType, readString and readInteger all go through lookup, so the computer-name value
    // reports type String.
    const std::optional<Value> v = lookup(root_, normalizeKey(key), name);
    return v ? v->type : RegistryType::None;
}

std::optional<QString> Registry::readString(const QString& key, const QString& name) const {
    const std::optional<Value> v = lookup(root_, normalizeKey(key), name);
    if (!v || v->type != RegistryType::String)
        return std::nullopt;
    return v->text;
}

std::optional<int> Registry::readInteger(const QString& key, const QString& name) const {
    const std::optional<Value> v = lookup(root_, normalizeKey(key), name);
    if (!v || v->type != RegistryType::Integer)
        return std::nullopt;
    return v->number;
}

void Registry::writeString(const QString& key, const QString& name, const QString& value) {
    putValue(root_, normalizeKey(key), Value{name, RegistryType::String, value, 0});
}

void Registry::writeInteger(const QString& key, const QString& name, int value) {
    putValue(root_, normalizeKey(key), Value{name, RegistryType::Integer, QString(), value});
}

bool Registry::deleteValue(const QString& key, const QString& name) {
    const QString path = normalizeKey(key);
    // The check avoids a write for a missing value. Under the lock the key and value are searched
    // again, since another process may have removed them since.
    if (!valueExists(path, name))
        return false;
    return changeStore(root_, [&](Store& store) {
        Key* k = store.find(path);
        if (!k)
            return false;
        return std::erase_if(k->values, [&](const Value& v) { return same(v.name, name); }) > 0;
    });
}

} // namespace sys
