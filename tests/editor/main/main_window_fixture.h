/*
 * Builds a main window inside one temporary folder and sends every message box to a test handler
 * that records the message and returns the chosen answer. SetUp points the config and runtime
 * environment variables at folders under that root, makes sure a QApplication exists, sets the
 * program-folder override and installs the handler. It must run before makeWindow. TearDown puts
 * back the previous handler and clears the program-folder and parameter overrides. The helpers
 * write files in the program folder, create the practice-list and practice tables, and record
 * their paths as registry values. PracticeWindowFixture adds a practice program and one registered
 * current practice on top of this.
 */
#pragma once

#include "editor/main/form_skw_main.h"
#include "library/data/cp_data_module.h"
#include "library/util/function_lib.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/message_capture.h"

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
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime. The lambda runs only once, so every call returns the same object.
    static QApplication& app() {
        static int argc = 1;
        static char name[] = "test_editor_main";
        static char* argv[] = {name, nullptr};
        // A test main may have made the programs' own application object already.
        static QApplication* application = [] {
            auto* made = qobject_cast<QApplication*>(QCoreApplication::instance());
            return made ? made : new QApplication(argc, argv);
        }();
        return *application;
    }

    // ASSERT_TRUE returns from SetUp on failure, so no folders, variables or handler are set up
    // for a root that could not be made.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        programFolder = root.filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        QDir().mkpath(root.filePath(QStringLiteral("config")));
        QDir().mkpath(root.filePath(QStringLiteral("runtime")));
        // Qt's standard paths expect the runtime folder to be owned by the user with mode 0700,
        // and they warn otherwise.
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
        app();
        sys::setProgramFolderForTesting(programFolder);
        // The handler reads answer on each call, so a test can change answer just before the call
        // that raises a box. Messages are kept in the order they were raised.
        previousHandler = wid::setMessageHandler([this](const wid::MessageRecord& message) {
            messages.push_back(message);
            return answer;
        });
    }

    // The steps run in reverse order of SetUp, so the next test starts with the previous handler
    // and no overrides.
    void TearDown() override {
        wid::setMessageHandler(previousHandler);
        sys::setProgramFolderForTesting(QString());
        SetParamsForTesting(std::nullopt);
    }

    // The parameter override is set to the same list the window is built with; TearDown resets it.
    // The caller owns the returned window.
    std::unique_ptr<TformSKWMain> makeWindow(const QStringList& arguments = {}) {
        SetParamsForTesting(arguments);
        return std::make_unique<TformSKWMain>(arguments);
    }

    // Creates or truncates the file. The default empty bytes give an empty file, which is enough
    // where only the file's presence is checked, as with "Zv.exe". The file is closed when QFile
    // goes out of scope.
    void placeFile(const QString& name, const QByteArray& bytes = {}) {
        QFile file(QDir(programFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file and an empty file both give an empty array.
    QByteArray fileBytes(const QString& name) const {
        QFile file(QDir(programFolder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A root data folder "data" with a practice list, and practice folders under it with the
    // transactions table (and, when given, options), remembered as the root data path.
    QString makeRoot(const QList<QPair<QString, QString>>& practices = {}) {
        // Only rows of the list table are written: each pair puts its name in "DataSet Name" (35
        // characters) and its folder in "Data Path" (128 characters). The practice folders
        // themselves are made by makePractice. An empty list gives an empty table.
        const QString dataRoot = root.filePath(QStringLiteral("data"));
        QDir().mkpath(dataRoot);
        db::Connection connection;
        connection.setPath(dataRoot);
        db::Table list(&connection);
        list.setTableName(QStringLiteral("ZVDBList.ADT"));
        list.createFieldDefs() = {{QStringLiteral("DataSet Name"), db::FieldType::Char, 35},
                                  {QStringLiteral("Data Path"), db::FieldType::Char, 128}};
        list.createTable();
        list.open();
        for (const auto& [name, folder] : practices) {
            list.append();
            list.fieldByName("DataSet Name").setAsString(name);
            list.fieldByName("Data Path").setAsString(folder);
            list.post();
        }
        RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path",
                       dataRoot);
        return dataRoot;
    }
    // mkpath also creates missing parent folders. The transactions table has only an 8-character
    // "Chart Number" field and no rows. With withOptions set, one options row turns auto log-off
    // on at 15 minutes and makes Enter move to the next field.
    static void makePractice(const QString& folder, bool withOptions = false) {
        QDir().mkpath(folder);
        db::Connection connection;
        connection.setPath(folder);
        db::Table trn(&connection);
        trn.setTableName(QStringLiteral("ZVTRN"));
        trn.createFieldDefs() = {{QStringLiteral("Chart Number"), db::FieldType::Char, 8}};
        trn.createTable();
        if (!withOptions)
            return;
        db::Table opt(&connection);
        opt.setTableName(QStringLiteral("ZVOPT"));
        opt.createFieldDefs() = {
            {QStringLiteral("Auto Log Off"), db::FieldType::Logical},
            {QStringLiteral("Log Off Min"), db::FieldType::Integer},
            {QStringLiteral("Use ENTER for next Field"), db::FieldType::Logical}};
        opt.createTable();
        opt.open();
        opt.append();
        opt.fieldByName("Auto Log Off").setValue(true);
        opt.fieldByName("Log Off Min").setValue(15);
        opt.fieldByName("Use ENTER for next Field").setValue(true);
        opt.post();
    }

    // Texts come back in the order the messages were raised.
    QStringList texts() const { return MessageTexts(messages); }

    // Everything the fixture creates lives under root, which is deleted with its contents when the
    // fixture is destroyed.
    QTemporaryDir root;
    QString programFolder;
    std::vector<wid::MessageRecord> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    wid::MessageHandler previousHandler;
};

// The main window on one practice, "One", with the practice program in the program folder, so
// that the data start-up runs.
class PracticeWindowFixture : public MainWindowFixture {
protected:
    // The base SetUp runs first, so root, the environment and the message handler exist before any
    // file or table is created. The practice folder lies inside the data root that makeRoot makes.
    void SetUp() override {
        MainWindowFixture::SetUp();
        placeFile(QStringLiteral("Zv.exe"));
        practice = root.filePath(QStringLiteral("data/One"));
        makeRoot({{QStringLiteral("One"), practice}});
        makePractice(practice);
        RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Current Practice",
                       practice);
    }

    QString practice;
};
