#pragma once

#include <QDialog>

class QLabel;
class TcpButton;
class TcpCheckbox;
class TcpVEdit;

// Asks for the root data folder: typed, or found through the practice list file.
class TFormDBBrowse : public QDialog {
    Q_OBJECT

public:
    explicit TFormDBBrowse(QWidget* parent = nullptr);

    void SetPath(const QString& text);
    QString GetPath() const;
    // The practice list's file name and description: caption and file filter.
    void SetListFile(const QString& fileName, const QString& description);
    QString ListFile() const { return listFile_; }

    QLabel* labMessage = nullptr;
    TcpVEdit* edPath = nullptr;
    TcpCheckbox* cbUNC = nullptr;
    TcpButton* btnOK = nullptr;
    TcpButton* btnBrowse = nullptr;
    TcpButton* btnCancel = nullptr;
    TcpButton* btnFind = nullptr;

public slots:
    void btnOKClick();
    void btnBrowseClick();
    void cbUNCClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NormalisePath();

    QString listFile_ = QStringLiteral("ZVDBLIST.ADT");
    QString listDescription_;
};
