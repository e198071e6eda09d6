#pragma once

#include <QString>

// The PC1 stream cipher with a 128-bit key, each enciphered byte written as two letters from
// "a" to "p", so that enciphered user names and passwords fit a text field. Text goes in as
// its cp1252 bytes.

// Both give an empty out for an empty input, leave out untouched when the key is empty, and
// throw sys::Error ("Key must be <=16 characters") for a longer key.
void PC1Encipher(const QString& plain, const QString& key, QString& out);
void PC1Decipher(const QString& enciphered, const QString& key, QString& out);

// 8 to 19 characters from A-Y, a-y and 0-8, drawn from the operating system's generator.
void RandomPassword(QString& out);
