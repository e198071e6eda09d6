/*
 * Drives the login window against a practice folder built with the security_practice helpers. The
 * tests cover normal logins and refusals, the lock-out after failed attempts, supervisor
 * overrides, the password rules and change panel, the security question, records locked or changed
 * by another process, and logging in through the dictionary on a local or server engine. A Host
 * records what the session hands to the main window, and a test clock fixes the time that lock-out
 * periods are measured from. The checks read back the messages shown and the rows written to the
 * login log, password and user tables.
 */
#include "editor/login/form_sk_user_login.h"
#include "editor/login/login_session.h"
#include "library/data/logged_in_users.h"
#include "platform/db/error.h"
#include "platform/db/pg_dictionary.h"
#include "platform/system/clock.h"
#include "tests/library/data/connection_fixture.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/security_practice.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace sp = security_practice;

namespace {

// The main window's side of the session.
struct Host : LoginHost {
    // Each override stores what the session passes or returns a fixed value, so tests can read
    // code, level, documentsClosed, refresh and override after a login.
    TcpDataModule* data = nullptr;
    QString code, password, override;
    int level = 0;
    int documentsClosed = 0;
    bool refresh = false;
    TcpDataModule* SessionData() override { return data; }
    QString SessionUserCode() const override { return code; }
    QString SessionUserPassword() const override { return password; }
    int SessionAccessLevel() const override { return level; }
    void SetSession(const QString& c, const QString& p, int l) override {
        code = c;
        password = p;
        level = l;
    }
    bool SessionEnterMovesFocus() const override { return false; }
    void SessionCloseAllDocuments() override { ++documentsClosed; }
    void SetUserRefresh(bool running) override { refresh = running; }
    bool AutoLogOffRunning() const override { return false; }
    void ShowOverrideMode(const QString& text) override { override = text; }
    QWidget* SessionWindow() override { return nullptr; }
};

// Fills a login dialog, such as the one an override opens, and presses OK.
void typeLogin(QDialog& dialog, const QString& code, const QString& password) {
    dialog.findChild<QLineEdit*>(QStringLiteral("edUserCode"))->setText(code);
    dialog.findChild<QLineEdit*>(QStringLiteral("edPassWord"))->setText(password);
    clickButton(dialog, "btnOK");
}

} // namespace

class Login : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        // The clock returns the fixture's now, captured through this, so a test moves time just by
        // changing now.
        sys::setClockForTesting([this] { return now; });
        sp::Rules rules;
        // Three failed attempts lock an account for 15 minutes.
        rules.attempts = 3;
        rules.disable = 15;
        // Each user has a code, a password and an access level. FORMER's extra true makes the
        // login refuse it as expired or inactive, and NOBODY's level 0 is refused with the
        // invalid-password message.
        sp::make(folder,
                 {{"ADMIN", "ADMIN001", 1},
                  {"NURSE", "NURSE003", 3},
                  {"TEMP", "TEMP0005", 5},
                  {"NOBODY", "NOBODY07", 0},
                  {"FORMER", "FORMER06", 3, true},
                  {"LATE", "LATE0008", 3}},
                 rules, false);
        db::Connection c;
        c.setPath(folder);
        // Rights for items 215 and 251 differ only in their third flag, and below the nurse at
        // level 3 is allowed 215 but refused 251.
        for (int item : {215, 251})
            sp::addRight(c, item, {true, true, item != 251, true, false});
        {
            db::Table users(&c);
            users.setTableName("zvsec");
            users.open();
            ASSERT_TRUE(users.locate("Code", {"LATE"}));
            users.edit();
            // LATE's expire date falls before the fixture's now, so LATE has expired by the time
            // it logs in.
            users.fieldByName("Expire Date").setAsDate(QDate(2024, 6, 2));
            users.post();
        }
        QDir().mkpath(rootFolder);
        data.AdsConnection.setPath(folder);
        data.AdsConnection.connect();
        data.AdsConnectionRoot.setPath(rootFolder);
        data.AdsConnectionRoot.connect();
        host.data = &data;
        // The session's globals are reset before the Host is installed so nothing carries over
        // from an earlier test. TearDown undoes both in reverse order.
        ResetSession();
        SetLoginHost(&host);
    }
    void TearDown() override {
        SetLoginHost(nullptr);
        ResetSession();
        sys::setClockForTesting({});
        ConnectionTest::TearDown();
    }

    // The silent login, then the close check as OK would run it. True when it may close.
    bool login(const QString& code, const QString& password, bool override = false) {
        TformSKUserLogin window(data);
        window.SetOverrideMode(override);
        window.ShowLogin(false, data.AdsConnection, false);
        window.edUserCode->setText(code);
        window.edPassWord->setText(password);
        // The && skips FormCloseQuery whenever OK has already refused the login.
        return window.btnOKClick() && window.FormCloseQuery();
    }
    QStringList notes() const {
        QStringList out;
        // Rows come in table order, with each failed one marked, as in "[Sk]Invalid password
        // (failed)".
        for (const QVariantMap& row : sp::rows(folder, "zvLIO"))
            out << row.value("Note").toString() +
                       (row.value("Successful").toBool() ? QString() : QStringLiteral(" (failed)"));
        return out;
    }

    QDateTime now{QDate(2024, 6, 3), QTime(9, 0)};
    QString folder = path("practice");
    QString rootFolder = path("root");
    TcpDataModule data;
    Host host;
};

