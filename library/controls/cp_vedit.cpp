/*
 * Implements the validating entry field. A ValidChars text is parsed into a 256-entry set of ANSI
 * bytes; typed keys, pasted or dropped edits and the leave-time check all consult it, and an empty
 * set allows everything. The validation type picks that set and a maximum length. It also sends
 * keys to the digit mask for telephone and SSN fields, or to date stepping and slash insertion for
 * date fields. When the focus tracker reports the field as left, Validate runs, recolours the text
 * and emits validationFailed on error.
 */
#include "library/controls/cp_vedit.h"

#include "library/controls/cp_focus.h"
#include "library/controls/digit_mask.h"
#include "platform/system/ansi_text.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"

#include <QKeyEvent>
#include <QRegularExpression>

ParsedValidChars ParseValidChars(const QString& text) {
    ParsedValidChars out{text, {}};
    // "[]" leaves the set empty, and Allows treats an empty set as allowing every character.
    if (text == QLatin1String("[]"))
        return out;
    // Text not wrapped in brackets is stored with an "Invalid Format " prefix and also leaves the
    // set empty.
    if (!text.startsWith(u'[') || !text.endsWith(u']')) {
        out.stored = QStringLiteral("Invalid Format ") + text;
        return out;
    }
    // A pending element: separators between elements are simply overwritten by the next
    // element's first character, and any number of dots marks a range.
    int low = 0, high = 0;
    bool range = false;
    // A character with no ANSI byte counts as byte 0. Outside a range the character becomes the
    // low end; inside one it becomes the high end.
    auto take = [&](QChar c) {
        const int b = sys::ansiByte(c);
        (range ? high : low) = b < 0 ? 0 : b;
    };
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // Scanning starts after the opening bracket. A comma or the closing bracket commits the
        // pending element; a range whose low end is above its high end adds nothing. For "[0..9]",
        // '0' sets 48, the dots open a range, '9' sets 57, and ']' adds bytes 48 to 57.
        if (c == u',' || c == u']') {
            if (range) {
                for (int b = low; b <= high; ++b)
                    out.set.set(b);
            } else {
                out.set.set(low);
            }
            low = high = 0;
            range = false;
            take(c);
        } else if (c == u'.') {
            range = true;
        } else if (c == u'\'') {
            if (i + 1 < text.size())
                take(text[i + 1]);
            i += 2; // the character and its closing quote
        } else {
            take(c);
        }
    }
    return out;
}

TcpVEdit::TcpVEdit(QWidget* parent) : QLineEdit(parent) {
    // Pasted and dropped text passes the same rule as typed keys.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& edited) {
        if (TextAllowed(edited))
            return;
        // Refused characters are dropped, and the caret moves back one for each one dropped before
        // it: "12a3" with the caret at 4 becomes "123" with the caret at 3. setText does not emit
        // textEdited, so this does not recurse.
        int caret = cursorPosition();
        QString kept;
        for (qsizetype i = 0; i < edited.size(); ++i) {
            if (Allows(edited[i]))
                kept += edited[i];
            else if (i < caret)
                --caret;
        }
        setText(kept);
        setCursorPosition(std::max(0, caret));
    });
}

bool TcpVEdit::TextAllowed(const QString& value) const {
    for (QChar c : value)
        if (!Allows(c))
            return false;
    return true;
}

void TcpVEdit::SetValidChars(const QString& text) {
    if (text == validChars_)
        return;
    ParsedValidChars parsed = ParseValidChars(text);
    validChars_ = parsed.stored;
    allowed_ = parsed.set;
}

bool TcpVEdit::Allows(QChar c) const {
    // Once a set is in force, a character with no ANSI byte is refused.
    if (allowed_.none())
        return true;
    const int b = sys::ansiByte(c);
    return b >= 0 && allowed_.test(b);
}

void TcpVEdit::SetValidationType(TValidateType type) {
    if (type == validationType_)
        return;
    struct Limits {
        const char* chars;
        int maxLength; // 0: unchanged
    };
    // Types not listed, such as vtNone, vtWordCap and vtAlphaNum, get "[]" and so drop any earlier
    // restriction. A length of 0 keeps the current maximum.
    auto limits = [](TValidateType t) -> Limits {
        switch (t) {
        case TValidateType::vtShortDate:
            return {"[0..9, /, -, +, _, =]", 10}; // room for the m/d/yyyy it writes
        case TValidateType::vtLongDate:
            return {"[0..9, /, -, +, _, =]", 13};
        case TValidateType::vtPhone:
            return {"[0..9, (, ), -]", 13};
        case TValidateType::vtSSN:
            return {"[0..9, -]", 11};
        case TValidateType::vtKey:
        case TValidateType::vtFullKey:
            return {"[0..9, A..Z, a..z, .]", 0};
        case TValidateType::vtAmount:
            return {"[0..9, ., -]", 0};
        case TValidateType::vtAlphaDate:
            return {"[0..9, A..Z, a..z, /]", 10};
        case TValidateType::vtCodeFields:
            return {"[0..9, A..Z, a..z]", 0};
        default:
            return {"[]", 0};
        }
    };
    const Limits l = limits(type);
    SetValidChars(QString::fromLatin1(l.chars));
    if (l.maxLength > 0)
        setMaxLength(l.maxLength);
    validationType_ = type;
}

