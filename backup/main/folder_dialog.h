#pragma once

#include <QString>

class QWidget;

// Asks the user for a folder.
class TFolderDialog {
public:
    // Browse options of the original dialog, kept for the callers that set them.
    enum Option : unsigned {
        BrowseForComputers = 0x1000,
        BrowseForPrinters = 0x2000,
        DontGoBelowDomain = 0x2,
        ReturnFSAncestors = 0x8,
        ReturnOnlyFSDirs = 0x1,
        StatusText = 0x4,
        NewDialogStyle = 0x40,
        NoNewFolderButton = 0x200,
    };
    enum class Position { Default, ScreenCenter, Coordinates };

    explicit TFolderDialog(QWidget* owner = nullptr);

    QString Title;
    QString Directory; // the start folder; the chosen one after Execute
    unsigned Options = NewDialogStyle;
    Position DialogPosition = Position::Default;
    int DialogX = 0;
    int DialogY = 0;
    QString Caption; // the window caption when not empty
    QString Version() const { return QStringLiteral("1.0.2.0"); }

    // True when a folder was chosen; Directory then holds it. A start folder that does not
    // exist is replaced by the current folder.
    bool Execute();

private:
    QWidget* owner_;
};
