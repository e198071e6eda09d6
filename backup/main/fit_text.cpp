/*
 * Puts a text on a label, radio button or check box; a label too narrow for it, measured in the
 * form's font, shows a shorter status text instead, which FitStatusText picks from the run mode.
 */
#include "backup/main/fit_text.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>

void FitTextToControl(const QWidget* form, QWidget* control, const QString& text,
                      const QString& statusText) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        const int room = label->width();
        // A text exactly as wide as the label still counts as fitting.
        const bool fits = QFontMetrics(form->font()).horizontalAdvance(text) <= room;
        label->setText(fits ? text : statusText);
        // What the status text stands in for stays within reach of the mouse.
        label->setToolTip(fits ? QString() : text);
    } else if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)) {
        static_cast<QAbstractButton*>(control)->setText(text); // keeps the long text
    }
}

QString FitStatusText(const QString& modeText) {
    // Any other mode, an empty one too, gets the restore text; the comparison is case-sensitive.
    return modeText == u"BACKUP" || modeText == u"RBACKUP" ? QStringLiteral("Backing up files...")
                                                           : QStringLiteral("Restoring data...");
}
