// The main window's Insert Template command.

#include "editor/documents/form_child.h"
#include "editor/login/login_session.h"
#include "editor/main/form_skw_main.h"
#include "editor/merge/template_insert.h"
#include "library/data/skw_main_data.h"

#include <memory>
#include <optional>

void TformSKWMain::Template1Click() {
    TformChild* child = ActiveChild();
    TformSkwMainData* data = formSkwMainData();
    if (!child || !data)
        return;
    template_insert::Context context;
    context.practice = &data->AdsConnection;
    context.emptyFieldsHeading = &EmptyFieldsHeading;
    // The Merge Errors document is a new document: as the merge run does, its permission is
    // asked, once for the insertion, before it is made.
    auto allowed = std::make_shared<std::optional<bool>>();
    const auto newDocument = [this, allowed]() -> TformChild* {
        if (!allowed->has_value())
            *allowed = CheckPermission(251, true);
        return **allowed ? NewDocument() : nullptr;
    };
    context.addMergeErrors = [this, newDocument](const QList<MergeFailure>& failures) {
        AddMergeErrors(failures, newDocument);
    };
    context.connectPracticeDictionary = [this] { ConnectPracticeDictionary(); };
    template_insert::InsertTemplate(*child, context);
}
