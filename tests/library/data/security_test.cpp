/*
 * Tests how the data module syncs practice users into the database dictionary, and the passwords
 * it stores and hands out. It also covers the module's probe of the security table, and the
 * password rules, reuse period and login audit kept in the practice's tables. Practices are built
 * by the security_practice helpers in a temporary folder, locally or on the server depending on
 * the test parameter. The password table is read back through the PC1 cipher with the built-in key
 * to compare names and passwords. Message boxes raised along the way are collected in messages and
 * checked by text.
 */
#include "connection_fixture.h"
#include "library/data/cp_data_module.h"
#include "library/data/password_policy.h"
#include "library/util/pc1_cipher.h"
#include "platform/db/dictionary.h"
#include "platform/db/error.h"
#include "platform/system/clock.h"
#include "tests/support/security_practice.h"

#include <QFile>

namespace sp = security_practice;

namespace {

QString decipher(const QVariant& text) {
    QString out;
    // Both the account name and the password column are stored enciphered with the same built-in
    // key.
    PC1Decipher(text.toString(), BuiltInValue(BuiltInSecret::PasswordTableKey), out);
    return out;
}

// Account name -> password, read from the password table.
QMap<QString, QString> accounts(const QString& folder, const EnginePractice* server = nullptr) {
    QMap<QString, QString> result;
    // When a server is given, the rows come from the server practice rather than the folder's
    // file.
    for (const QVariantMap& row : sp::rows(folder, "zvpwd", server))
        result.insert(decipher(row.value("User name")), decipher(row.value("Password")));
    return result;
}

} // namespace

// The text of the first message box, empty when there was none.
class SecurityTest : public ConnectionTest {
protected:
    QString firstMessage() const { return messages.empty() ? QString() : messages[0].text; }
};

class DictionaryUsers : public SecurityTest {
protected:
    QString folder = path("practice");
    // This is the practice's dictionary file, opened directly by the local-only tests.
    QString dictionary() const { return QDir(folder).filePath("zvddf.add"); }
};

// The same on the database server, where the accounts are the server's roles.
class DictionaryUsersOnEngines : public SecurityTest, public ::testing::WithParamInterface<Engine> {
protected:
    QString folder = path("practice");
    EnginePractice practice{GetParam(), folder};
    // Only a remote practice is passed to the helpers, so a local one leaves them working on the
    // folder.
    const EnginePractice* server() const { return practice.remote() ? &practice : nullptr; }
    void attach(db::Connection& c) const { sp::attach(c, folder, server()); }
};

TEST_P(DictionaryUsersOnEngines, EveryUserGetsThreeAccountsAndASecondRunChangesNothing) {
    sp::make(folder, {{"ADMIN", "ADMIN001", 1}, {"NURSE", "NURSE003", 3}}, {}, true, server());
    {
        TcpDataModule module;
        attach(module.AdsConnection);
        module.SyncDictionaryUsers(module.AdsConnection);
        EXPECT_EQ(module.AdsConnection.userName(), "Startup");
        module.ConnectPractice(); // through the dictionary as "Startup"
        EXPECT_TRUE(module.AdsConnection.connected());
    }
    const auto first = accounts(folder, server());
    // Each user yields three accounts: the name itself plus its Apx and Wkst forms. ADSSYS and
    // Startup are added, giving eight keys for two users.
    EXPECT_EQ(first.keys(), (QStringList{"ADMIN", "ADMINApx", "ADMINWkst", "ADSSYS", "NURSE",
                                         "NURSEApx", "NURSEWkst", "Startup"}));
    // The plain account keeps the user's own password. Apx and Wkst share a generated one that
    // differs from user to user.
    EXPECT_EQ(first["NURSE"], "NURSE003");
    EXPECT_EQ(first["NURSEWkst"], first["NURSEApx"]);
    EXPECT_NE(first["NURSEWkst"], first["ADMINWkst"]);
    const auto dictionary = practice.dictionary("zvddf.add");
    db::Dictionary& d = *dictionary;
    // Every stored password opens its dictionary account, and ADSSYS no longer accepts the
    // fallback password.
    for (auto it = first.begin(); it != first.end(); ++it)
        EXPECT_TRUE(d.checkPassword(it.key(), it.value())) << it.key().toStdString();
    EXPECT_FALSE(d.checkPassword("ADSSYS", BuiltInValue(BuiltInSecret::FallbackAdminPassword)));
    // Plain accounts go in the Users group and Wkst accounts in a group of their own.
    EXPECT_EQ(d.groupsOf("NURSE"), QStringList{"Users"});
    EXPECT_EQ(d.groupsOf("NURSEWkst"), QStringList{"Jorvane"});
    // No row shows a name in plain text, and each row carries a creation time.
    for (const QVariantMap& row : sp::rows(folder, "zvpwd", server())) {
        EXPECT_FALSE(row.value("User name").toString().contains("NURSE"));
        EXPECT_TRUE(row.value("Date Created").toDateTime().isValid());
    }

    // A new user is added; the others keep their passwords.
    db::Connection c;
    attach(c);
    // FRONT is added after the first run. The second sync adds its three accounts, for eleven in
    // all, and leaves the earlier ones untouched.
    sp::addUser(c, {"FRONT", "FRONT004", 4});
    TcpDataModule module;
    attach(module.AdsConnection);
    module.ConnectPractice();
    const auto second = accounts(folder, server());
    EXPECT_EQ(second.size(), 11);
    for (auto it = first.begin(); it != first.end(); ++it)
        EXPECT_EQ(second.value(it.key()), it.value());

    // The stored passwords, as the login asks for them.
    module.ConnectSecurity(module.AdsConnection);
    EXPECT_EQ(module.GetUserPassword("FRONT"), second["FRONTWkst"]);
    module.ConnectSecurity(module.AdsConnection);
    EXPECT_EQ(module.GetUserPassword("FRONT", true), "FRONT004");
    module.ConnectSecurity(module.AdsConnection);
    EXPECT_EQ(module.GetUserPassword("ADSSYS"), second["ADSSYS"]);
    EXPECT_FALSE(module.AdsConnectionSecur.connected());
    // No message box appears on either run.
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, DictionaryUsersOnEngines,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);

