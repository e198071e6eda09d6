#pragma once

#include "library/controls/cp_focus.h"

#include <QLineEdit>
#include <bitset>

enum class TValidateType {
    vtNone,
    vtShortDate,
    vtLongDate,
    vtPhone,
    vtSSN,
    vtKey,
    vtFullKey,
    vtAmount,
    vtWordCap,
    vtAlphaDate,
    vtAlphaNum,
    vtCodeFields
};

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// The set of characters a ValidChars text allows: "[" elements "]", an element a character, a
// range "a..z", or a quoted character "'x'". Empty when the text restricts nothing.
using CharSet = std::bitset<256>;
struct ParsedValidChars {
    QString stored; // what the property then reads
    CharSet set;
};
ParsedValidChars ParseValidChars(const QString& text);

// The validating entry field: a set of allowed characters, per-type limits, live date,
// telephone and social-security formats, and a check when the field is left.
class TcpVEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TcpVEdit(QWidget* parent = nullptr);

    TValidateType ValidationType() const { return validationType_; }
    void SetValidationType(TValidateType type);
    QString ValidChars() const { return validChars_; }
    void SetValidChars(const QString& text);
    bool Allows(QChar c) const;
    // Whether every character of the value is allowed (the rule also holds for values that did
    // not come through a key).
    bool TextAllowed(const QString& value) const;
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase charCase) { charCase_ = charCase; }
    bool Min1980 = true; // kept for forms that set it; it changes nothing
    QString ShortCuts;

    // Checks the text as leaving the field does; 0 when it passes, 1 for an error, which the
    // field also shows in its error colours.
    int Validate();
    int ErrorCode() const { return errorCode_; }

signals:
    void validationFailed();

protected:
    virtual void DoUserValidation(int& errorCode);
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool isDateType() const;
    bool handleDateKey(QChar c);
    bool handleMaskKey(QKeyEvent* event, QChar c);
    void validateDate(int& errorCode);
    void showError(bool on);

    TValidateType validationType_ = TValidateType::vtNone;
    QString validChars_ = QStringLiteral("[]");
    CharSet allowed_;
    TEditCharCase charCase_ = TEditCharCase::ecNormal;
    int errorCode_ = 0;
    FocusTracker focus_;
};
