#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TCPMeter;
class TcpTable;

// The Patient Filter dialog: criteria (a field with a value, or with a range) collected as
// filter items for the wizard's list.
class TFormCriteria : public QDialog {
    Q_OBJECT

public:
    static constexpr int HelpContext = 22;

    TFormCriteria(TcpTable& criteriaTable, QWidget* parent = nullptr);

    QStringList GetFilterInfo() const { return items_; }
    // Adds the criterion in the editors; false (with the user told) when it cannot be taken.
    bool AddCriterion();
    void setedittype(); // after a field was chosen
    bool IsDateField() const;

    QListWidget* lbFields = nullptr;
    QGroupBox* rgValueRange = nullptr;
    QButtonGroup* valueRange = nullptr;
    QStackedWidget* nbValueRange = nullptr;
    QLineEdit* edValue = nullptr;
    QLineEdit* edBeginning = nullptr;
    QLineEdit* edEnding = nullptr;
    QCheckBox* cbNoYear = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* BtnClear = nullptr;
    QListWidget* lbSelection = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearEditors();
    void RemoveSelected();
    void OkClick();
    TcpTable& table_;
    QStringList items_;
};

// The small waiting window: only its text.
class TFormMeter : public QDialog {
    Q_OBJECT

public:
    explicit TFormMeter(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QLabel* lblText = nullptr;
};

// The progress window of a merge run with its Cancel button.
class TDlgPrintCancel : public QDialog {
    Q_OBJECT

public:
    explicit TDlgPrintCancel(QWidget* parent = nullptr);
    TCPMeter* mProgress = nullptr;
    QPushButton* btnCancelPrint = nullptr;

signals:
    void cancelled();
};
