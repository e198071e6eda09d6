/*
 * Writes merge failures into a document window captioned Merge Errors, reached through callbacks
 * for the active window and for a new one. AddMergeErrors builds all the text first and inserts it
 * once at the end. When the active window has that caption, each failure becomes a tab-separated
 * line, with a record heading before the record's first failure. Otherwise a new window is made
 * and given two tab stops, and its text restarts with a heading chosen by the shared flag.
 */
#include "editor/merge/merge_errors.h"

#include "editor/documents/form_child.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/text_properties.h"

#include <QCoreApplication>
#include <QTextBlockFormat>
#include <QTextOption>

MergeErrors::MergeErrors(std::function<TformChild*()> activeChild,
                         std::function<TformChild*()> newDocument, bool* emptyFieldsHeading)
    : activeChild_(std::move(activeChild)), newDocument_(std::move(newDocument)),
      emptyFieldsHeading_(emptyFieldsHeading) {}

void MergeErrors::AddMergeErrors(const QList<MergeFailure>& failures) {
    if (failures.isEmpty())
        return;
    // Pending events are handled before the active window is asked for.
    QCoreApplication::processEvents();
    const QString caption = QString::fromLatin1(Caption);
    // Example: chart AB001, case 7 and message "No Attorney.Name." give AB001, tab, 7, tab, No
    // Attorney.Name.
    const auto line = [](const MergeFailure& f) {
        return f.chart + QLatin1Char('\t') + f.caseNumber + QLatin1Char('\t') + f.message;
    };
    // Every edit of the window recounts its words and lays its text out: the failures go in
    // as one.
    TformChild* child = activeChild_ ? activeChild_() : nullptr;
    QString text;
    for (const MergeFailure& f : failures) {
        // Once a new window is made below, child holds it under the caption, so every later
        // failure in the list takes this branch.
        if (child && child->windowTitle() == caption) {
            if (f.newRecord)
                text += QStringLiteral("\rRecord ") + f.recordNo + QStringLiteral(" of ") +
                        f.recordCount + QLatin1Char('\r');
            text += line(f) + QLatin1Char('\n');
        } else if ((child = newDocument_ ? newDocument_() : nullptr)) {
            // No window may be made (refused): the failure is not written anywhere else.
            child->Category = QStringLiteral("Letter");
            child->setWindowTitle(caption);
            child->Title = caption;
            child->Subject = caption;
            child->FileName = QStringLiteral("Untitled");
            QTextBlockFormat tabs;
            // 1920 and 3840 twips are 96 and 192 points; the three columns line up under their
            // titles.
            rich::setTabStops(tabs,
                              {QTextOption::Tab(rich::twipsToPoints(1920), QTextOption::LeftTab),
                               QTextOption::Tab(rich::twipsToPoints(3840), QTextOption::LeftTab)});
            child->wpLetter->mergeBlockFormat(tabs);
            // A missing flag pointer picks the did-not-print heading.
            const bool empty = emptyFieldsHeading_ && *emptyFieldsHeading_;
            // Assigned, not appended: the new window's text starts with the heading, the column
            // titles, this record's heading and its line.
            text = (empty ? QStringLiteral("The following fields were empty due to errors:")
                          : QStringLiteral("The following patients did not print due to errors:")) +
                   QStringLiteral("\rChart Number\tCase Number\tMissing Field\r \r Record ") +
                   f.recordNo + QStringLiteral(" of ") + f.recordCount + QLatin1Char('\r') +
                   line(f) + QLatin1Char('\r');
        }
        // Cleared after every failure, so the empty-fields heading is used at most once until the
        // flag is set again.
        if (emptyFieldsHeading_)
            *emptyFieldsHeading_ = false;
    }
    // When no window could be made, child is null and nothing is inserted.
    if (child && !text.isEmpty())
        child->wpLetter->insertText(text);
}