// A lower-case code and password still match, and CurrentUserCode keeps the typed case. The
// session reaches the Host, which closes its documents once and starts the user refresh.
TEST_F(Login, NormalLoginComparesWithoutCaseAndSetsTheSession) {
    EXPECT_TRUE(login("nurse", "nurse003"));
    EXPECT_EQ(CurrentAccessLevel, 3);
    EXPECT_EQ(CurrentUserCode, "nurse");
    EXPECT_EQ(host.code, "nurse");
    EXPECT_EQ(host.level, 3);
    EXPECT_EQ(host.documentsClosed, 1);
    EXPECT_TRUE(host.refresh);
    EXPECT_TRUE(messages.empty()) << texts().join('|').toStdString();
    EXPECT_EQ(notes(), QStringList{"Success"});
    EXPECT_FALSE(CheckPermission(251, false));
    EXPECT_TRUE(CheckPermission(215, false));
    EXPECT_FALSE(CheckPermission(367, false)); // no such item
    EXPECT_FALSE(CheckPermission(-1, false));
    EXPECT_TRUE(CheckPermission(100, false)); // no row: allowed
}

TEST_F(Login, RefusalsAndTheirMessagesAndRows) {
    struct Case {
        QString code, password, message, note;
    };
    // The note field keeps 50 characters.
    const QString expiredNote =
        QString("[Sk]This security login has expired or is inactive.").left(50) + " (failed)";
    const QList<Case> cases{
        {"NURSE", "WRONG", "Invalid password", "[Sk]Invalid password (failed)"},
        {"STRANGER", "NURSE003", "Invalid login name", "[Sk]Login Name not found (failed)"},
        {"NOBODY", "NOBODY07", "Invalid password", "[Sk]Invalid password (failed)"},
        {"FORMER", "FORMER06", "This security login has expired or is inactive.", expiredNote},
        {"LATE", "LATE0008", "This security login has expired or is inactive.", expiredNote},
        {"TEMP", "TEMP0005", "ACCESS DENIED\nSecurity level is insufficient for this operation.",
         "[Sk]Security level is insufficient (failed)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code.toStdString());
        messages.clear();
        const qsizetype before = notes().size();
        EXPECT_FALSE(login(k.code, k.password));
        EXPECT_EQ(texts(), QStringList{k.message});
        // mid(before) keeps only the row this attempt added.
        EXPECT_EQ(notes().mid(before), QStringList{k.note});
    }
    // The expired account is now marked inactive.
    for (const QVariantMap& row : sp::rows(folder, "zvsec")) {
        if (row.value("Code").toString() == "LATE") {
            EXPECT_TRUE(row.value("Inactive").toBool());
        }
    }
}

// Two failures followed by a success restart the count, so three more failures are needed to lock.
// Each refused attempt on a locked account writes its own failed row, and that row restarts the
// period. So the attempt 14 minutes after the refusal at 10 minutes is still refused, and only 16
// minutes after that one does the right password get in.
TEST_F(Login, ThreeFailuresLockTheAccountForTheDisablePeriod) {
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(login("NURSE", "WRONG"));
    messages.clear();
    EXPECT_TRUE(login("NURSE", "NURSE003")); // two failures are not enough
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(login("NURSE", "WRONG"));
    now = now.addSecs(10 * 60);
    messages.clear();
    // Locked: the right and a wrong password are answered alike.
    EXPECT_FALSE(login("NURSE", "NURSE003"));
    EXPECT_EQ(texts(), QStringList{"This login account has been disabled."});
    messages.clear();
    EXPECT_FALSE(login("NURSE", "WRONG"));
    EXPECT_EQ(texts(), QStringList{"This login account has been disabled."});
    EXPECT_EQ(notes().last(), "[Sk]Too many failed attempts (failed)");
    // The refusal's own row starts the period again.
    now = now.addSecs(14 * 60);
    EXPECT_FALSE(login("NURSE", "NURSE003"));
    now = now.addSecs(16 * 60);
    messages.clear();
    EXPECT_TRUE(login("NURSE", "NURSE003"));
    EXPECT_TRUE(messages.empty());
}

// The login log already holds rows of the user (and of others) when the user tries again with
// the right password. Only the failures since the user's last successful row count, however
// old they are; the disable period runs from the last of them. Max Attempts 3, Disable Period
// 15 minutes.
TEST_F(Login, TheLockOutCountsTheFailuresSinceTheLastSuccessfulRow) {
    struct Row {
        const char* user;
        bool successful;
        int minutesAgo;
    };
    struct Case {
        const char* name;
        QList<Row> log;
        bool locked;
    };
    const int days = 24 * 60;
    // In these cases a successful row of the same user resets the count, while another user's rows
    // are not counted. The period still holds when the last failure is exactly 15 minutes old, but
    // no longer at 16 minutes.
    const QList<Case> cases{
        {"two failures", {{"NURSE", false, 5}, {"NURSE", false, 4}}, false},
        {"three failures", {{"NURSE", false, 5}, {"NURSE", false, 4}, {"NURSE", false, 3}}, true},
        {"two old failures and a new one",
         {{"NURSE", false, 3 * days}, {"NURSE", false, 3 * days}, {"NURSE", false, 2}},
         true},
        {"old failures, a success, two failures",
         {{"NURSE", false, 2 * days},
          {"NURSE", false, 2 * days},
          {"NURSE", false, 2 * days},
          {"NURSE", true, days},
          {"NURSE", false, 4},
          {"NURSE", false, 3}},
         false},
        {"old failures, a success, three failures",
         {{"NURSE", false, 2 * days},
          {"NURSE", false, 2 * days},
          {"NURSE", true, days},
          {"NURSE", false, 5},
          {"NURSE", false, 4},
          {"NURSE", false, 3}},
         true},
        {"a try-again row between the failures",
         {{"NURSE", false, 5}, {"NURSE", false, 4}, {"NURSE", true, 4}, {"NURSE", false, 3}},
         false},
        {"another user's rows between the failures",
         {{"NURSE", false, 5},
          {"ADMIN", true, 5},
          {"NURSE", false, 4},
          {"ADMIN", false, 4},
          {"NURSE", false, 3}},
         true},
        {"four failures, the last 15 minutes ago",
         {{"NURSE", false, 20}, {"NURSE", false, 19}, {"NURSE", false, 16}, {"NURSE", false, 15}},
         true},
        {"three failures, the last 16 minutes ago",
         {{"NURSE", false, 18}, {"NURSE", false, 17}, {"NURSE", false, 16}},
         false},
    };
    db::Connection c;
    c.setPath(folder);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            db::Table log(&c);
            log.setTableName("zvLIO");
            log.open();
            // The log is emptied before each case so that only that case's rows count.
            for (log.first(); !log.isEmpty();)
                log.remove();
        }
        for (const Row& row : k.log) {
            const QDateTime at = now.addSecs(-60 * row.minutesAgo);
            sp::addRow(c, "zvLIO",
                       {{"User", row.user},
                        {"In Out", "In"},
                        {"Date", at.date()},
                        {"Time", at.time()},
                        {"Successful", row.successful},
                        {"Note", row.successful ? "Success" : "[Sk]Invalid password"}});
        }
        messages.clear();
        bool stayed = false;
        // A refused login leaves the dialog open, so stayed tells a lock from a login, and Cancel
        // then closes the dialog.
        dialogs.then([&stayed](QDialog& d) {
            QTest::keyClicks(d.findChild<QLineEdit*>("edUserCode"), "NURSE");
            QTest::keyClicks(d.findChild<QLineEdit*>("edPassWord"), "NURSE003");
            clickButton(d, "btnOK");
            stayed = d.isVisible();
            if (stayed)
                clickButton(d, "btnCancel");
        });
        TformSKUserLogin window(data);
        // ShowLogin returns true only when the user got in.
        EXPECT_EQ(window.ShowLogin(false, data.AdsConnection, true), !k.locked);
        EXPECT_EQ(stayed, k.locked);
        EXPECT_EQ(texts(),
                  k.locked ? QStringList{"This login account has been disabled."} : QStringList{});
        EXPECT_TRUE(dialogs.allUsed());
    }
}