TEST_F(DictionaryUsers, AnAccountInTheDictionaryButNotInTheTableGetsANewPassword) {
    sp::make(folder, {{"NURSE", "NURSE003", 3}});
    // NURSEWkst already exists in the dictionary with a password the table does not know.
    db::Dictionary(dictionary()).createUser("NURSEWkst", "old", "Jorvane");
    TcpDataModule module;
    module.AdsConnection.setPath(folder);
    module.ConnectPractice();
    const auto stored = accounts(folder);
    ASSERT_TRUE(stored.contains("NURSEWkst"));
    // Connecting gives it a fresh password, records that password in the table and sets the
    // dictionary to match.
    EXPECT_TRUE(db::Dictionary(dictionary()).checkPassword("NURSEWkst", stored["NURSEWkst"]));
}

TEST_F(DictionaryUsers, PasswordsWithoutAPasswordTableFile) {
    sp::make(folder, {});
    TcpDataModule module;
    // With no password table, ADSSYS falls back to the built-in password, and Startup and NURSE
    // get empty ones.
    EXPECT_EQ(module.GetUserPassword("ADSSYS"), BuiltInValue(BuiltInSecret::FallbackAdminPassword));
    EXPECT_EQ(module.GetUserPassword("Startup"), "");
    EXPECT_EQ(module.GetUserPassword("NURSE"), "");
}

TEST_F(DictionaryUsers, ADamagedSecurityTableIsReportedAndEndsTheProgram) {
    sp::make(folder, {{"NURSE", "NURSE003", 3}});
    QFile bad(QDir(folder).filePath("zvsec.adt"));
    // Overwriting zvsec.adt with text makes it unreadable as a table.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a table");
    bad.close();
    TcpDataModule module;
    module.AdsConnection.setPath(folder);
    module.SyncDictionaryUsers(module.AdsConnection);
    // A single message is shown, and no NURSE account reaches the password table.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error in security table. Please run Clinova Utilities");
    EXPECT_FALSE(accounts(folder).contains("NURSE"));
}

