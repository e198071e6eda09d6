/*
 * Zoom dialog whose radio buttons carry their percentages as button ids; the Custom button enables
 * a text field for any percentage. ChosenZoom, read after the dialog closes, turns the checked id
 * or the custom text into a percentage.
 */
#include "editor/documents/form_zoom.h"

#include "platform/system/error.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Distinct from every percentage and from -1, which checkedId gives when no button is checked.
constexpr int Custom = -2;
}

TformZoom::TformZoom(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formZoom"));
    setWindowTitle(QStringLiteral("Zoom"));
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    choices = new QButtonGroup(this);
    auto* grid = new QGridLayout(RadioGroup1);
    const struct {
        const char* text;
        int id;
    } items[] = {{"25%", 25},   {"50%", 50},   {"75%", 75},  {"Custom", Custom},
                 {"100%", 100}, {"150%", 150}, {"200%", 200}};
    int row = 0;
    for (const auto& item : items) {
        auto* button = new QRadioButton(QString::fromLatin1(item.text), RadioGroup1);
        choices->addButton(button, item.id);
        // Four rows per column: 25, 50, 75 and Custom fill the first column, and 100, 150 and 200
        // fill the second, which leaves row 3 of column 1 for the custom field.
        grid->addWidget(button, row % 4, row / 4);
        ++row;
    }
    // No button starts checked, so ChosenZoom gives nothing until one is clicked.
    Edit1 = new QLineEdit(QStringLiteral("66"), RadioGroup1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEnabled(false);
    grid->addWidget(Edit1, 3, 1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(choices, &QButtonGroup::idClicked, this, [this](int id) {
        Edit1->setEnabled(id == Custom);
        if (id == Custom)
            Edit1->setFocus();
        else
            btnOK->setFocus();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<int> TformZoom::ChosenZoom() const {
    const int id = choices->checkedId();
    if (id == -1)
        return std::nullopt;
    if (id != Custom)
        return id;
    bool ok = false;
    // Examples: " 750 " gives 500, "5" gives 10, "0" gives nothing, and "abc" throws.
    const int percent = Edit1->text().trimmed().toInt(&ok);
    if (!ok)
        throw sys::Error(QStringLiteral("'%1' is not a valid integer value").arg(Edit1->text()));
    if (percent <= 0)
        return std::nullopt;
    return std::clamp(percent, MinimumZoom, MaximumZoom);
}