TEST_F(Login, ANormalLoginTakesOverAnotherMachinesEntry) {
    data.tblLoggedIn.setConnection(&data.AdsConnectionRoot);
    // The logged-in table is created in the root folder, and UpdateLoggedInUser gives NURSE an
    // entry under another machine name that the login must take over without a message.
    CreateLoggedInTable(rootFolder, QString(), data.AdsConnectionRoot);
    data.tblLoggedIn.Open();
    UpdateLoggedInUser("NURSE", "Scrivora", data.tblLoggedIn);
    EXPECT_TRUE(login("NURSE", "NURSE003"));
    EXPECT_TRUE(messages.empty());
}

// Without zvsec, ShowLogin succeeds without any dialog, the level stays 0 and even item 251 is
// allowed.
TEST_F(Login, NoUserTableMeansNoLoginAndEverythingAllowed) {
    QFile::remove(QDir(folder).filePath("zvsec.adt"));
    TformSKUserLogin window(data);
    EXPECT_TRUE(window.ShowLogin(false, data.AdsConnection, true));
    EXPECT_FALSE(window.HasUsers());
    EXPECT_EQ(CurrentAccessLevel, 0);
    EXPECT_TRUE(CheckPermission(251, true));
    EXPECT_EQ(dialogs.answered() + dialogs.unexpected(), 0);
}

