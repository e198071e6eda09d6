#pragma once

#include "library/controls/cp_focus.h"

#include <QListWidget>

// The file list of the backup program: the files of one folder that match a mask ("*.qzv" or
// "*.qzv;*.qzh"), with the focus notification of the library's controls. Pointing it at a
// folder makes that folder the process's current folder.
class tcpFileListBox : public CpFocusPosting<QListWidget> {
    Q_OBJECT

public:
    explicit tcpFileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    // False (and the list emptied, pointing nowhere) when folder is not an existing folder.
    bool SetDirectory(const QString& folder);
    QString Mask() const { return mask_; }
    void SetMask(const QString& mask);
    // The selected file's full path; empty when nothing is selected.
    QString FileName() const;
    // Selects the file of that name; false when the list does not hold it.
    bool SelectFile(const QString& name);
    // Reads the folder again.
    void Update();
    QString ShortCuts;

signals:
    void Change();
    // A click, a double click, or a move of the selection with the keyboard.
    void Clicked();
    void Exited();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString directory_;
    QString mask_ = QStringLiteral("*.qzv");
};
