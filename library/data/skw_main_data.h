#pragma once

#include "library/data/cp_data_module.h"

// The editor's data module: every practice table of the editor's forms uses its
// AdsConnection, so it exists before such a form is made.
class TformSkwMainData : public TcpDataModule {
    Q_OBJECT

public:
    explicit TformSkwMainData(QObject* owner = nullptr);
    ~TformSkwMainData() override;
};

// The editor's one data module, or none.
TformSkwMainData* formSkwMainData();