TEST_F(Login, ARefusedItemOffersTheOverride) {
    ASSERT_TRUE(login("NURSE", "NURSE003"));
    // This gives the Host the nurse's session, as the main window holds it after a login.
    host.SetSession("NURSE", "NURSE003", 3);
    // OK on the warning refuses.
    QString warning;
    dialogs.then([&](QDialog& d) {
        warning = d.findChild<QLabel*>("labWarning")->text();
        clickButton(d, "btnOK");
    });
    // CheckPermission with true shows the warning dialog, and pressing OK there refuses the item.
    EXPECT_FALSE(CheckPermission(251, true));
    EXPECT_EQ(warning, "ACCESS DENIED\nSecurity level is insufficient for this operation.");

    // A supervisor overrides; override mode compares exactly.
    dialogs.then([](QDialog& d) { clickButton(d, "btnOverride"); });
    dialogs.then([](QDialog& d) { typeLogin(d, "ADMIN", "ADMIN001"); });
    // After btnOverride and a supervisor login, the item is allowed with ADMIN's level 1 while the
    // Host keeps NURSE. documentsClosed stays at the 1 from the first login.
    EXPECT_TRUE(CheckPermission(251, true));
    EXPECT_EQ(host.override, "In override mode (ADMIN).  Click here to exit or press Ctrl+Q.");
    EXPECT_EQ(CurrentAccessLevel, 1);
    EXPECT_EQ(host.code, "NURSE"); // the session stays the nurse's
    EXPECT_EQ(host.documentsClosed, 1);
    const auto rows = sp::rows(folder, "zvLIO");
    EXPECT_EQ(rows.last().value("Note").toString(), "Override");
    // The editor's log rows leave the override's user and the computer name empty.
    EXPECT_EQ(rows.last().value("Update User").toString(), "");
    EXPECT_EQ(rows.last().value("MachineName").toString(), "");

    // Leaving an override login with Exit gives the nurse's level back.
    ResetSession();
    ASSERT_TRUE(login("NURSE", "NURSE003"));
    dialogs.then([](QDialog& d) { clickButton(d, "btnOverride"); });
    dialogs.then([](QDialog& d) {
        // Lower-case "admin" fails override mode's exact comparison, so the dialog stays open and
        // Cancel leaves it.
        d.findChild<QLineEdit*>("edUserCode")->setText("admin"); // not in override mode
        d.findChild<QLineEdit*>("edPassWord")->setText("admin001");
        clickButton(d, "btnOK");
        if (d.isVisible())
            clickButton(d, "btnCancel");
    });
    EXPECT_FALSE(CheckPermission(251, true));
    // The refused override restores the nurse's level 3, so item 251 stays refused.
    EXPECT_EQ(CurrentAccessLevel, 3);
    EXPECT_FALSE(CheckPermission(251, false));
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_EQ(dialogs.unexpected(), 0);
}

// With the alphanumeric rule on, TEMP's letters-only password is refused at login. The change
// panel then opens with the old-password field, and each step fails one rule until the last step
// succeeds.
TEST_F(Login, TheRulesAskForANewPassword) {
    db::Connection c;
    c.setPath(folder);
    sp::Rules rules;
    rules.alphanumeric = true;
    rules.reuse = 30;
    sp::setRules(c, rules);
    // USED0001 was used two days before now, within the 30-day reuse rule, so it is refused even
    // though its row is inactive.
    sp::addRow(c, "zvPSW",
               {{"User", "TEMP"},
                {"Password", "USED0001"},
                {"Date Used", QDate(2024, 6, 1)},
                {"Active", false}});
    {
        db::Table users(&c);
        users.setTableName("zvsec");
        users.open();
        ASSERT_TRUE(users.locate("Code", {"TEMP"}));
        users.edit();
        users.fieldByName("Password").setAsString("LETTERSX");
        users.post();
    }
    TformSKUserLogin window(data);
    window.ShowLogin(false, data.AdsConnection, false);
    window.edUserCode->setText("TEMP");
    window.edPassWord->setText("LETTERSX");
    EXPECT_FALSE(window.btnOKClick());
    EXPECT_EQ(texts(),
              QStringList{"This password needs to contain both alpha and numeric characters."});
    EXPECT_FALSE(window.pnlChange->isHidden());
    EXPECT_FALSE(window.edOld->isHidden());
    EXPECT_EQ(notes(), QStringList{"[Sk]Did not meet Login/Logout requirements, try ag"}); // 50

    struct Step {
        QString old, fresh, confirm, message;
    };
    // NEWPASS2 fails the confirmation, LONGPASS1 has 9 characters against the maximum of 8, and
    // NODIGITS has no digit. The old password lettersx matches LETTERSX regardless of case.
    const QList<Step> steps{
        {"WRONG", "NEWPASS1", "NEWPASS1", "Invalid password!"},
        {"LETTERSX", "NEWPASS1", "NEWPASS2",
         "The confirmation password is not the same as the password."},
        {"LETTERSX", "USED0001", "USED0001",
         "This password is not authorized to be used.  Please try another"},
        {"LETTERSX", "LONGPASS1", "LONGPASS1",
         "Your password exceeds the maximum character requirement of 8.  Please create a new "
         "one."},
        {"LETTERSX", "NODIGITS", "NODIGITS",
         "This password needs to contain both alpha and numeric characters."},
        {"lettersx", "NEWPASS1", "NEWPASS1", "Your password was successfully changed."},
    };
    for (const Step& s : steps) {
        messages.clear();
        window.edOld->setText(s.old);
        window.edNew->setText(s.fresh);
        window.edConfirm->setText(s.confirm);
        window.btnOKClick();
        EXPECT_EQ(texts(), QStringList{s.message}) << s.fresh.toStdString();
    }
    EXPECT_TRUE(window.pnlChange->isHidden());
    // The change leaves exactly one active history row for TEMP, holding NEWPASS1, and writes the
    // same password into zvsec.
    int active = 0;
    for (const QVariantMap& row : sp::rows(folder, "zvPSW"))
        if (row.value("User").toString() == "TEMP" && row.value("Active").toBool()) {
            ++active;
            EXPECT_EQ(row.value("Password").toString(), "NEWPASS1");
        }
    EXPECT_EQ(active, 1);
    for (const QVariantMap& row : sp::rows(folder, "zvsec")) {
        if (row.value("Code").toString() == "TEMP") {
            EXPECT_EQ(row.value("Password").toString(), "NEWPASS1");
        }
    }
}

