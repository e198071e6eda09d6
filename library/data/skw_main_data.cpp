#include "library/data/skw_main_data.h"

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
