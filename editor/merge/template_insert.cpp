/*
 * Runs the Insert Template command. It checks that the Template folder exists and holds templates,
 * then lets the user pick a template, a chart and a case. That template is merged against that one
 * case and inserted at the caret of the document window. Merging goes through MergeResolver in
 * single-record case mode, and the Context callbacks report failed fields. Because the merge and
 * the messages may run the event loop, the window is tracked with QPointer guards and checked
 * again after each such point. Afterwards the caret goes to the first fill-in mark, opening the
 * fill-in window, or to just past the inserted text.
 */
#include "editor/merge/template_insert.h"

#include "editor/documents/document_categories.h"
#include "editor/documents/form_child.h"
#include "editor/merge/form_open_template.h"
#include "editor/merge/form_replace.h"
#include "editor/merge/merge_resolver.h"
#include "library/controls/tab_list_box.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace template_insert {

namespace {

void inform(const QString& text, QWidget* parent) {
    wid::messageDlg(text, wid::MsgType::Information, QMessageBox::Ok, parent);
}

const QString NotCreated = QStringLiteral("Templates have not been created.");

void moveCaret(rich::Editor& editor, int position) {
    QTextCursor caret = editor.textCursor();
    caret.setPosition(position);
    editor.setTextCursor(caret);
}

void bringToFront(TformChild& child) {
    auto* sub = qobject_cast<QMdiSubWindow*>(child.parentWidget());
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
}

// The merged template at the caret.
void MergeAndInsert(TformChild& child, const Context& context, const QString& templatePath) {
    rich::Document merged;
    rich::RtfReader::load(templatePath, merged);
    // A template whose totalpages variable is blank is refused before the resolver opens any
    // tables.
    if (merged.variables().value(QStringLiteral("totalpages")).trimmed().isEmpty()) {
        wid::messageDlg(
            QStringLiteral("Missing Data.  Please Open and Save the template to update."),
            wid::MsgType::Error, QMessageBox::Ok, &child);
        return;
    }

    MergeResolver resolver(context.practice);
    if (context.connectPracticeDictionary)
        context.connectPracticeDictionary();
    resolver.DataPath = child.DataPath;
    resolver.OpenPracticeTables();
    resolver.CaseMode = true;
    resolver.SingleMode = true;
    // The record is the case of exactly that chart: never another patient's.
    if (!MergeResolver::FindCase(child.MergeCaseNumber, child.MergeChartNumber, resolver.tblCase)) {
        inform(ChooseChartAndCase, &child);
        return;
    }
    // One record out of one, treated as a new record, so the resolver merges exactly this case.
    resolver.RecordNo = 1;
    resolver.RecordCount = 1;
    resolver.NewRecord = true;
    resolver.AddMergeErrors = context.addMergeErrors;
    // The heading flag is set only while this merge runs and is cleared once the text is in.
    if (context.emptyFieldsHeading)
        *context.emptyFieldsHeading = true;

    QPointer<TformChild> guard(&child);
    merged.merge([&](const QString& name) {
        QString category, field;
        MergeResolver::SplitFieldName(name, &category, &field);
        return resolver.ResolveTemplateField(category, field, child.MergeCaseNumber,
                                             child.MergeChartNumber);
    });
    // A failure opened the Merge Errors document, which may have run the event loop.
    if (!guard)
        return;

    rich::Editor& editor = *child.wpLetter;
    editor.insertDocument(merged);
    // The position just past the inserted text, where the caret ends up when the template has no
    // fill-in mark.
    const int after = editor.textCursor().position();
    moveCaret(editor, 0);
    bringToFront(child);

    if (context.emptyFieldsHeading)
        *context.emptyFieldsHeading = false;
    if (resolver.MissingField)
        inform(QStringLiteral("Some of the data fields for this template were empty.\rSee the "
                              "Merge Errors document for specific information."),
               &child);
    // The message box may also have run the event loop, so the window is checked again.
    if (!guard)
        return;

    moveCaret(editor, 0);
    // find searches from the top, so the first mark is the one selected before the fill-in window
    // is set up.
    if (editor.find(FillinMark)) {
        auto* fillIn = new TformReplace;
        fillIn->SetSearchText(FillinMark);
        fillIn->SetChild(&child);
        // Closing a fill-in window that was open took the selection away: the first mark again.
        moveCaret(editor, 0);
        editor.find(FillinMark);
        fillIn->show();
    } else {
        moveCaret(editor, after);
    }
}

} // namespace

void InsertTemplate(TformChild& child, const Context& context) {
    if (!sys::folderExistsCaseInsensitive(CategoryFolder(child.DataPath, category::Template))) {
        inform(NotCreated, &child);
        return;
    }
    QString templatePath;
    try {
        TformOpenTemplate picker(context.practice, &child);
        picker.SetDataPath(child.DataPath);
        picker.HelpContext = context.helpContext;
        picker.FillTemplateList();
        if (picker.lbFiles->count() == 0) {
            inform(NotCreated, &child);
            return;
        }
        if (picker.exec() != QDialog::Accepted)
            return;
        templatePath = picker.TemplatePath();
        child.MergeChartNumber = picker.ChartNumber();
        child.MergeCaseNumber = picker.CaseNumber();
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), &child);
        return;
    }

    QPointer<TformChild> guard(&child);
    try {
        wid::BusyCursor busy;
        // Lets the busy cursor appear before the merge; because this runs events, the window may
        // close meanwhile, hence the guard.
        QCoreApplication::processEvents();
        if (guard)
            MergeAndInsert(child, context, templatePath);
    } catch (const std::exception& error) {
        // If the window has closed, the error is shown without a parent.
        wid::showError(sys::messageOf(error), guard ? guard.data() : nullptr);
    }
}

} // namespace template_insert
