#pragma once

#include <QDialog>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class TrhTabListBox;
class TrhTabListHeader;

// Open Document: a category and a document of its folder, listed with title, subject and
// author; also the autosave copies.
class TformOpenF : public QDialog {
    Q_OBJECT

public:
    explicit TformOpenF(QWidget* parent = nullptr);

    void SetDataPath(const QString& dataPath) { dataPath_ = dataPath; }
    // Drops "Samples" when the program has no samples folder; lists the Letter folder.
    void PrepareOpen();
    // The radio index: Letter 0, Document 1, Narrative 2, Note 3, Template 4, Sample 5.
    int FolderIndex() const;
    void SetFolderIndex(int index);
    void rgFolderClick();
    void FillFileList();
    bool SamplesPresent() const { return samples_; }

    // After OK: the category of the chosen folder and the chosen file's full path.
    QString ChosenCategory() const;
    QString ChosenPath() const;
    QString Folder() const { return folder_; }

    QGroupBox* rgFolder = nullptr;
    QButtonGroup* rgFolderItems = nullptr;
    TrhTabListBox* lbFiles = nullptr;
    TrhTabListHeader* lhFiles = nullptr;
    QListWidget* lbRawFiles = nullptr;
    QLineEdit* edFileName = nullptr;
    QCheckBox* cbShowFileNames = nullptr;
    QCheckBox* cbShowBackupFiles = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* btnHelp = nullptr;
    QMenu* PopupMenu1 = nullptr; // the file list's context menu
    QAction* Open1 = nullptr;
    QAction* Delete1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RowSelected();
    void DeleteSelected();
    void ShowFileNamesClick();
    void ShowBackupFilesClick();
    void UpdateOpen();

    QString dataPath_;
    QString folder_;
    QString mask_ = QStringLiteral("*.skd");
    bool samples_ = false;
};
