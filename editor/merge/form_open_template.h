#pragma once

#include "library/data/cp_table.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class TcpDBLookupCombo;
class TrhTabListBox;
class TrhTabListHeader;

namespace db {
class Connection;
}

// The refusal of a chart and case that do not make a pair.
inline const QString ChooseChartAndCase =
    QStringLiteral("You must choose a chart number and \ra case number before continuing.");

// Insert Template's picker: a template of the practice's Template folder, and the patient's
// chart and case whose data fill it.
class TformOpenTemplate : public QDialog {
    Q_OBJECT

public:
    explicit TformOpenTemplate(db::Connection* practice, QWidget* parent = nullptr);
    ~TformOpenTemplate() override;

    void SetDataPath(const QString& dataPath) { dataPath_ = dataPath; }
    QString DataPath() const { return dataPath_; }
    // Lists the templates of the data path's Template folder and opens the patient and case
    // tables (when the practice has them).
    void FillTemplateList();
    // The chosen template (after OK).
    QString TemplatePath() const { return templatePath_; }
    // What the lookups hold.
    QString ChartNumber() const;
    QString CaseNumber() const;

    int HelpContext = 0;

    TcpDBLookupCombo* lucChartNumber = nullptr;
    QLabel* labPatientName = nullptr;
    QLabel* labBirthDate = nullptr;
    TcpDBLookupCombo* lucCaseNumber = nullptr;
    QLabel* labCaseDescription = nullptr;
    TrhTabListHeader* lhFiles = nullptr;
    TrhTabListBox* lbFiles = nullptr;
    QListWidget* lbRawFiles = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QCheckBox* cbShowFileNames = nullptr;
    QTimer* TimerChart = nullptr;
    TcpTable tblPat;
    TcpTable tblCase;

    void lbFilesClick();
    void lucChartNumberChange();
    void TimerChartTimer();
    // With a chart: its last case in the case lookup and the birth date; without: both empty.
    void ShowCaseOfChart(bool on);
    void btnInsertClick();
    void DeleteSelected();
    void cbShowFileNamesClick();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateInsert();
    QString TemplateFolder() const;

    db::Connection* practice_;
    QString dataPath_;
    QString templatePath_;
};
