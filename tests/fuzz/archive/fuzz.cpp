// The archive reader on arbitrary bytes: open, list, find, test with and without a password,
// extract into a fresh folder (nothing may land outside it).
// Only zip::Error may come out; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include "platform/archive/archive.h"
#include "platform/archive/zip_error.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    try {
        zip::Archive archive(file.fileName());
        (void)archive.comment();
        zip::Item item;
        for (bool found = archive.findFirst(QStringLiteral("*.*"), item); found;
             found = archive.findNext(item)) {
            try {
                archive.testPassword(item, QStringLiteral("Secret27"));
                archive.test(item);
            } catch (const zip::Error&) {
            }
        }
        QTemporaryDir target;
        archive.setPassword(QStringLiteral("Secret27"));
        try {
            archive.extractAll(target.path());
        } catch (const zip::Error&) {
        }
    } catch (const zip::Error&) {
    }
    return 0;
}
