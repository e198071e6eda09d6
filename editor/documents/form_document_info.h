#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Document Information: title, author and subject of a document, and its date. A sample
// document's values are shown read-only.
class TformDocumentInfo : public QDialog {
    Q_OBJECT

public:
    // authorListPath: the author list the author box offers and grows.
    TformDocumentInfo(const QString& authorListPath, QWidget* parent = nullptr);

    // title is shown as the file name without its extension when it is "Untitled" and the file
    // has a name of its own.
    void Prepare(const QString& title, const QString& author, const QString& subject,
                 const QString& date, const QString& fileName, bool cancelDisabled);
    bool IsSample() const { return sample_; }

    QString TitleText() const;
    QString AuthorText() const;
    QString SubjectText() const;

    QLineEdit* edTitle = nullptr;
    QComboBox* cbAuthor = nullptr;
    QLineEdit* edSubject = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblTitleShown = nullptr;
    QLabel* lblAuthorShown = nullptr;
    QLabel* lblSubjectShown = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillAuthors(const QString& shown);
    QString authorListPath_;
    bool sample_ = false;
    bool cancelDisabled_ = false;
};