TEST_F(Login, TheSecurityQuestionOpensTheChangePanelWithoutTheOldPassword) {
    db::Connection c;
    c.setPath(folder);
    {
        db::Table users(&c);
        users.setTableName("zvsec");
        users.open();
        ASSERT_TRUE(users.locate("Code", {"NURSE"}));
        users.edit();
        users.fieldByName("Question").setAsString("Town?");
        users.fieldByName("Answer").setAsString("QUARROW");
        users.post();
    }
    TformSKUserLogin window(data);
    window.ShowLogin(false, data.AdsConnection, false);
    window.edUserCode->setText("ADMIN"); // no question
    window.SpeedButton1Click();
    EXPECT_EQ(texts(), QStringList{"There is not a security question set up for this user"});

    messages.clear();
    window.edUserCode->setText("NURSE");
    // answer builds a dialog script that checks the question shown and types the given answer.
    const auto answer = [](const char* text) {
        return [text](QDialog& d) {
            EXPECT_EQ(d.findChild<QLabel*>("lblQuestion")->text(), "Town?");
            d.findChild<QLineEdit*>("edAnswer")->setText(text);
            clickButton(d, "btnOK");
        };
    };
    dialogs.then(answer("ELSEWHERE"));
    window.SpeedButton1Click();
    EXPECT_EQ(texts(), QStringList{"Your answer is incorrect.  Please try again."});
    // A wrong answer is logged as a failed row, and the change panel stays hidden.
    EXPECT_EQ(notes(), QStringList{"[Sk]Security Question not answered correctly. (failed)"});
    EXPECT_TRUE(window.pnlChange->isHidden());

    messages.clear();
    dialogs.then(answer("QUARROW"));
    window.SpeedButton1Click();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(window.pnlChange->isHidden());
    EXPECT_TRUE(window.edOld->isHidden());
    // The password the panel replaces is out of view while it is up.
    EXPECT_TRUE(window.edPassWord->isHidden());
    EXPECT_TRUE(window.SpeedButton1->isHidden());
    EXPECT_FALSE(window.edUserCode->isHidden());
    // A failed rule keeps the panel without the old password.
    window.edNew->setText("SHORT1");
    window.edConfirm->setText("SHORT1");
    window.btnOKClick();
    EXPECT_FALSE(window.pnlChange->isHidden());
    EXPECT_TRUE(window.edOld->isHidden());
    messages.clear();
    window.edNew->setText("NEWPASS9");
    window.edConfirm->setText("NEWPASS9");
    window.btnOKClick();
    EXPECT_EQ(texts(), QStringList{"Your password was successfully changed."});
    EXPECT_FALSE(window.edPassWord->isHidden());
}

