#pragma once

#include "platform/system/endpoint.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tools {

// Stands in for the practice-management program beside the editor: its main window
// "TMainForm" answers the idle question, it sends table refresh notices to every data
// window of the user, starts the editor with a command line and can ask a window whether
// it is idle.
class PracticeStandIn : public QObject {
    Q_OBJECT

public:
    struct Options {
        bool idle = true;     // the answer to the idle question
        int serveSeconds = 0; // how long the main window stays after the other steps
        QStringList refreshTables;
        QString editor; // absolute path; its arguments follow
        QStringList editorArguments;
        bool waitForEditor = false; // serving the main window meanwhile
        QString askClass;
        int askMsecs = 5000;
    };

    // Reads the command line (without the program name); throws std::invalid_argument.
    static Options parse(const QStringList& arguments);
    static QString usage();

    // Every line the stand-in reports goes here (the program prints them).
    using Report = std::function<void(const QString& line)>;
    PracticeStandIn(Options options, Report report);
    ~PracticeStandIn() override;

    // Runs the steps in order: main window, refresh notices, idle question, editor start,
    // serving. Returns the process exit code: 0, or 3 when the editor did not start, 4 when
    // the asked window does not exist, 5 when it gave no answer in time.
    int run();

private:
    void handle(int number, qint64 wParam, qint64 lParam, const QByteArray& payload);
    int ask();
    int startEditor();

    Options options_;
    Report report_;
    std::unique_ptr<sys::Endpoint> mainForm_;
    std::optional<qint64> answer_;
};

} // namespace tools
