#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;
class QTableWidget;
class QWidget;

// The printed contents report of a backup: a page header with the title, the archive and the
// data folder, the column header, one line per row of the viewer's grid, and a page footer
// with the print time and the page number.
class TFormQRep {
public:
    TFormQRep(const QString& archivePath, const QString& dataPath, const QTableWidget& grid);

    // "Backup Report", or "Ordivex Backup Report" beside that program's executables.
    QString Title() const { return title_; }
    // Prints every page; throws sys::Error when the printer cannot be opened.
    void Print(QPrinter& printer) const;
    // Shows the print preview, from where the user prints.
    void Preview(QWidget* parent) const;

private:
    QString title_;
    QString archivePath_;
    QString dataPath_;
    std::vector<QStringList> rows_;
};
