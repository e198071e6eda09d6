/*
 * Enforces the password rules held in the first row of a rules table and writes rows to a login
 * log. CheckPasswordRules tests minimum length, then maximum length, then letters and digits; each
 * test runs only while the earlier ones passed. Only then does it look up the user's history row
 * for this password, to check whether it is active and how old it is. CheckPasswordReuse reads the
 * same history row against the reuse period. Each refusal shows its own message box, and
 * WriteLoginAudit swallows its own errors.
 */
#include "library/data/password_policy.h"

#include "library/util/function_lib.h"
#include "platform/db/table.h"
#include "platform/system/clock.h"
#include "platform/widgets/message_dlg.h"

#include <QDate>
#include <QDebug>

namespace {

// This floor holds whatever the rules row says: a rule of 6 still needs 8 characters.
constexpr int kFixedMinimum = 8;
constexpr int kNoteWidth = 50;

// An empty rules table makes every numeric rule 0, which the callers read as no maximum, no
// renewal and no reuse period.
qint64 ruleValue(db::Table& rules, const char* name) {
    if (rules.isEmpty())
        return 0;
    return rules.fieldByName(QString::fromLatin1(name)).asInteger();
}

// An empty rules table turns every flag off.
bool ruleFlag(db::Table& rules, const char* name) {
    return !rules.isEmpty() && rules.fieldByName(QString::fromLatin1(name)).asBoolean();
}

void inform(const QString& text, wid::MsgType type = wid::MsgType::Information) {
    wid::messageDlg(text, type, QMessageBox::Ok);
}

// The history table is opened on demand. A match leaves the history table on the user's row for
// this password, which the callers then read for Active and Date Used.
bool locateHistory(db::Table& history, const QString& user, const QString& password) {
    if (!history.active())
        history.open();
    return history.locate(QStringLiteral("User;Password"), {user, password});
}

// Only ASCII letters and digits count: "abc123" passes, and "é1" fails because é is not in A–Z.
bool hasLetterAndDigit(const QString& text) {
    bool letter = false;
    bool digit = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        letter = letter || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        digit = digit || (u >= '0' && u <= '9');
    }
    return letter && digit;
}

} // namespace

void OpenRulesRow(db::Table& rules) {
    if (!rules.active())
        rules.open();
    // ruleValue and ruleFlag read the current row, so this must run before them.
    rules.first();
}

QString CheckPasswordRules(const QString& password, const QString& userCode, db::Table& rules,
                           db::Table& history, db::Table& log, bool checkHistory,
                           bool skipHistory) {
    OpenRulesRow(rules);
    bool good = true;
    const qint64 minimum = ruleValue(rules, "Min Characters");
    // Minimum 10 and 9 characters: the message names 10. Minimum 5 and 7 characters: the fixed
    // floor of 8 refuses it, with the fixed message.
    if (password.size() < kFixedMinimum || password.size() < minimum) {
        inform(minimum > kFixedMinimum
                   ? QStringLiteral("Your password does not meet the minimum character "
                                    "requirement of %1.  Please create a new one.")
                         .arg(minimum)
                   : QStringLiteral("Your password does not meet the minimum character "
                                    "requirement of 8. Please create a new one."));
        good = false;
    }
    const qint64 maximum = ruleValue(rules, "Max Characters");
    // A maximum of 0 means no upper limit.
    if (good && maximum > 0 && password.size() > maximum) {
        inform(QStringLiteral("Your password exceeds the maximum character requirement of %1.  "
                              "Please create a new one.")
                   .arg(maximum));
        good = false;
    }
    if (good && ruleFlag(rules, "Alphanumeric") && !hasLetterAndDigit(password)) {
        inform(QStringLiteral("This password needs to contain both alpha and numeric characters."));
        good = false;
    }
    // A password with no history row passes this part unchanged.
    if (good && !skipHistory && locateHistory(history, userCode, password)) {
        // An inactive password is refused only when checkHistory is set; the failed attempt is
        // then logged with the extra fields.
        if (!history.fieldByName("Active").asBoolean() && checkHistory) {
            inform(QStringLiteral("Error 55: This password is invalid."), wid::MsgType::Error);
            WriteLoginAudit(userCode, QStringLiteral("In"),
                            QStringLiteral("Password not active, try again"), true, log, QString(),
                            true);
            good = false;
        }
        const qint64 renewal = ruleValue(rules, "Renewal Interval");
        if (renewal > 0 && checkHistory) {
            const QDate used = history.fieldByName("Date Used").asDate();
            const QDate today = sys::today();
            // A missing date, or one not after the fixed cutoff, counts as never used: today is
            // written, so expiry is counted from this login.
            if (!used.isValid() || used <= QDate(1976, 1, 1)) {
                history.edit();
                history.fieldByName("Date Used").setAsDate(today);
                history.post();
            } else if (used.daysTo(today) >= renewal) {
                inform(QStringLiteral("Your password has expired, please create a new one."));
                good = false;
            }
        }
    }
    // Callers compare against these exact strings.
    return good ? QStringLiteral("GOOD") : QStringLiteral("BAD");
}

