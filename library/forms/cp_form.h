#pragma once

#include <QDialog>
#include <QEvent>

// A message between the library's windows inside the program (the data-change message and
// its forwarding to the last child window), delivered as a posted event.
class CpMessageEvent : public QEvent {
public:
    CpMessageEvent(int number, qint64 wParam, qint64 lParam);
    static QEvent::Type typeFor(int number);
    int number() const { return number_; }
    qint64 wParam() const { return wParam_; }
    qint64 lParam() const { return lParam_; }

private:
    int number_;
    qint64 wParam_;
    qint64 lParam_;
};

// The component library's base window: a table name and two settings kept for descendants,
// and the data-change message passed on to the window's last child window.
class TcpForm : public QDialog {
    Q_OBJECT

public:
    TcpForm(QWidget* owner, const QString& tableName);

    bool SaveView() const { return saveView_; }
    void SetSaveView(bool on) { saveView_ = on; }
    QString TableName() const { return tableName_; }
    void SetTableName(const QString& name) { tableName_ = name; }
    bool AllowUpdates() const { return allowUpdates_; }
    void SetAllowUpdates(bool on) { allowUpdates_ = on; }

    // WM_CPDATAUPDATED: the last child window of the window's MDI area gets
    // WM_CPCHILDUPDATE with wParam 0 and the same lParam.
    void CpDataUpdated(qint64 lParam);

protected:
    bool event(QEvent* event) override;

private:
    bool saveView_ = true;
    QString tableName_;
    bool allowUpdates_ = true;
};
