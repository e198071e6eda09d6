/*
 * Builds and runs the program options dialog: the constructor creates and lays out the author box,
 * the autosave edit, the balloon hint check box and the default font's name, size and colour
 * boxes. A caller fills it from a ProgramOptions with SetOptions, runs it, and after acceptance
 * reads it back with GetOptions. Both of those map between stored values and box positions, and
 * fall back to defaults for values the boxes cannot show. accept refuses an autosave value outside
 * 0 to 30 and records a non-blank author in the author list file. The event filter lets
 * AuthorDeleteKey act on the author box's events and refill the box from that file.
 */
#include "editor/main/form_prog_opt.h"

#include "editor/main/program_options.h"
#include "library/controls/cp_vedit.h"
#include "platform/help/help_hook.h"
#include "platform/richtext/color_table.h"
#include "platform/richtext/palette_box.h"
#include "platform/widgets/message_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Upper bound shared by the check in accept and the clamp in GetOptions.
constexpr int MaxAutosaveMinutes = 30;
}

TformProgOpt::TformProgOpt(const QString& authorListPath, QWidget* parent)
    : QDialog(parent), authorListPath_(authorListPath) {
    setObjectName(QStringLiteral("formProgOpt"));
    setWindowTitle(QStringLiteral("  Program Options"));
    cbAuthor = new QComboBox(this);
    cbAuthor->setObjectName(QStringLiteral("cbAuthor"));
    cbAuthor->setEditable(true);
    // A placeholder only; SetOptions replaces the text with the stored default author.
    cbAuthor->setEditText(QStringLiteral("Unknown"));
    // Routes the author box's events through eventFilter, where AuthorDeleteKey can act on them.
    cbAuthor->installEventFilter(this);
    edAutoSave = new TcpVEdit(this);
    edAutoSave->setObjectName(QStringLiteral("edAutoSave"));
    edAutoSave->SetValidChars(QStringLiteral("[0..9]"));
    // Two characters allow at most 99; accept narrows the value to 0 to 30.
    edAutoSave->setMaxLength(2);
    cbBalloon = new QCheckBox(this);
    cbBalloon->setObjectName(QStringLiteral("cbBalloon"));
    // The stored name stays as written, also where the system shows another family for it.
    wpCbFontName = new QComboBox(this);
    wpCbFontName->setObjectName(QStringLiteral("wpCbFontName"));
    wpCbFontName->setEditable(true);
    wpCbFontName->addItems(FontFamilyNames());
    wpCbFontSize = new QComboBox(this);
    wpCbFontSize->setObjectName(QStringLiteral("wpCbFontSize"));
    // Each item's data is its size, so an item's index is its size minus 6: size 12 sits at index
    // 6.
    for (int size = 6; size <= 72; ++size)
        wpCbFontSize->addItem(QString::number(size), size);
    // The colours by name, as the font bar shows them; the options file keeps the index.
    wpcbFontColor = new rich::PaletteBox(this);
    wpcbFontColor->setObjectName(QStringLiteral("wpcbFontColor"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    help::ConnectHelpButton(this, btnHelp, 3);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Default Author:"), cbAuthor);
    auto* autosave = new QHBoxLayout;
    autosave->addWidget(new QLabel(QStringLiteral("Autosave Every"), this));
    autosave->addWidget(edAutoSave);
    autosave->addWidget(new QLabel(QStringLiteral("Minutes"), this));
    form->addRow(autosave);
    form->addRow(QStringLiteral("Show Balloon Hints:"), cbBalloon);
    auto* fontGroup = new QGroupBox(QStringLiteral("  Default Font:  "), this);
    fontGroup->setObjectName(QStringLiteral("WPToolPanel1"));
    auto* font = new QFormLayout(fontGroup);
    font->addRow(QStringLiteral("Name:"), wpCbFontName);
    font->addRow(QStringLiteral("Size:"), wpCbFontSize);
    font->addRow(QStringLiteral("Color:"), wpcbFontColor);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(fontGroup);
    layout->addLayout(buttons);

    // Two digits need no more room than a few characters.
    edAutoSave->setMaximumWidth(fontMetrics().averageCharWidth() * 6 + 12);
    // The stretch takes the row's spare width, so the narrowed edit stays next to its labels.
    autosave->addStretch();
    // The dialog opens on the font, as its tool panel shows the chosen attributes.
    wpCbFontName->setFocus();

    // Goes to the overridden accept, which can refuse to close the dialog.
    connect(btnOk, &QPushButton::clicked, this, &TformProgOpt::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TformProgOpt::SetOptions(const ProgramOptions& options) {
    cbBalloon->setChecked(options.BalloonHints);
    // Refills the author box from the list file before the stored author is written over its edit
    // text.
    UpdateAuthorList(authorListPath_, false, false, cbAuthor, QString());
    cbAuthor->setEditText(options.DefaultAuthor);
    wpCbFontName->setCurrentText(options.DefaultFontName);
    const int size = wpCbFontSize->findData(options.DefaultFontSize);
    // A size outside 6 to 72, such as 80, is not found (-1), so the box falls back to the item for
    // 12.
    wpCbFontSize->setCurrentIndex(size >= 0 ? size : wpCbFontSize->findData(12));
    // A colour that is no number converts to 0, and an index outside the palette also becomes 0.
    const int colour = options.DefaultFontColor.toInt();
    wpcbFontColor->setPaletteIndex(colour >= 0 && colour < rich::paletteSize ? colour : 0);
    edAutoSave->setText(QString::number(options.AutosaveMinutes));
}

void TformProgOpt::GetOptions(ProgramOptions& options) const {
    options.BalloonHints = cbBalloon->isChecked();
    options.DefaultAuthor = cbAuthor->currentText();
    options.DefaultFontName = wpCbFontName->currentText();
    options.DefaultFontSize = wpCbFontSize->currentData().toInt();
    // max keeps a negative index, as when no colour is selected, from being stored.
    options.DefaultFontColor = QString::number(std::max(0, wpcbFontColor->paletteIndex()));
    // toInt gives 0 for text that is no number, and the clamp keeps the value within 0 to 30 even
    // when accept was bypassed.
    options.AutosaveMinutes = std::clamp(edAutoSave->text().toInt(), 0, MaxAutosaveMinutes);
}

void TformProgOpt::accept() {
    bool number = false;
    const int minutes = edAutoSave->text().toInt(&number);
    // Empty or non-numeric text fails the conversion, so an empty field also keeps the dialog
    // open; focus goes back to the edit.
    if (!number || minutes < 0 || minutes > MaxAutosaveMinutes) {
        wid::messageDlg(QStringLiteral("Autosave minutes must be between 0 and 30."),
                        wid::MsgType::Information, QMessageBox::Ok, this);
        edAutoSave->setFocus();
        return;
    }
    // An empty name is no author.
    if (!cbAuthor->currentText().trimmed().isEmpty())
        UpdateAuthorList(authorListPath_, true, false, cbAuthor, cbAuthor->currentText());
    QDialog::accept();
}

bool TformProgOpt::eventFilter(QObject* watched, QEvent* event) {
    // The lambda passed to AuthorDeleteKey reloads the box from the list file; a true result
    // swallows the event so the combo box never sees it.
    if (watched == cbAuthor && AuthorDeleteKey(event, cbAuthor, authorListPath_, [this] {
            UpdateAuthorList(authorListPath_, false, false, cbAuthor, QString());
        }))
        return true;
    return QDialog::eventFilter(watched, event);
}
