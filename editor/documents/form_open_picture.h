#pragma once

#include "platform/richtext/picture.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// Insert Picture: a picture file chosen from a folder, shown before it is inserted.
class TformOpenPicture : public QDialog {
    Q_OBJECT

public:
    explicit TformOpenPicture(QWidget* parent = nullptr);

    void SetFolder(const QString& folder);
    QString Folder() const { return folder_; }
    // The previewed picture and its file; nothing until one loaded.
    const std::optional<rich::Picture>& Picture() const { return picture_; }
    QString FileName() const { return fileName_; }

    QComboBox* DriveComboBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QListWidget* flbPictures = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    QLabel* pmiPicture = nullptr;
    QCheckBox* cbStretch = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FillFiles();
    void FileChanged();
    void ShowPreview();
    QString folder_;
    QString fileName_;
    std::optional<rich::Picture> picture_;
    QImage image_;
};
