/*
 * Test fixture that isolates each data-module test. It gives the test its own program folder,
 * settings store and runtime folder inside a temporary directory. Message boxes go through a
 * handler that records each one and answers with `answer`, while dialogs are answered through
 * `dialogs`. The previous message handler and the program-folder override are restored in
 * `TearDown`. Helpers read and write settings values and query a database file through the sqlite3
 * shell.
 */
#pragma once

#include "library/data/cp_data_module.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/message_capture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

// A program folder, a settings store and a root data folder of the test's own; message boxes
// are recorded and answered with `answer`, dialogs through `dialogs`.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(top.isValid());
        for (const char* folder : {"program", "config", "runtime"})
            QDir(top.path()).mkpath(QString::fromLatin1(folder));
        // The runtime folder is made owner-only because the XDG base directory specification
        // requires 0700 permissions for `XDG_RUNTIME_DIR`.
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Pointing the XDG variables into the temporary directory keeps the settings store and
        // runtime files out of the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        sys::setProgramFolderForTesting(path("program"));
        // The handler that was replaced is kept so `TearDown` can restore it for later tests.
        previous = wid::setMessageHandler([this](const wid::MessageRecord& message) {
            messages.push_back(message);
            return answer;
        });
    }

    void TearDown() override {
        // Restores the handler and clears the program-folder override so the next test starts from
        // defaults.
        wid::setMessageHandler(previous);
        sys::setProgramFolderForTesting(QString());
    }

    QString path(const QString& relative) const { return QDir(top.path()).filePath(relative); }

    QString registryValue(const char* name) const {
        // A missing value reads back as an empty string.
        return sys::Registry()
            .readString(QStringLiteral("Software\\Clinova"), QString::fromLatin1(name))
            .value_or(QString());
    }
    void setRegistryValue(const char* name, const QString& value) {
        sys::Registry().writeString(QStringLiteral("Software\\Clinova"), QString::fromLatin1(name),
                                    value);
    }

    // What the sqlite3 shell prints for the statement on the file (one line per row).
    static QString sqlite(const QString& file, const QString& sql) {
        QProcess shell;
        // Opened read-only so the check cannot change the file. If the shell fails or is missing,
        // the result is empty.
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
        shell.waitForFinished(30000);
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

    QStringList texts() const { return MessageTexts(messages); }

    QTemporaryDir top;
    std::vector<wid::MessageRecord> messages;
    // Defaults to Ok; tests that answer a question switch it to Yes first.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    wid::MessageHandler previous;
    DialogAnswerer dialogs;
};
