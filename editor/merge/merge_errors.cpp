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

void MergeErrors::AddMergeError(const QString& chart, const QString& caseNumber,
                                const QString& message, const QString& recordNo,
                                const QString& recordCount, bool newRecord) {
    QCoreApplication::processEvents();
    const QString caption = QString::fromLatin1(Caption);
    const QString line = chart + QLatin1Char('\t') + caseNumber + QLatin1Char('\t') + message;
    TformChild* child = activeChild_ ? activeChild_() : nullptr;
    if (child && child->windowTitle() == caption) {
        // One edit per failure: every edit of the window recounts its words.
        const QString record = newRecord
                                   ? QStringLiteral("\rRecord ") + recordNo +
                                         QStringLiteral(" of ") + recordCount + QLatin1Char('\r')
                                   : QString();
        child->wpLetter->insertText(record + line + QLatin1Char('\n'));
    } else {
        child = newDocument_ ? newDocument_() : nullptr;
        // No window may be made (refused): the failure is not written anywhere else.
        if (child) {
            child->Category = QStringLiteral("Letter");
            child->setWindowTitle(caption);
            child->Title = caption;
            child->Subject = caption;
            child->FileName = QStringLiteral("Untitled");
            QTextBlockFormat tabs;
            rich::setTabStops(tabs,
                              {QTextOption::Tab(rich::twipsToPoints(1920), QTextOption::LeftTab),
                               QTextOption::Tab(rich::twipsToPoints(3840), QTextOption::LeftTab)});
            child->wpLetter->mergeBlockFormat(tabs);
            const bool empty = emptyFieldsHeading_ && *emptyFieldsHeading_;
            child->wpLetter->insertText(
                (empty ? QStringLiteral("The following fields were empty due to errors:")
                       : QStringLiteral("The following patients did not print due to errors:")) +
                QStringLiteral("\rChart Number\tCase Number\tMissing Field\r \r Record ") +
                recordNo + QStringLiteral(" of ") + recordCount + QLatin1Char('\r') + line +
                QLatin1Char('\r'));
        }
    }
    if (emptyFieldsHeading_)
        *emptyFieldsHeading_ = false;
}