bool TcpVEdit::isDateType() const {
    return validationType_ == TValidateType::vtShortDate ||
           validationType_ == TValidateType::vtLongDate ||
           validationType_ == TValidateType::vtAlphaDate;
}

void TcpVEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool plainCharacter =
        typed.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Enter and Escape carry a character too, but they belong to the dialog's buttons.
    const bool dialogKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Escape;
    // Keys without one plain character, Delete, and the dialog keys go only through the
    // telephone/SSN mask, with a null character, before reaching the line edit.
    if (!plainCharacter || event->key() == Qt::Key_Delete || dialogKey) {
        if (!handleMaskKey(event, QChar()))
            QLineEdit::keyPressEvent(event);
        return;
    }
    QChar c = typed[0];
    if (charCase_ == TEditCharCase::ecUpperCase && c >= u'a' && c <= u'z')
        c = c.toUpper();
    else if (charCase_ == TEditCharCase::ecLowerCase && c >= u'A' && c <= u'Z')
        c = c.toLower();
    // Character codes 8, 127 and 3 bypass the allowed set. Any other refused character is
    // swallowed by accepting the event.
    const bool control = c == QChar(8) || c == QChar(127) || c == QChar(3);
    if (!control && !Allows(c)) {
        event->accept();
        return;
    }
    if (handleMaskKey(event, c) || handleDateKey(c)) {
        event->accept();
        return;
    }
    // A character changed by case folding is inserted directly, because the line edit would insert
    // the original.
    if (c != typed[0]) {
        insert(QString(c));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TcpVEdit::handleMaskKey(QKeyEvent* event, QChar c) {
    const bool phone = validationType_ == TValidateType::vtPhone;
    if (!phone && validationType_ != TValidateType::vtSSN)
        return false;
    // A non-digit printable character returns true and is swallowed. Keys with a null character,
    // such as arrows, return false and reach the line edit.
    MaskKey key;
    if (event->key() == Qt::Key_Backspace)
        key = MaskKey::Backspace;
    else if (event->key() == Qt::Key_Delete)
        key = MaskKey::Delete;
    else if (c.isDigit())
        key = MaskKey::Digit;
    else
        return !c.isNull(); // the format supplies its own punctuation
    MaskedEdit edit{text(), cursorPosition()};
    // The mask works on the selection, or on an empty one at the caret. The text is replaced only
    // when ApplyMaskKey reports a change.
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLength = hasSelectedText() ? int(selectedText().size()) : 0;
    if (ApplyMaskKey(phone ? DigitMask::Phone : DigitMask::SSN, edit, selStart, selLength, key,
                     c)) {
        setText(edit.text);
        setCursorPosition(edit.caret);
    }
    event->accept();
    return true;
}

bool TcpVEdit::handleDateKey(QChar c) {
    if (!isDateType())
        return false;
    int step = 0;
    if (c == u'+' || c == u'=')
        step = 1;
    else if (c == u'-' || c == u'_')
        step = -1;
    if (step != 0) {
        const std::optional<QDate> date = sys::parseDate(text());
        // A parseable date moves by one day; unparseable text is replaced by today without the
        // step. The result is then selected, so the next key replaces it.
        const QDate result = date ? date->addDays(step) : sys::today();
        const QString pattern = validationType_ == TValidateType::vtShortDate
                                    ? QStringLiteral("m/d/yy")
                                    : QStringLiteral("m/d/yyyy");
        setText(sys::formatDate(pattern, result).left(11));
        selectAll();
        return true;
    }
    if (!c.isDigit())
        return false;
    // A "/" goes in before the digit where the month or the day is complete.
    const QString t = text();
    const int first = int(t.indexOf(u'/')) + 1; // 1-based, 0 when absent
    auto noSecondWithinFour = [&] { return !t.mid(first, 4).contains(u'/'); };
    // Slash insertion depends on length: "12" plus 3 becomes "12/3", "12/25" plus 2 becomes
    // "12/25/2", and "1/25" plus 2 becomes "1/25/2". "1/2/3" is left alone because a second slash
    // already follows the first.
    const bool slash = (t.size() == 2 && first == 0) ||
                       (t.size() == 5 && first < 4 && noSecondWithinFour()) ||
                       (t.size() == 4 && first == 2 && noSecondWithinFour());
    if (!slash)
        return false;
    insert(QStringLiteral("/") + c);
    return true;
}

void TcpVEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Only an entry the tracker counts clears an incomplete number and calls PostFocusEntered.
    if (!focus_.entered())
        return;
    const int length = int(text().size());
    // An incomplete number is not kept.
    if ((validationType_ == TValidateType::vtPhone && length != 8 && length != 13) ||
        (validationType_ == TValidateType::vtSSN && length != 11)) {
        clear();
        setCursorPosition(0);
    }
    PostFocusEntered(this);
}