TEST_F(DictionaryUsers, TheProbePassesOnErrorsOtherThanItsCode) {
    sp::make(folder, {}, {}, false);
    db::Connection c;
    c.setPath(folder);
    // A missing table and a readable one both pass the probe with the code given.
    EXPECT_TRUE(TcpDataModule::SecurityTableReadable(c, "missing", 7041));
    EXPECT_TRUE(TcpDataModule::SecurityTableReadable(c, "zvsec", 7041));
    QFile bad(QDir(folder).filePath("zvsec.adt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a table");
    bad.close();
    const bool notTable = TcpDataModule::SecurityTableReadable(c, "zvsec", 7041);
    const bool damaged = TcpDataModule::SecurityTableReadable(c, "zvsec", 7074);
    // The damaged file fails the probe for at least one of the two codes. Since an error with a
    // different code passes, this only proves that one of them matches.
    EXPECT_FALSE(notTable && damaged);
}

// --- password rules, reuse and the login log

// The rules, the history and the login audit in the practice's tables, on either engine.
class PasswordPolicy : public SecurityTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        // Every time the helpers read is 10:00 on the day held in today.
        sys::setClockForTesting([] { return QDateTime(QDate(2024, 6, 3), QTime(10, 0)); });
        sp::make(folder, {{"NURSE", "NURSE003", 3}}, {}, false, server());
        sp::attach(c, folder, server());
        // zvLPM holds the rules, zvPSW the password history and zvLIO the login log.
        for (auto [t, name] : {std::pair{&rules, "zvLPM"}, {&history, "zvPSW"}, {&log, "zvLIO"}})
            t->setTableName(name);
    }
    void TearDown() override {
        // Clears the fixed clock set in SetUp before the base teardown runs.
        sys::setClockForTesting({});
        ConnectionTest::TearDown();
    }
    void history_(const QString& password, const QDate& used, bool active) {
        // Each history row belongs to NURSE and holds its password, last-use date and active flag.
        sp::addRow(
            c, "zvPSW",
            {{"User", "NURSE"}, {"Password", password}, {"Date Used", used}, {"Active", active}});
    }
    QString check(const QString& password, bool checkHistory = true) {
        messages.clear();
        // Messages are cleared first so that firstMessage reports only this check. The result is
        // the text GOOD or BAD.
        return CheckPasswordRules(password, "NURSE", rules, history, log, checkHistory, false);
    }
    const EnginePractice* server() const { return practice.remote() ? &practice : nullptr; }
    QString folder = path("practice");
    EnginePractice practice{GetParam(), folder};
    db::Connection c;
    db::Table rules{&c}, history{&c}, log{&c};
    const QDate today{2024, 6, 3};
};

TEST_P(PasswordPolicy, RulesAndTheirMessages) {
    struct Case {
        sp::Rules rules;
        QString password;
        QString message; // empty: good
    };
    // A minimum of 0 falls back to 8. This message has one space after the number, where the
    // others have two.
    const QString fixed = "Your password does not meet the minimum character requirement of 8. "
                          "Please create a new one.";
    const QList<Case> cases{
        {{.minimum = 0}, "ABCDEFG", fixed},
        {{.minimum = 10},
         "ABCDEFGHI",
         "Your password does not meet the minimum character requirement of 10.  Please create "
         "a new one."},
        {{.minimum = 8}, "ABCDEFGH", ""},
        {{.maximum = 8},
         "ABCDEFGHI",
         "Your password exceeds the maximum character requirement of 8.  Please create a new "
         "one."},
        {{.alphanumeric = true},
         "ABCDEFGH",
         "This password needs to contain both alpha and numeric characters."},
        {{.alphanumeric = true},
         "12345678",
         "This password needs to contain both alpha and numeric characters."},
        {{.alphanumeric = true}, "ABCDEFG1", ""},
    };
    for (const Case& k : cases) {
        // The rules table is closed before new rules are written, so each case is checked against
        // the rules just set.
        rules.close();
        sp::setRules(c, k.rules);
        const QString result = check(k.password);
        EXPECT_EQ(result, k.message.isEmpty() ? "GOOD" : "BAD") << k.password.toStdString();
        if (k.message.isEmpty())
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ(firstMessage(), k.message) << k.password.toStdString();
    }
}

TEST_P(PasswordPolicy, HistoryRenewalAndInactivePasswords) {
    sp::setRules(c, {.renewal = 30});
    // With a 30-day renewal, a password used exactly 30 days ago has expired, while one used 29
    // days ago is still good.
    history_("OLDPASS1", today.addDays(-30), true);
    history_("NEWPASS1", today.addDays(-29), true);
    history_("UNDATED1", QDate(), true);
    history_("GONEPAS1", today, false);
    EXPECT_EQ(check("OLDPASS1"), "BAD");
    EXPECT_EQ(firstMessage(), "Your password has expired, please create a new one.");
    EXPECT_EQ(check("NEWPASS1"), "GOOD");
    EXPECT_EQ(check("UNDATED1"), "GOOD");
    // The undated entry, the third row, passes and gets today's date written as its last use.
    EXPECT_EQ(sp::rows(folder, "zvPSW", server())[2].value("Date Used").toDate(), today);
    EXPECT_EQ(check("OLDPASS1", false), "GOOD"); // the password change does not look at age

    // An inactive password fails with error 55 and writes one log row with that note, marked
    // successful. Without the history check it passes.
    EXPECT_EQ(check("GONEPAS1"), "BAD");
    EXPECT_EQ(firstMessage(), "Error 55: This password is invalid.");
    const auto logRows = sp::rows(folder, "zvLIO", server());
    ASSERT_EQ(logRows.size(), 1);
    EXPECT_EQ(logRows[0].value("Note").toString(), "Password not active, try again");
    EXPECT_TRUE(logRows[0].value("Successful").toBool());
    EXPECT_EQ(check("GONEPAS1", false), "GOOD");
}