bool CheckPasswordReuse(const QString& password, const QString& userCode, db::Table& rules,
                        db::Table& history) {
    OpenRulesRow(rules);
    // A password the user never had may always be used.
    if (!locateHistory(history, userCode, password))
        return true;
    const qint64 period = ruleValue(rules, "Reuse Period");
    const QDate used = history.fieldByName("Date Used").asDate();
    // Period 30: last used 10 days ago is refused, and so is exactly 30 days ago (<=); 31 days is
    // allowed. Dates at or before the cutoff are ignored.
    if (period > 0 && used.isValid() && used > QDate(1976, 10, 5) &&
        used.daysTo(sys::today()) <= period) {
        inform(QStringLiteral("This password is not authorized to be used.  Please try another"),
               wid::MsgType::Error);
        return false;
    }
    return true;
}

void DeclareEditorLoginLogFields(db::Table& table) {
    // The six fields in this order are all the editor's log table object carries.
    table.setFieldNames({QStringLiteral("User"), QStringLiteral("In Out"), QStringLiteral("Note"),
                         QStringLiteral("Successful"), QStringLiteral("Date"),
                         QStringLiteral("Time")});
}

void WriteLoginAudit(const QString& user, const QString& inOut, const QString& note,
                     bool successful, db::Table& table, const QString& updateUser,
                     bool writeExtra) {
    if (user.isEmpty())
        return;
    try {
        if (!table.active())
            table.open();
        const QDateTime now = sys::now();
        table.append();
        // User is cut to 10 characters and Note to kNoteWidth; the date and time come from the
        // local clock.
        table.fieldByName("User").setAsString(user.left(10));
        table.fieldByName("In Out").setAsString(inOut);
        table.fieldByName("Note").setAsString(note.left(kNoteWidth));
        table.fieldByName("Successful").setAsBoolean(successful);
        table.fieldByName("Date").setAsDate(now.date());
        table.fieldByName("Time").setValue(now.time());
        if (writeExtra) {
            try {
                // Each optional field is filled only when the table object has it, cut to its own
                // size, or to 10 or 50 when the size reads 0.
                if (auto* field = table.findField(QStringLiteral("Update User")))
                    field->setAsString(updateUser.left(field->size() > 0 ? field->size() : 10));
                if (auto* field = table.findField(QStringLiteral("MachineName")))
                    field->setAsString(
                        GetComputerNameText().left(field->size() > 0 ? field->size() : 50));
            } catch (const std::exception&) {
                // the table object need not expose these fields
            }
        }
        table.post();
    } catch (const std::exception& error) {
        // The failed row is cancelled so the table object does not stay in append state; a failing
        // cancel is ignored as well.
        qWarning() << "Login log row not written:" << error.what();
        try {
            table.cancel();
        } catch (const std::exception&) {
        }
    }
}