void TcpVEdit::focusOutEvent(QFocusEvent* event) {
    // PostFocusLeft runs before the base handler and Validate after it, both only when the tracker
    // counts this as leaving.
    const bool left = focus_.left(event);
    if (left)
        PostFocusLeft();
    QLineEdit::focusOutEvent(event);
    if (left)
        Validate();
}

int TcpVEdit::Validate() {
    int code = 0;
    // Dates have words of their own ("Gradual", "N/A") beyond the keys they allow.
    const bool refused = !isDateType() && !TextAllowed(text());
    DoUserValidation(code);
    if (refused)
        code = 1;
    errorCode_ = code;
    showError(code != 0);
    if (code != 0)
        emit validationFailed();
    return code;
}

void TcpVEdit::showError(bool on) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, on ? QColor(Qt::red) : QPalette().color(QPalette::Text));
    setPalette(pal);
}

void TcpVEdit::validateDate(int& errorCode) {
    QString s = text().left(10);
    if (s.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) {
        const QString upper = s.toUpper();
        // A lone G or N is expanded to the full word. Any other text with letters is an error
        // unless it already spells N/A or Gradual, and an error leaves the text as typed.
        if (upper == QLatin1String("G"))
            s = QStringLiteral("Gradual");
        else if (upper == QLatin1String("N"))
            s = QStringLiteral("N/A");
        if (s.toUpper() == QLatin1String("N/A") || s.toUpper() == QLatin1String("GRADUAL"))
            setText(s);
        else
            errorCode = 1;
        return;
    }
    std::optional<QDate> date;
    const qsizetype firstSlash = s.indexOf(u'/');
    if (firstSlash > 0) {
        const QDate today = sys::today();
        const QStringList parts = s.split(u'/');
        bool ok = true;
        auto number = [&](int index, int missing) {
            // A missing day or year takes today's value. A missing month gives 0, which makes the
            // date invalid, and any non-numeric part sets ok to false.
            if (index >= parts.size() || parts[index].trimmed().isEmpty())
                return missing;
            bool valid = false;
            const int n = parts[index].trimmed().toInt(&valid);
            ok = ok && valid;
            return n;
        };
        const int month = number(0, 0);
        const int day = number(1, today.day());
        int year = number(2, today.year());
        if (year < 100) {
            // A two-digit year more than 50 years back belongs to this century.
            year = (today.year() - (1900 + year) > 50) ? 2000 + year : 1900 + year;
        }
        if (ok) {
            const QDate d(year, month, day);
            if (d.isValid())
                date = d;
        }
    } else {
        // Text without a slash, or starting with one, goes to the general date parser.
        date = sys::parseDate(s);
    }
    // Every valid date is rewritten in the short date form, whatever the field's date type.
    if (date) {
        setText(sys::shortDateText(*date));
        return;
    }
    errorCode = 1;
    // A long date keeps what was typed, so the user sees what to mend.
    if (validationType_ != TValidateType::vtLongDate)
        setText(QString());
}

void TcpVEdit::DoUserValidation(int& errorCode) {
    const QString t = text();
    switch (validationType_) {
    case TValidateType::vtShortDate:
    case TValidateType::vtLongDate:
    case TValidateType::vtAlphaDate:
        if (!t.isEmpty())
            validateDate(errorCode);
        break;
    case TValidateType::vtPhone:
        // Empty telephone and SSN fields pass here.
        if (t.size() != 0 && t.size() != 8 && t.size() != 13)
            errorCode = 1;
        break;
    case TValidateType::vtSSN:
        if (t.size() != 0 && t.size() != 11)
            errorCode = 1;
        break;
    case TValidateType::vtKey:
        if (t.isEmpty())
            errorCode = 1;
        break;
    case TValidateType::vtFullKey:
        // A full key must fill the maximum length exactly, for example 8 characters of 8.
        if (!t.isEmpty() && t.size() != maxLength())
            errorCode = 1;
        break;
    case TValidateType::vtWordCap: {
        bool upper = false, lower = false;
        for (QChar c : t) {
            upper = upper || c.isUpper();
            lower = lower || c.isLower();
        }
        // Text that is empty or already mixes upper and lower case is kept as it is.
        if (t.isEmpty() || (upper && lower))
            break;
        QString capped = t.toLower();
        // Each letter that follows a non-letter, or starts the text, is capitalised: "JOHN O'NEIL"
        // becomes "John O'Neil", and "abc1def" becomes "Abc1Def".
        for (qsizetype i = 0; i < capped.size(); ++i)
            if (capped[i].isLetter() && (i == 0 || !capped[i - 1].isLetter()))
                capped[i] = capped[i].toUpper();
        setText(capped);
        break;
    }
    default:
        break;
    }
}
