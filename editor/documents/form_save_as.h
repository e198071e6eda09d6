#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class TcpVEdit;
class TrhTabListBox;
class TrhTabListHeader;

// Save Document As: a file name and one of the five writable categories, over the list of that
// category's documents with their title, author and date.
class TFormSaveAs : public QDialog {
    Q_OBJECT

public:
    explicit TFormSaveAs(QWidget* parent = nullptr);

    void SetDataPath(const QString& dataPath) { dataPath_ = dataPath; }
    // Creates missing category folders, selects "Letter" and lists its folder.
    void PrepareFolders();
    // Selects the category (any other than the five leaves the selection) and lists it.
    void SelectCategory(const QString& category);
    // Puts the name into the field, selected, so that typing replaces it.
    void SetFileNameText(const QString& name);
    QString FileNameText() const;
    QString ChosenCategory() const;
    QString Folder() const { return folder_; }
    // The file the name gives in the chosen folder: the folder's document of that name (in any
    // letter case, whatever characters it holds), else a new file when the name is a valid one;
    // empty otherwise.
    QString TargetPath() const;
    // A name for a new file: letters A-Z and a-z, digits and underscores only.
    static bool IsValidFileName(const QString& name);

    void cbFileTypeChange();
    void FillFileList();

    TcpVEdit* edFilename = nullptr;
    QComboBox* cbFileType = nullptr;
    TrhTabListBox* lbFiles = nullptr;
    TrhTabListHeader* lhFiles = nullptr;
    QListWidget* lbRawFiles = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* CPButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Delete1 = nullptr;

public slots:
    void accept() override;

private:
    void RowSelected();
    void DeleteSelected();

    QString dataPath_;
    QString folder_;
};
