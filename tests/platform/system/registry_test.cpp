/*
 * Tests the settings store that imitates a registry on top of a per-user file. Through
 * ConfigHomeTest, each test gets an empty config folder, so the store starts blank. Key paths
 * ignore case and accept either slash, values keep a type, and failed writes throw. Two helper
 * processes write at the same time to show that concurrent writes are merged.
 */
#include "platform/system/error.h"
#include "platform/system/registry.h"
#include "tests/platform/system/config_home.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sys::Registry;
using sys::RegistryRoot;
using sys::RegistryType;

namespace {

class RegistryTest : public ConfigHomeTest {
protected:
    // Built after SetUp has changed the config folder's environment variable, so it writes under
    // the test's folder.
    Registry reg;
};

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    reg.writeString("Software\\Clinova", "Root Data Path", "/data/Root");
    // Written again under another case and with forward slashes, the same value is replaced, but
    // the names keep their first spelling.
    reg.writeString("software/CLINOVA/", "ROOT DATA PATH", "/data/Other");
    reg.writeInteger("SOFTWARE\\clinova\\Ledgerly 27", "State", 2);

    // Leading separators, backslashes and slashes all name the same key.
    EXPECT_EQ(reg.readString("\\SOFTWARE\\clinova", "root data path"), "/data/Other");
    EXPECT_EQ(reg.valueNames("Software\\Clinova"), QStringList{"Root Data Path"});
    EXPECT_EQ(reg.subkeys(""), QStringList{"Software"});
    EXPECT_EQ(reg.subkeys("software"), QStringList{"Clinova"});
    EXPECT_EQ(reg.subkeys("Software\\Clinova"), QStringList{"Ledgerly 27"});
    // Doubled separators collapse into one.
    EXPECT_TRUE(reg.keyExists("software//clinova//ledgerly 27"));
}

TEST_F(RegistryTest, ValuesAreTyped) {
    reg.writeString("K", "Text", "12");
    reg.writeInteger("K", "Number", -7);
    reg.writeString("K", "Unicode", QString::fromUtf8("Zoë – €"));

    EXPECT_EQ(reg.valueType("K", "Text"), RegistryType::String);
    EXPECT_EQ(reg.valueType("K", "Number"), RegistryType::Integer);
    EXPECT_EQ(reg.valueType("K", "Missing"), RegistryType::None);
    // Reading a value under the other type gives nullopt, with no conversion in either direction.
    EXPECT_EQ(reg.readInteger("K", "Text"), std::nullopt); // a number stored as text
    EXPECT_EQ(reg.readString("K", "Number"), std::nullopt);
    EXPECT_EQ(reg.readInteger("K", "Number"), -7);
    EXPECT_EQ(reg.readString("K", "Unicode"), QString::fromUtf8("Zoë – €"));

    reg.writeInteger("K", "Text", 5); // a write replaces the type too
    EXPECT_EQ(reg.readInteger("K", "Text"), 5);
}

TEST_F(RegistryTest, OnlyOpensWithCreateMakeKeys) {
    EXPECT_FALSE(reg.openKey("A\\B", false));
    EXPECT_FALSE(reg.keyExists("A"));
    EXPECT_EQ(reg.readString("A\\B", "x"), std::nullopt);
    // Opening a missing key without the create flag, and reading from it, leave no store file
    // behind.
    EXPECT_FALSE(QFile::exists(Registry::storeFile(RegistryRoot::CurrentUser)))
        << "reads write nothing";

    EXPECT_TRUE(reg.openKey("A\\B", true));
    EXPECT_TRUE(reg.keyExists("A"));
    EXPECT_TRUE(reg.keyExists("a\\b"));
    EXPECT_TRUE(reg.valueNames("A\\B").isEmpty());
}

TEST_F(RegistryTest, DeletesKeysWithTheirSubkeysAndValues) {
    reg.writeString("A\\B\\C", "v", "1");
    reg.writeString("A\\Bee", "v", "2");
    reg.writeString("A\\B", "w", "3");

    EXPECT_TRUE(reg.deleteValue("a\\b", "W"));
    EXPECT_FALSE(reg.deleteValue("a\\b", "W"));
    EXPECT_TRUE(reg.keyExists("A\\B"));

    // Deleting a key removes its subkeys and values too. A second delete returns false.
    EXPECT_TRUE(reg.deleteKey("a\\b"));
    EXPECT_FALSE(reg.keyExists("A\\B"));
    EXPECT_FALSE(reg.keyExists("A\\B\\C"));
    EXPECT_EQ(reg.readString("A\\Bee", "v"), "2") << "a sibling with the same prefix stays";
    EXPECT_FALSE(reg.deleteKey("A\\B"));
}

TEST_F(RegistryTest, RootsAreSeparateAndTheComputerNameIsTheHostName) {
    reg.writeString("K", "v", "user");
    Registry machine(RegistryRoot::LocalMachine);
    EXPECT_FALSE(machine.keyExists("K"));

    const QString key = "\\System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
    EXPECT_TRUE(machine.keyExists(key));
    // The machine root provides the computer-name key with the host name, while the user root does
    // not have it.
    EXPECT_EQ(machine.readString(key, "computername"), QSysInfo::machineHostName());
    EXPECT_FALSE(reg.keyExists(key));
}

TEST_F(RegistryTest, WriteFailureThrows) {
    // The store's folder cannot be made where a file stands.
    QFile blocker(home.filePath("Scrivora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(reg.writeString("K", "v", "x"), sys::Error);
    EXPECT_EQ(reg.readString("K", "v"), std::nullopt);
}

TEST_F(RegistryTest, DamagedStoreIsNotOverwritten) {
    // The first write creates the store file, which is then overwritten with text that is not
    // valid JSON.
    reg.writeString("K", "v", "x");
    QFile file(Registry::storeFile(RegistryRoot::CurrentUser));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    EXPECT_FALSE(reg.keyExists("K"));
    // A store that cannot be read looks empty to reads, and writing throws instead of replacing
    // the file.
    EXPECT_THROW(reg.writeString("K", "v", "y"), sys::Error);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kCount = 40;
    QProcess first;
    QProcess second;
    first.start(SYS_TEST_REGISTRY_WRITER, {"first", QString::number(kCount)});
    second.start(SYS_TEST_REGISTRY_WRITER, {"second", QString::number(kCount)});
    // Both writers must end normally with code 0 before the counts are checked. Each writer writes
    // kCount values, so 80 names in all show that neither process's writes were lost.
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(reg.valueNames("Software\\Shared").size(), 2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(reg.readInteger("Software\\Shared", "first" + QString::number(i)), i);
        EXPECT_EQ(reg.readInteger("Software\\Shared", "second" + QString::number(i)), i);
    }
}

} // namespace