TEST_P(PasswordPolicy, ReusePeriod) {
    sp::setRules(c, {.reuse = 30});
    // Both entries are inactive. With a 30-day reuse period, a use 30 days ago is still inside the
    // period and is refused. A use 31 days ago is allowed, as is a password never used.
    history_("DAYS0030", today.addDays(-30), false);
    history_("DAYS0031", today.addDays(-31), false);
    messages.clear();
    EXPECT_FALSE(CheckPasswordReuse("DAYS0030", "NURSE", rules, history));
    EXPECT_EQ(firstMessage(), "This password is not authorized to be used.  Please try another");
    EXPECT_TRUE(CheckPasswordReuse("DAYS0031", "NURSE", rules, history));
    EXPECT_TRUE(CheckPasswordReuse("NEVERUS1", "NURSE", rules, history));
    // A reuse period of 0 lets even the recent password through.
    sp::setRules(c, {.reuse = 0});
    rules.close();
    EXPECT_TRUE(CheckPasswordReuse("DAYS0030", "NURSE", rules, history));
}

TEST_P(PasswordPolicy, AuditRows) {
    WriteLoginAudit("NURSE", "In", "Success", true, log, "", true);
    // With no user name nothing is written, so three calls leave two rows.
    WriteLoginAudit("", "In", "nobody", false, log, "", true);
    WriteLoginAudit("NURSE", "Out", QString(60, 'x'), false, log, "ADMIN", true);
    const auto logRows = sp::rows(folder, "zvLIO", server());
    ASSERT_EQ(logRows.size(), 2);
    EXPECT_EQ(logRows[0].value("In Out").toString(), "In");
    EXPECT_EQ(logRows[0].value("Date").toDate(), today);
    EXPECT_EQ(logRows[0].value("Time").toTime(), QTime(10, 0));
    // A 60-character note is cut to 50, and the update user and machine name are filled in.
    EXPECT_EQ(logRows[1].value("Note").toString(), QString(50, 'x'));
    EXPECT_EQ(logRows[1].value("Update User").toString(), "ADMIN");
    EXPECT_FALSE(logRows[1].value("MachineName").toString().isEmpty());
    // A log that cannot be written does not stop the caller.
    db::Table missing(&c);
    missing.setTableName("nolog");
    EXPECT_NO_THROW(WriteLoginAudit("NURSE", "In", "Success", true, missing, "", true));
}

INSTANTIATE_TEST_SUITE_P(Engines, PasswordPolicy, ::testing::Values(Engine::Local, Engine::Server),
                         engineName);

TEST_F(DictionaryUsers, ANarrowPasswordTableChangesNoPassword) {
    sp::make(folder, {{"NURSE", "NURSE003", 3}});
    db::Connection c;
    c.setPath(folder);
    sp::makeTable(c, "zvpwd",
                  {{"User name", db::FieldType::Char, 10}, // "ADSSYS" enciphered takes 12
                   {"Password", db::FieldType::Char, 10},
                   {"Date Created", db::FieldType::TimeStamp},
                   {"Date Modified", db::FieldType::TimeStamp}},
                  {{"PRIMARY", "USER NAME", false, true}});
    TcpDataModule module;
    module.AdsConnection.setPath(folder);
    // Syncing throws db::Error once a row does not fit, and the module is disconnected afterwards.
    EXPECT_THROW(module.SyncDictionaryUsers(module.AdsConnection), db::Error);
    module.Disconnect(true);
    // The administrator keeps the password that is known.
    EXPECT_TRUE(db::Dictionary(dictionary())
                    .checkPassword("ADSSYS", BuiltInValue(BuiltInSecret::FallbackAdminPassword)));
    // The failed sync leaves the password table empty.
    EXPECT_TRUE(accounts(folder).isEmpty());
}
