/*
 * Test fixtures for the main window's data start-up with a practice program in the root folder.
 * DataStartUp places Zv.exe, keeps the paths of two practice folders and hands dialog answers to a
 * DialogAnswerer through choose and cancel. StartUpLogin builds only the first practice, with
 * three users and rights on items 215 and 251, and reads its login notes back from the zvLIO
 * table.
 */
#pragma once

#include "editor/login/login_session.h"
#include "library/data/skw_main_data.h"
#include "main_window_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/security_practice.h"

#include <QLineEdit>
#include <QListWidget>
#include <memory>

// The main window with the practice program in its folder: the data start-up runs.
class DataStartUp : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        dialogs = std::make_unique<DialogAnswerer>();
        placeFile(QStringLiteral("Zv.exe"));
        // Both paths sit under data/ in the root; a derived fixture decides which of them becomes
        // a practice.
        one = root.filePath(QStringLiteral("data/One"));
        two = root.filePath(QStringLiteral("data/Two"));
    }
    void remember(const QString& practice) {
        // Stores the practice path as the current user's Current Practice registry value.
        RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Current Practice",
                       practice);
    }
    // Chooses the practice of that row in the Select Practice dialog.
    void choose(int row) {
        dialogs->then([row](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lbDataSets"));
            // The row must be current before OK is clicked, or the dialog accepts whatever row was
            // selected.
            list->setCurrentRow(row);
            clickButton(dialog, "btnOK");
        });
    }
    // A table file that is no table.
    static void damage(const QString& file) {
        QFile bad(file);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // WriteOnly truncates, so the file holds only these bytes afterwards.
        bad.write("damaged");
    }
    void cancel() {
        dialogs->then([](QDialog& dialog) { clickButton(dialog, "btnCancel"); });
    }

    QString one, two;
    // Dialogs a test does not answer are cancelled, so that none waits for a user.
    std::unique_ptr<DialogAnswerer> dialogs;
};

// --- the start-up's login

class StartUpLogin : public DataStartUp {
protected:
    void SetUp() override {
        DataStartUp::SetUp();
        makeRoot({{"First Practice", one}});
        makePractice(one);
        security_practice::make(
            one, {{"ADMIN", "ADMIN001", 1}, {"NURSE", "NURSE003", 3}, {"TEMP", "TEMP0005", 5}}, {},
            false);
        db::Connection c;
        c.setPath(one);
        // The third flag is true for item 215 and false for item 251.
        for (int item : {215, 251})
            security_practice::addRight(c, item, {true, true, item != 251, true, false});
    }
    void TearDown() override {
        // Clears the login session before the base teardown, so it does not carry into the next
        // test.
        ResetSession();
        DataStartUp::TearDown();
    }
    QStringList notes() const {
        QStringList out;
        for (const QVariantMap& row : security_practice::rows(one, "zvLIO"))
            out << row.value("User").toString() + ' ' + row.value("Note").toString();
        return out;
    }
    static void typeLogin(QDialog& dialog, const QString& code, const QString& password) {
        dialog.findChild<QLineEdit*>(QStringLiteral("edUserCode"))->setText(code);
        dialog.findChild<QLineEdit*>(QStringLiteral("edPassWord"))->setText(password);
        clickButton(dialog, "btnOK");
    }
};