// A locked account cannot answer its question, and wrong answers lock it as wrong passwords do.
TEST_F(Login, TheSecurityQuestionKeepsTheLockOut) {
    db::Connection c;
    c.setPath(folder);
    {
        db::Table users(&c);
        users.setTableName("zvsec");
        users.open();
        for (const char* code : {"NURSE", "ADMIN"}) {
            ASSERT_TRUE(users.locate("Code", {code}));
            users.edit();
            users.fieldByName("Question").setAsString("Town?");
            users.fieldByName("Answer").setAsString("QUARROW");
            users.post();
        }
    }
    // ask opens a fresh window and queues a dialog script only when an answer is given. It returns
    // whether the change panel opened.
    const auto ask = [this](const QString& code, const char* answer) {
        TformSKUserLogin window(data);
        window.ShowLogin(false, data.AdsConnection, false);
        window.edUserCode->setText(code);
        if (answer)
            dialogs.then([answer](QDialog& d) {
                d.findChild<QLineEdit*>("edAnswer")->setText(answer);
                clickButton(d, "btnOK");
            });
        window.SpeedButton1Click();
        return !window.pnlChange->isHidden();
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(login("ADMIN", "WRONG"));
    messages.clear();
    // ADMIN was locked by three wrong passwords, so the question is refused with no dialog.
    EXPECT_FALSE(ask("ADMIN", nullptr));
    EXPECT_EQ(texts(), QStringList{"This login account has been disabled."});

    // Three wrong answers lock NURSE just as three wrong passwords would. The lock then refuses
    // both the question and the right password.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ask("NURSE", "ELSEWHERE"));
    messages.clear();
    EXPECT_FALSE(ask("NURSE", nullptr));
    EXPECT_EQ(texts(), QStringList{"This login account has been disabled."});
    messages.clear();
    EXPECT_FALSE(login("NURSE", "NURSE003"));
    EXPECT_EQ(texts(), QStringList{"This login account has been disabled."});
    EXPECT_EQ(dialogs.unexpected(), 0) << "no question for a locked account";
    EXPECT_TRUE(dialogs.allUsed());
}

// Without zvper the login fails with a single error message, and the session keeps level 0 with no
// permission flags.
TEST_F(Login, AMissingPermissionTableFailsTheLogin) {
    QFile::remove(QDir(folder).filePath("zvper.adt"));
    EXPECT_FALSE(login("NURSE", "NURSE003"));
    EXPECT_EQ(CurrentAccessLevel, 0);
    EXPECT_FALSE(PermissionFlag(215));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, wid::MsgType::Error);
}

TEST_F(Login, TheLockWindowKeepsTheUserAndAsksBeforeItsExit) {
    TformSKUserLogin window(data);
    window.SetLockMode("NURSE");
    EXPECT_TRUE(window.edUserCode->isReadOnly());
    EXPECT_EQ(window.btnCancel->text(), "Exit Program");
    // answer sets the reply given to the exit question. No keeps the window up, and Yes lets the
    // second Cancel close it.
    dialogs.then([this](QDialog& d) {
        answer = QMessageBox::No;
        clickButton(d, "btnCancel");
        EXPECT_TRUE(d.isVisible());
        answer = QMessageBox::Yes;
        clickButton(d, "btnCancel");
    });
    // Exiting returns false and does not count as choosing another practice.
    EXPECT_FALSE(window.ShowLogin(false, data.AdsConnection, true));
    EXPECT_FALSE(window.ChangePracticeChosen);
    EXPECT_EQ(texts().value(0), "Any unsaved data will be lost if you continue.            Do you "
                                "want to continue?");
}

TEST_F(Login, TheWindowOpensInTheMiddleOfTheScreen) {
    QWidget behind;
    behind.setGeometry(0, 0, 300, 200);
    behind.show();
    TformSKUserLogin window(data, &behind);
    dialogs.then([](QDialog& d) {
        const QPoint middle = d.screen()->availableGeometry().center();
        // The dialog's centre must lie within 10 pixels, counting x and y distance together, of
        // the screen's available centre, not of the 300 by 200 parent at the top left.
        EXPECT_LE((d.geometry().center() - middle).manhattanLength(), 10);
        d.reject();
    });
    window.ShowLogin(false, data.AdsConnection, true);
    EXPECT_EQ(dialogs.answered(), 1);
}

// A title bar shows "Scrivora User Login - " and the practice's name whole.
TEST_F(Login, TheWindowIsWideEnoughForItsTitle) {
    {
        db::Connection root;
        root.setPath(rootFolder);
        // A ZVDBList row in the root folder names the practice folder, and the window puts that
        // name into its title.
        sp::makeTable(
            root, "ZVDBList",
            {{"DataSet Name", db::FieldType::Char, 35}, {"Data Path", db::FieldType::Char, 128}});
        sp::addRow(root, "ZVDBList",
                   {{"DataSet Name", "Northgate Family Practice"}, {"Data Path", folder}});
    }
    QString title;
    int width = 0, wanted = 0;
    dialogs.then([&](QDialog& d) {
        title = d.windowTitle();
        width = d.width();
        QFont bold = d.font();
        bold.setBold(true);
        // The title is measured in bold, and the window must be wider than that.
        wanted = QFontMetrics(bold).horizontalAdvance(title);
        d.reject();
    });
    TformSKUserLogin window(data);
    window.ShowLogin(false, data.AdsConnection, true);
    EXPECT_EQ(title, "Scrivora User Login - Northgate Family Practice");
    EXPECT_GT(width, wanted);
}

