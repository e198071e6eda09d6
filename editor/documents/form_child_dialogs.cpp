// The document window's small dialogs: Go To, Zoom and Insert Picture.
#include "editor/documents/form_child.h"
#include "editor/documents/form_goto.h"
#include "editor/documents/form_open_picture.h"
#include "editor/documents/form_zoom.h"
#include "platform/richtext/editor.h"
#include "platform/system/error.h"
#include "platform/widgets/message_dlg.h"

void TformChild::Goto1Click() {
    // The page count sets the upper bound of the page spin box. Target is already 0-based, so it
    // goes to the editor unchanged for both the page and the line choice.
    TformGoto dialog(wpLetter->pageCount(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.ByPage())
        wpLetter->goToPage(dialog.Target());
    else
        wpLetter->goToLine(dialog.Target());
}

void TformChild::Zoom1Click() {
    TformZoom dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // ChosenZoom yields no value when no zoom was picked, and the zoom then stays as it is. An
        // exception from setZoom is shown to the user in a message and goes no further.
        if (const std::optional<int> percent = dialog.ChosenZoom())
            wpLetter->setZoom(*percent);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
}

void TformChild::Picture1Click() {
    TformOpenPicture dialog(this);
    // The picture is inserted only when the dialog was accepted and it holds a loaded picture.
    if (dialog.exec() == QDialog::Accepted && dialog.Picture())
        wpLetter->insertPicture(*dialog.Picture());
}
