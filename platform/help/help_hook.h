#pragma once

#include <QString>

namespace help {

// Routes the program's help requests to its help file. Help files are not shown yet: the
// hook records the file and the topics asked for.
class HookHelpSystem {
public:
    explicit HookHelpSystem(const QString& helpFile) : helpFile_(helpFile) {}

    QString helpFile() const { return helpFile_; }
    // Shows the topic of the context number; false while the help file cannot be shown.
    bool showTopic(int context);
    int lastTopic() const { return lastTopic_; }

private:
    QString helpFile_;
    int lastTopic_ = -1;
};

} // namespace help
