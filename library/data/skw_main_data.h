#pragma once

#include "library/data/cp_data_module.h"

// The editor's data module: every practice table of the editor's forms uses its
// AdsConnection, so it exists before such a form is made.
class TformSkwMainData : public TcpDataModule {
    Q_OBJECT

public:
    explicit TformSkwMainData(QObject* owner = nullptr);
    ~TformSkwMainData() override;

    // Connects AdsConnection to the practice's data dictionary ("zvddf.add" in dataPath) when
    // there is one and it is not already connected to it; the open tables are opened again on
    // their rows. When the dictionary refuses, the previous connection is restored and the
    // error goes on.
    void ConnectPracticeDictionary(const QString& dataPath);
};

// The editor's one data module, or none.
TformSkwMainData* formSkwMainData();
