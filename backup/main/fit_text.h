#pragma once

#include <QString>

class QWidget;

// Puts text on a label, radio button or check box (other controls are left alone). A label
// too narrow for the text, measured in form's font, shows statusText instead, with the text
// as its tooltip.
void FitTextToControl(const QWidget* form, QWidget* control, const QString& text,
                      const QString& statusText);

// The text a too-narrow label shows while the program runs in mode.
QString FitStatusText(const QString& modeText);
