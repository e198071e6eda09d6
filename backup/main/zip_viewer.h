#pragma once

#include <QDialog>
#include <QStringList>

class PathLabel;
class QLabel;
class QTableWidget;
class TcpButton;

// A file's modification date as "m/d/yyyy" and time as "h:nna/p" (3:07p).
QString FileDateText(const QString& path);
QString FileTimeText(const QString& path);

// Shows what a backup holds: one row per item with its name, date, time and size.
class TformZipViewer : public QDialog {
    Q_OBJECT

public:
    explicit TformZipViewer(QWidget* parent = nullptr);

    // Takes copies of the four lists (one line per item), fills the labels and the grid.
    void Load(const QStringList& names, const QStringList& dates, const QStringList& times,
              const QStringList& sizes, const QString& archivePath, const QString& dataPath);

    void btnPrintViewClick();

    // --- components
    QLabel* labDate;
    QLabel* labTime;
    PathLabel* labOriginalDataPath; // the folder the backup was made from
    QLabel* labTotFil;              // how many files
    QTableWidget* sgridSeeZip;      // the archive's files
    TcpButton* btnPrintView;
    TcpButton* btnCloseView;
    TcpButton* btnHelp;

signals:
    void helpRequested(int topic);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitNameColumn();

    int nameWidth_ = 0; // the name column's width in the window's first size
    QStringList names_, dates_, times_, sizes_;
    QString archivePath_;
    QString dataPath_;
};
