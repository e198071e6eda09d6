#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QAbstractButton;
class QWidget;

namespace help {

// Routes a program's help requests to its help file while it lives. A folder beside the file
// named after it ("Scrivora.help" for "Scrivora.chm") may hold one page per topic ("698.html")
// or an "index.html"; otherwise the file itself goes to the desktop's viewer.
class HookHelpSystem {
public:
    // helpFile: the file's path; the newest living hook serves ShowHelpTopic.
    explicit HookHelpSystem(const QString& helpFile);
    ~HookHelpSystem();
    HookHelpSystem(const HookHelpSystem&) = delete;
    HookHelpSystem& operator=(const HookHelpSystem&) = delete;

    QString helpFile() const { return helpFile_; }
    // Shows the topic of the context number; false, after telling the user, when there is no
    // help to show.
    bool showTopic(int context);
    int lastTopic() const { return lastTopic_; }

    // What opens a page or file; the desktop's handler unless a test replaces it.
    static void SetOpenerForTesting(std::function<bool(const QUrl&)> opener);

private:
    QString helpFile_;
    int lastTopic_ = -1;
    HookHelpSystem* previous_;
};

// A help request of the program: the living hook shows it; without one the user is told that
// help is not available. Never silent.
bool ShowHelpTopic(int context);

// F1 anywhere in the window presses its Help button.
void BindHelpKey(QWidget* window, QAbstractButton* helpButton);

// The window's Help button shows its topic; F1 presses the button.
void ConnectHelpButton(QWidget* window, QAbstractButton* helpButton, int context);

} // namespace help
