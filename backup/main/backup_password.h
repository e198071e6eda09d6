#pragma once

#include <QString>

class QLineEdit;

// One rule for a backup password, kept by the password boxes of the window and by the command
// line alike: every archive made with a password can be restored by typing it into the window.

// The most characters a password box takes.
constexpr int BackupPasswordMaxLength = 30;

// Sets a box up as a password box: hidden characters, at most BackupPasswordMaxLength.
void SetUpPasswordBox(QLineEdit* box);
// The password a box hands on: its text without outer blanks.
QString BackupPasswordOf(const QString& boxText);
// Why password cannot be given in a password box as it is; empty when it can.
QString BackupPasswordRefusal(const QString& password);
