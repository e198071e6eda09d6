/*
 * Sets up the main data module's tables and the help hook, and provides helpers for grid columns
 * and top-level windows. The hook lives in one function-local static shared by every TdmMain. Each
 * construction replaces it, any destruction resets it, and HelpHook returns null while none
 * exists.
 */
#include "library/data/dm_main.h"

#include "library/data/cp_component_string_list.h"
#include "library/data/cp_registry.h"
#include "library/data/shared_data_scripts.h"
#include "platform/help/help_hook.h"
#include "platform/system/paths.h"

#include <QApplication>
#include <QWidget>

namespace {

std::unique_ptr<help::HookHelpSystem>& hook() {
    static std::unique_ptr<help::HookHelpSystem> instance;
    return instance;
}

} // namespace

TdmMain::TdmMain(QObject* owner) : TcpDataModule(owner) {
    setObjectName(QStringLiteral("dmMain"));
    tblAuditM.setName(QStringLiteral("tblAuditM"));
    tblAuditM.setTableName(QStringLiteral("zvaudm.adt"));
    tblOptions.setName(QStringLiteral("tblOptions"));
    tblOptions.setTableName(QStringLiteral("zvopt.adt"));
    cpQryMisc.setName(QStringLiteral("cpQryMisc"));
    // The security connection starts without credentials; ConnectSecurity sets them when it
    // connects.
    AdsConnectionSecur.setUserName(QString());
    AdsConnectionSecur.setPassword(QString());
    cslSharedDataRights->setItems(shared_data::RightsScript(false));
    DataModuleCreate();
}

TdmMain::~TdmMain() {
    DataModuleDestroy();
}

void TdmMain::DataModuleCreate() {
    hook() = std::make_unique<help::HookHelpSystem>(
        sys::joinPath(sys::programFolder(), QStringLiteral("Scrivora.chm")));
}

void TdmMain::DataModuleDestroy() {
    hook().reset();
}

help::HookHelpSystem* HelpHook() {
    return hook().get();
}

QString ColumnFieldAtX(int indicatorWidth, const QList<GridColumnInfo>& columns,
                       const QString& leftField, int x) {
    // Example: with indicatorWidth 10, columns A 50, B 40 and C 30, leftField B and x 75, x
    // becomes 65 and the walk starts at B. Since 65 > 40, 25 is left over and falls in C, so C is
    // returned unless it is calculated.
    x -= indicatorWidth;
    qsizetype c = 0;
    while (c < columns.size() && columns[c].fieldName != leftField)
        ++c;
    // An unknown leftField is treated as if the first column were at the left edge.
    if (c == columns.size())
        c = 0;
    // Each column by its own width, and never past the last one.
    while (c < columns.size() && x > columns[c].width) {
        x -= columns[c].width;
        ++c;
    }
    // A point at or left of the indicator edge, past the last column, or on a calculated column
    // gives an empty name. A point exactly on a column's right edge still belongs to that column.
    if (c == columns.size() || x <= 0 || columns[c].calculated)
        return {};
    return columns[c].fieldName;
}

QList<QWidget*> ScreenForms() {
    QList<QWidget*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->windowType() != Qt::Popup &&
            widget->windowType() != Qt::ToolTip)
            forms << widget;
    return forms;
}

int FindFormByCaption(const QString& caption) {
    const QList<QWidget*> forms = ScreenForms();
    const qsizetype colon = caption.indexOf(QLatin1String(": "));
    // With ": " in the caption, the match is on the part up to and including the colon, so
    // "Patient: A" finds any window whose title starts with "Patient:". Without it, the title must
    // match exactly. The result is an index into ScreenForms, or -1 when no window matches.
    const QString prefix = colon >= 0 ? caption.left(colon + 1) : QString();
    for (int i = 0; i < forms.size(); ++i) {
        const QString title = forms[i]->windowTitle();
        if (colon >= 0 ? title.startsWith(prefix) : title == caption)
            return i;
    }
    return -1;
}
