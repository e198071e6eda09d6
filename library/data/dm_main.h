#pragma once

#include "library/data/cp_data_module.h"

#include <QList>
#include <memory>

class QWidget;

namespace help {
class HookHelpSystem;
}

// The data module shared with the practice programs; here it hooks the help file
// "Scrivora.chm" of the program folder for as long as it lives.
class TdmMain : public TcpDataModule {
    Q_OBJECT

public:
    explicit TdmMain(QObject* owner = nullptr);
    ~TdmMain() override;

    TcpTable tblAuditM{&AdsConnection};  // "zvaudm.adt"
    TcpTable tblOptions{&AdsConnection}; // "zvopt.adt"
    TcpQuery cpQryMisc{&AdsConnectionRoot};

    void DataModuleCreate();
    void DataModuleDestroy();
};

// The help hook while a TdmMain lives, else null.
help::HookHelpSystem* HelpHook();

// One data column of a grid, as ColumnFieldAtX sees it.
struct GridColumnInfo {
    QString fieldName;
    int width = 0;
    bool calculated = false;
};

// The field of the data column under x (grid pixels from the grid's left edge) for a grid
// whose indicator column is indicatorWidth wide and whose leftmost visible data column shows
// leftField. Empty on the indicator, on a calculated field and right of the last column.
QString ColumnFieldAtX(int indicatorWidth, const QList<GridColumnInfo>& columns,
                       const QString& leftField, int x);

// The application's windows, as FindFormByCaption counts them.
QList<QWidget*> ScreenForms();
// The index in ScreenForms() of the first window whose caption is caption; a caption holding
// ": " finds a window whose caption begins with its part up to and including the colon (a
// search window of the same title, whatever it searches). -1 when none.
int FindFormByCaption(const QString& caption);
