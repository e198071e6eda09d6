#pragma once

#include "platform/archive/stream.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace zip {

// Raw inflate of the source stream. Data that ends before its last block or is not deflate
// throws a CrcError naming itemName: to the caller it is data that does not check out.
class InflateReader : public InStream {
public:
    InflateReader(InStream& source, const QString& itemName);
    ~InflateReader() override;
    qint64 read(char* data, qint64 size) override;

private:
    struct State;
    std::unique_ptr<State> state_;
    InStream& source_;
    QString itemName_;
    QByteArray in_;
    bool ended_ = false;
};

} // namespace zip
