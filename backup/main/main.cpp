#include "backup/main/vaultix_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return RunVaultix(QApplication::arguments().mid(1));
}
