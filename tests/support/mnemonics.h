#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <string>

// The Alt keys that two or more things a window shows claim: its visible buttons, check boxes
// and tool buttons, its labels that lead to a field and its checkable group boxes. Each clash is
// "Alt+N: &Next, Find &Next"; clashes are separated by "; ", none gives "".
inline std::string mnemonicClashes(QWidget* window) {
    QMap<QString, QStringList> owners;
    const auto claim = [&owners](const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            owners[key.toString()] << text;
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(window))
            claim(button->text());
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() && label->isVisibleTo(window))
            claim(label->text());
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        if (group->isCheckable() && group->isVisibleTo(window))
            claim(group->title());
    QStringList clashes;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            clashes << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    return clashes.join(QStringLiteral("; ")).toStdString();
}
