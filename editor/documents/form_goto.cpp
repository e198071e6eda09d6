/*
 * Builds the Go To dialog, which offers two choices, page or line, each with its own spin box.
 * Clicking a radio button calls OK's setEnabled with the button's checked state and moves focus
 * into that button's spin box with its text selected. The event filter works the other way: when
 * the user clicks or tabs into a spin box, its radio button becomes checked. After the dialog is
 * accepted, ByPage reports which choice is checked and Target turns the matching 1-based spin
 * value into a 0-based index.
 */
#include "editor/documents/form_goto.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <climits>

TformGoto::TformGoto(int pageCount, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formGoto"));
    setWindowTitle(QStringLiteral("Go To"));
    rbPageNumber = new QRadioButton(QStringLiteral("Page Number:"), this);
    rbPageNumber->setObjectName(QStringLiteral("rbPageNumber"));
    rbPageNumber->setChecked(true);
    rbLineNumber = new QRadioButton(QStringLiteral("Line Number:"), this);
    rbLineNumber->setObjectName(QStringLiteral("rbLineNumber"));
    sePageNumber = new QSpinBox(this);
    sePageNumber->setObjectName(QStringLiteral("sePageNumber"));
    // With a page count of zero or less, the range stays 1..1 instead of becoming empty.
    sePageNumber->setRange(1, std::max(1, pageCount));
    seLineNumber = new QSpinBox(this);
    seLineNumber->setObjectName(QStringLiteral("seLineNumber"));
    // The line count is not known here, so the spin box accepts any positive int.
    seLineNumber->setRange(1, INT_MAX);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(rbPageNumber, 0, 0);
    grid->addWidget(sePageNumber, 0, 1);
    grid->addWidget(rbLineNumber, 1, 0);
    grid->addWidget(seLineNumber, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // clicked carries the button's checked state, which is passed straight to setEnabled.
    connect(rbPageNumber, &QRadioButton::clicked, btnOK, &QPushButton::setEnabled);
    connect(rbLineNumber, &QRadioButton::clicked, btnOK, &QPushButton::setEnabled);
    // The number is what the user comes to type: the chosen spin takes the keys.
    const auto typeInto = [](QSpinBox* spin) {
        spin->setFocus();
        spin->selectAll();
    };
    // The spin box is the context object, so the connection ends when that spin box is destroyed.
    connect(rbPageNumber, &QRadioButton::clicked, sePageNumber,
            [this, typeInto] { typeInto(sePageNumber); });
    connect(rbLineNumber, &QRadioButton::clicked, seLineNumber,
            [this, typeInto] { typeInto(seLineNumber); });
    setTabOrder(rbPageNumber, sePageNumber);
    setTabOrder(sePageNumber, rbLineNumber);
    setTabOrder(rbLineNumber, seLineNumber);
    setTabOrder(seLineNumber, btnOK);
    setTabOrder(btnOK, btnCancel);
    // Focus starts in the page spin box, which matches the radio button checked above.
    typeInto(sePageNumber);
    sePageNumber->installEventFilter(this);
    seLineNumber->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TformGoto::eventFilter(QObject* watched, QEvent* event) {
    // Clicking or tabbing into a number means that number: its choice goes with it.
    if (event->type() == QEvent::FocusIn) {
        // setFocus called from typeInto uses the default Qt::OtherFocusReason, so the filter
        // ignores it; only mouse and Tab focus change the checked radio button.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        QRadioButton* choice = watched == seLineNumber   ? rbLineNumber
                               : watched == sePageNumber ? rbPageNumber
                                                         : nullptr;
        if (choice && !choice->isChecked() &&
            (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
             reason == Qt::BacktabFocusReason))
            choice->setChecked(true);
    }
    return QDialog::eventFilter(watched, event);
}

bool TformGoto::ByPage() const {
    return rbPageNumber->isChecked();
}

int TformGoto::Target() const {
    // For example, a page spin value of 3 gives a Target of 2.
    return (ByPage() ? sePageNumber->value() : seLineNumber->value()) - 1;
}
