#pragma once

#include <QString>
#include <QStringList>

// The scripts that create the shared-data dictionary "SharedData.add" of the root data folder,
// one SQL text per list (statements separated by ';'). Passwords come from the built-in
// settings file, quoted as SQL texts.
namespace shared_data {

// The 1-based lines of the settings script that hold the two table paths; the program puts
// the root folder there (Quoted) before it runs the script.
constexpr int DefaultTablePathLine = 19;
constexpr int TempTablePathLine = 26;

// A SQL text literal: in apostrophes, each apostrophe of the value doubled.
QString Quoted(const QString& value);

QStringList DatabaseScript(); // CREATE DATABASE
QStringList SettingsScript(); // the dictionary's properties
QStringList TablesScript();   // the 23 shared tables with their properties and indexes
QStringList UsersScript();    // the group and the two users
// The group's rights; withProcedure adds the registration of the key procedure at its end.
QStringList RightsScript(bool withProcedure = true);

// The tables the dictionary holds, in script order.
QStringList TableNames();

} // namespace shared_data
