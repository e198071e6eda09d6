// The main window's Insert Template command.

#include "editor/documents/form_child.h"
#include "editor/main/form_skw_main.h"
#include "editor/merge/template_insert.h"
#include "library/data/skw_main_data.h"

void TformSKWMain::Template1Click() {
    TformChild* child = ActiveChild();
    TformSkwMainData* data = formSkwMainData();
    if (!child || !data)
        return;
    template_insert::Context context;
    context.practice = &data->AdsConnection;
    context.emptyFieldsHeading = &EmptyFieldsHeading;
    context.addMergeError = [this](const QString& chart, const QString& caseNumber,
                                   const QString& message, const QString& recordNo,
                                   const QString& recordCount, bool newRecord) {
        AddMergeError(chart, caseNumber, message, recordNo, recordCount, newRecord);
    };
    context.connectPracticeDictionary = [this] { ConnectPracticeDictionary(); };
    template_insert::InsertTemplate(*child, context);
}