TEST_F(Login, ExitFromTheChangePanelGoesBackToTheLogin) {
    TformSKUserLogin window(data);
    dialogs.then([&window](QDialog& d) {
        // Opening the change panel inside the running dialog hides the password field. The first
        // Cancel only closes the panel, and the second Cancel closes the login.
        window.ShowChangePanel(false);
        EXPECT_TRUE(window.edPassWord->isHidden());
        clickButton(d, "btnCancel");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(window.pnlChange->isHidden());
        EXPECT_FALSE(window.edPassWord->isHidden());
        clickButton(d, "btnCancel");
    });
    EXPECT_FALSE(window.ShowLogin(false, data.AdsConnection, true));
    EXPECT_EQ(dialogs.answered(), 1);
}

TEST_F(Login, AnOverrideByASupervisorLoggedInElsewhereIsRefused) {
    ASSERT_TRUE(login("NURSE", "NURSE003"));
    host.SetSession("NURSE", "NURSE003", 3);
    // ADMIN has a fresh entry in the logged-in table, so the override login asks whether to try
    // again, and the answer No refuses it.
    UpdateLoggedInUser("ADMIN", "Scrivora", data.tblLoggedIn); // another machine, fresh
    answer = QMessageBox::No;
    messages.clear();
    EXPECT_FALSE(login("ADMIN", "ADMIN001", true));
    EXPECT_EQ(texts(),
              QStringList{"This user is already logged-in on another machine. Try again?"});
    // No: the nurse's session is logged in again.
    EXPECT_EQ(CurrentAccessLevel, 3);
    EXPECT_EQ(CurrentUserCode, "NURSE");
    EXPECT_FALSE(CheckPermission(251, false));
}

TEST_F(Login, EnterInThePasswordLogsInAndWithTheOptionMovesOn) {
    // The user-code field turns typing into upper case, and Enter there moves focus to the
    // password. Enter in the password field logs in.
    dialogs.then([](QDialog& d) {
        auto* code = d.findChild<QLineEdit*>("edUserCode");
        auto* password = d.findChild<QLineEdit*>("edPassWord");
        code->setFocus();
        QTest::keyClicks(code, "nurse"); // typed in upper case
        EXPECT_EQ(code->text(), "NURSE");
        QTest::keyClick(code, Qt::Key_Return); // moves to the password
        EXPECT_EQ(d.focusWidget(), password);
        password->setFocus(); // where the Enter went
        QTest::keyClicks(password, "nurse003");
        QTest::keyClick(password, Qt::Key_Return);
    });
    TformSKUserLogin window(data);
    EXPECT_TRUE(window.ShowLogin(true, data.AdsConnection, true));
    EXPECT_EQ(CurrentAccessLevel, 3);
    EXPECT_EQ(notes(), QStringList{"Success"});
}

// Another workstation is editing the user's row: the change is refused with the engine's
// record lock error, and goes through once that edit has ended.
TEST_F(Login, APasswordChangeWaitsForAnotherWorkstationsEditOfTheUser) {
    QProcess other;
    // A separate DB_TEST_TABLE_EDITOR process opens zvsec and holds an edit on row 2. It answers
    // ok once the edit has started.
    other.start(DB_TEST_TABLE_EDITOR, {folder, "zvsec"});
    ASSERT_TRUE(other.waitForStarted(10000));
    other.write("edit 2\n"); // NURSE
    ASSERT_TRUE(other.waitForReadyRead(10000));
    ASSERT_EQ(other.readLine().trimmed(), "ok");

    TformSKUserLogin window(data);
    window.ShowLogin(false, data.AdsConnection, false);
    QTest::keyClicks(window.edUserCode, "NURSE");
    window.ShowChangePanel(true);
    QTest::keyClicks(window.edOld, "NURSE003");
    QTest::keyClicks(window.edNew, "NEWPASS5");
    QTest::keyClicks(window.edConfirm, "NEWPASS5");
    // The change is refused with the lock error. The stored password stays NURSE003, and the panel
    // stays open for another try.
    window.btnOKClick();
    EXPECT_EQ(texts(), QStringList{"Error 5035: Record locked: another workstation is changing "
                                   "this row of ZVSEC. Please try again when it has finished."});
    auto password = [this] {
        for (const QVariantMap& row : sp::rows(folder, "zvsec"))
            if (row.value("Code").toString() == "NURSE")
                return row.value("Password").toString();
        return QString();
    };
    EXPECT_EQ(password(), "NURSE003");
    EXPECT_FALSE(window.pnlChange->isHidden());

    // Closing its input lets the other process finish, and the same OK then succeeds.
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    messages.clear();
    window.btnOKClick();
    EXPECT_EQ(texts(), QStringList{"Your password was successfully changed."});
    EXPECT_EQ(password(), "NEWPASS5");
}

