#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// File Import: a folder, its subfolders and its files under a type filter; the result is the
// chosen file's full path (see folder_browser.h for the drive box).
class TformImport : public QDialog {
    Q_OBJECT

public:
    explicit TformImport(QWidget* parent = nullptr);

    void SetFolder(const QString& folder);
    QString Folder() const { return folder_; }
    // The full path of the chosen file; empty until one is chosen.
    QString Result() const { return result_; }

    QComboBox* cbDrive = nullptr;
    QListWidget* DirectoryList = nullptr;
    QListWidget* FileList = nullptr;
    QComboBox* cbFileType = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

public slots:
    void accept() override;

private:
    void FileListChange();
    void FillFiles();
    QString folder_;
    QString result_;
};
