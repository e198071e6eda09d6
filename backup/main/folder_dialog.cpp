/*
 * Shows Qt's own folder chooser, set up from TFolderDialog's public fields and run through
 * execModal so that tests can answer it, then copies the chosen folder back into Directory.
 */
#include "backup/main/folder_dialog.h"

#include "backup/main/modal.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

TFolderDialog::TFolderDialog(QWidget* owner) : Directory(QDir::currentPath()), owner_(owner) {}

bool TFolderDialog::Execute() {
    // Caption, when set, takes over the window title, while Title still labels the look-in field.
    QFileDialog dialog(owner_, Caption.isEmpty() ? Title : Caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, Title);
    dialog.setDirectory(QFileInfo(Directory).isDir() ? Directory : QDir::currentPath());
    if (DialogPosition == Position::Coordinates) {
        // Negative coordinates are clamped to zero.
        dialog.move(std::max(DialogX, 0), std::max(DialogY, 0));
    } else if (DialogPosition == Position::ScreenCenter) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    }
    if (vx::execModal(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    // A chosen path longer than 260 characters counts as no choice and leaves Directory unchanged.
    if (chosen.isEmpty() || chosen.first().size() > 260)
        return false;
    Directory = chosen.first();
    return true;
}
