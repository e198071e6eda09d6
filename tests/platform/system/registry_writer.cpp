// Writes values into the settings store from a separate process: registry_writer TAG COUNT.
#include "platform/system/registry.h"

#include <QString>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString tag = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    sys::Registry registry;
    for (int i = 0; i < count; ++i)
        registry.writeInteger(QStringLiteral("Software\\Shared"), tag + QString::number(i), i);
    return 0;
}
