#pragma once

#include "editor/main/form_skw_main.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A main window in a program folder of its own, with the settings store and the window
// endpoints in temporary folders and the message boxes answered by the test.
class MainWindowFixture : public ::testing::Test {
protected:
    static QApplication& app() {
        static int argc = 1;
        static char name[] = "test_editor_main";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        return *application;
    }

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        programFolder = root.filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        QDir().mkpath(root.filePath(QStringLiteral("config")));
        QDir().mkpath(root.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
        app();
        sys::setProgramFolderForTesting(programFolder);
        previousHandler = wid::setMessageHandler([this](const wid::MessageRecord& message) {
            messages.push_back(message);
            return answer;
        });
    }

    void TearDown() override {
        wid::setMessageHandler(previousHandler);
        sys::setProgramFolderForTesting(QString());
    }

    std::unique_ptr<TformSKWMain> makeWindow(const QStringList& arguments = {}) {
        return std::make_unique<TformSKWMain>(arguments);
    }

    void placeFile(const QString& name, const QByteArray& bytes = {}) {
        QFile file(QDir(programFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray fileBytes(const QString& name) const {
        QFile file(QDir(programFolder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
    QString programFolder;
    std::vector<wid::MessageRecord> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    wid::MessageHandler previousHandler;
};
