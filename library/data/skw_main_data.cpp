#include "library/data/skw_main_data.h"

#include "platform/system/paths.h"

#include <QDebug>
#include <QFileInfo>

namespace {

TformSkwMainData* theModule = nullptr;

} // namespace

TformSkwMainData::TformSkwMainData(QObject* owner) : TcpDataModule(owner) {
    setObjectName(QStringLiteral("formSkwMainData"));
    theModule = this;
}

TformSkwMainData::~TformSkwMainData() {
    if (theModule == this)
        theModule = nullptr;
}

TformSkwMainData* formSkwMainData() {
    return theModule;
}

void TformSkwMainData::ConnectPracticeDictionary(const QString& dataPath) {
    db::Connection& connection = AdsConnection;
    const QString dictionary = sys::findInFolder(dataPath, QStringLiteral("zvddf.add"));
    const QString current = QFileInfo(sys::fromOutsidePath(connection.path())).canonicalFilePath();
    if (dictionary.isEmpty() ||
        (connection.connected() && current == QFileInfo(dictionary).canonicalFilePath()))
        return;
    struct Held {
        db::Dataset* dataset;
        db::Dataset::Bookmark row;
    };
    QList<Held> held;
    for (db::Dataset* d : connection.openDatasets())
        held << Held{d, d->isEmpty() ? -1 : d->bookmark()};
    auto reopen = [&held] {
        for (const Held& h : held) {
            try {
                h.dataset->open();
                if (h.row >= 0 && h.dataset->bookmarkValid(h.row))
                    h.dataset->gotoBookmark(h.row);
            } catch (const std::exception& error) {
                // Its window opens it again when it needs it.
                qWarning() << "A table stays closed after the reconnect:" << error.what();
            }
        }
    };
    const QString previous = connection.path();
    connection.disconnect();
    try {
        connection.setPath(dictionary);
        connection.connect();
    } catch (const std::exception&) {
        connection.setPath(previous);
        try {
            connection.connect();
            reopen();
        } catch (const std::exception&) {
        }
        throw;
    }
    reopen();
}
