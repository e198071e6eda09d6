#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace rich {

// OK and Cancel under a dialog's form, which becomes the dialog's layout.
inline void finishFormDialog(QDialog* dialog, QFormLayout* form) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    dialog->setLayout(form);
}

} // namespace rich