// The password another workstation set between the check of the old one and the change is
// kept: the change is refused instead of overwriting it.
TEST_F(Login, APasswordChangedElsewhereAfterTheOldOneWasCheckedIsNotOverwritten) {
    TformSKUserLogin window(data);
    window.ShowLogin(false, data.AdsConnection, false);
    QTest::keyClicks(window.edUserCode, "NURSE");
    window.ShowChangePanel(true);
    QTest::keyClicks(window.edOld, "NURSE003");
    // The old password is checked before the other process changes the row.
    ASSERT_TRUE(window.CheckOldPassword());

    QProcess other;
    other.start(DB_TEST_TABLE_EDITOR, {folder, "zvsec"});
    ASSERT_TRUE(other.waitForStarted(10000));
    other.write("edit 2\nset Password OTHER123\npost\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    // Each of the three commands answers ok.
    EXPECT_EQ(other.readAll(), "ok\nok\nok\n");

    try {
        // StorePassword must throw LockError with RecordChanged rather than store NEWPASS6,
        // leaving OTHER123 in the row.
        window.StorePassword("NEWPASS6", "NURSE", true);
        ADD_FAILURE() << "overwritten";
    } catch (const db::LockError& e) {
        EXPECT_EQ(e.code(), db::RecordChanged);
    }
    for (const QVariantMap& row : sp::rows(folder, "zvsec")) {
        if (row.value("Code").toString() == "NURSE") {
            EXPECT_EQ(row.value("Password").toString(), "OTHER123");
        }
    }
}

// A practice opened through its dictionary: the login reconnects as the user's own account,
// on the database server as that account's role, which the server lets in only with the
// password the dictionary gave it.
class LoginThroughTheDictionary : public ConnectionTest,
                                  public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        sys::setClockForTesting([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 0)); });
        sp::make(folder, {{"NURSE", "NURSE003", 3}}, {}, true, server());
        db::Connection c;
        sp::attach(c, folder, server());
        sp::addRight(c, 215, {true, true, true, true, true});
        QDir().mkpath(rootFolder);
        sp::attach(data.AdsConnection, folder, server());
        data.ConnectPractice(); // the accounts, then the practice as "Startup"
        sp::attach(data.AdsConnectionRoot, rootFolder, server());
        data.AdsConnectionRoot.connect();
        host.data = &data;
        ResetSession();
        SetLoginHost(&host);
    }
    void TearDown() override {
        SetLoginHost(nullptr);
        ResetSession();
        sys::setClockForTesting({});
        ConnectionTest::TearDown();
    }
    // server() is the practice only for a remote engine and null for a local one, and each helper
    // takes it to reach the practice's storage.
    const EnginePractice* server() const { return practice.remote() ? &practice : nullptr; }

    QString folder = path("practice");
    QString rootFolder = path("root");
    EnginePractice practice{GetParam(), folder};
    TcpDataModule data;
    Host host;
};

TEST_P(LoginThroughTheDictionary, TheUserWorksAsItsOwnAccount) {
    ASSERT_EQ(data.AdsConnection.userName(), "Startup");
    // Both a wrong password and an empty one must be refused.
    for (const char* wrong : {"NURSE004", ""}) {
        TformSKUserLogin window(data);
        window.ShowLogin(false, data.AdsConnection, false);
        window.edUserCode->setText("NURSE");
        window.edPassWord->setText(wrong);
        EXPECT_FALSE(window.btnOKClick() && window.FormCloseQuery()) << wrong;
    }
    TformSKUserLogin window(data);
    window.ShowLogin(false, data.AdsConnection, false);
    window.edUserCode->setText("NURSE");
    window.edPassWord->setText("NURSE003");
    ASSERT_TRUE(window.btnOKClick() && window.FormCloseQuery()) << texts().join('|').toStdString();
    // The right password reconnects as NURSEWkst. On a server engine this is the role that
    // serverRole gives for the practice's schema.
    EXPECT_EQ(data.AdsConnection.userName(), "NURSEWkst");
    ASSERT_TRUE(data.AdsConnection.connected());
    if (practice.remote()) {
        EXPECT_EQ(data.AdsConnection.pg().user(), db::serverRole(practice.schema(), "NURSEWkst"));
    }
    // The audit row went where the practice's tables are.
    QStringList notes;
    for (const QVariantMap& row : sp::rows(folder, "zvLIO", server()))
        notes << row.value("Note").toString();
    EXPECT_EQ(notes.last(), "Success");
    // The account's password is the one in the password table, nothing else.
    data.ConnectSecurity(data.AdsConnection);
    const QString stored = data.GetUserPassword("NURSE");
    data.AdsConnection.setPassword(stored + "x");
    data.AdsConnection.disconnect();
    try {
        data.AdsConnection.connect();
        ADD_FAILURE() << "A wrong password logged in";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::LoginFailed);
    }
}

// Runs each dictionary test once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LoginThroughTheDictionary,
                         ::testing::Values(Engine::Local, Engine::Server), engineName);
