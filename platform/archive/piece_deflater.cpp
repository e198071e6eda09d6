#include "platform/archive/piece_deflater.h"

#include <atomic>
#include <new>
#include <thread>
#include <zlib.h>

namespace zip {

// One z_stream per worker, reset for each piece: initialising one at level 9 costs more than
// deflating a small file.
class PieceDeflater::Compressor {
public:
    explicit Compressor(int level) {
        if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Compressor() { deflateEnd(&z_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    bool run(const QByteArray& input, const QByteArray& dictionary, bool last, QByteArray& output) {
        if (deflateReset(&z_) != Z_OK)
            return false;
        if (!dictionary.isEmpty() &&
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(dictionary.constData()),
                                 static_cast<uInt>(dictionary.size())) != Z_OK)
            return false;
        output.resize(static_cast<qsizetype>(deflateBound(&z_, input.size())) + 16);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z_.avail_in = static_cast<uInt>(input.size());
        z_.next_out = reinterpret_cast<Bytef*>(output.data());
        z_.avail_out = static_cast<uInt>(output.size());
        // A sync flush ends the piece on a byte boundary without ending the stream.
        const int result = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? result != Z_STREAM_END
                 : (result != Z_OK || z_.avail_in != 0 || z_.avail_out == 0))
            return false;
        output.resize(output.size() - z_.avail_out);
        return true;
    }

private:
    z_stream z_{};
};

// Whether an entry is deflated or stored, as its first piece decides.
struct PieceDeflater::Choice {
    enum State { Open, Deflate, Store };
    std::atomic<int> state{Open};
};

namespace {

// Deflate saves too little on data that is already packed to be worth the processor time; a
// piece that shrinks by less than this part of its size counts as not shrinking.
constexpr qsizetype WorthwhileShare = 128;

bool shrinks(qsizetype deflated, qsizetype input) {
    return deflated < input - input / WorthwhileShare;
}

} // namespace

struct PieceDeflater::Piece : WorkerPool<Compressor>::Task {
    int level = 9;
    QByteArray input;
    QByteArray dictionary;
    bool last = false;
    bool first = false;
    std::shared_ptr<Choice> choice;
    Result result;
    bool failed = false;

    void run(std::unique_ptr<Compressor>& compressor, const std::atomic<bool>&) override {
        try {
            result.crc = static_cast<quint32>(
                crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(input.constData()),
                      static_cast<uInt>(input.size())));
            if (choice->state != Choice::Store) {
                if (!compressor)
                    compressor = std::make_unique<Compressor>(level);
                failed = !compressor->run(input, dictionary, last, result.data);
                if (first && !failed)
                    choice->state =
                        shrinks(result.data.size(), input.size()) ? Choice::Deflate : Choice::Store;
            }
            // Until the first piece has chosen, a later one keeps its input for take().
            if (choice->state == Choice::Store) {
                result.data = std::move(input);
                result.stored = true;
            }
        } catch (const std::bad_alloc&) {
            compressor.reset();
            failed = true;
        }
        if (choice->state == Choice::Deflate)
            input.clear(); // its memory goes back before the piece is taken
        dictionary.clear();
    }
};

PieceDeflater::PieceDeflater(int level, int threads)
    : level_(level),
      pool_(std::make_unique<WorkerPool<Compressor>>(
          threads > 0 ? threads
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))) {}

PieceDeflater::~PieceDeflater() = default;

void PieceDeflater::submit(QByteArray input, QByteArray dictionary, bool last) {
    auto piece = std::make_shared<Piece>();
    piece->level = level_;
    piece->result.inputSize = input.size();
    piece->input = std::move(input);
    piece->dictionary = std::move(dictionary);
    piece->last = last;
    piece->first = piece->dictionary.isEmpty();
    if (piece->first || !choice_) {
        choice_ = std::make_shared<Choice>();
        // The pieces of a large file go to the workers before its first is deflated: a fast
        // look at its beginning spares them the work where that does not shrink at all.
        if (piece->input.size() >= 2 * ProbeSize && !probeShrinks(piece->input))
            choice_->state = Choice::Store;
    }
    piece->choice = choice_;
    ordered_.push_back(piece);
    pool_->submit(std::move(piece));
}

bool PieceDeflater::probeShrinks(const QByteArray& input) {
    if (!probe_)
        probe_ = std::make_unique<Compressor>(1);
    const QByteArray sample = QByteArray::fromRawData(input.constData(), ProbeSize);
    QByteArray output;
    return !probe_->run(sample, {}, true, output) || shrinks(output.size(), sample.size());
}

int PieceDeflater::pending() const {
    return static_cast<int>(ordered_.size());
}

int PieceDeflater::capacity() const {
    // Two pieces a worker keep every worker busy while the oldest is written out.
    return 2 * pool_->threads();
}

PieceDeflater::Result PieceDeflater::take() {
    if (ordered_.empty())
        return {};
    const std::shared_ptr<Piece> piece = std::move(ordered_.front());
    ordered_.pop_front();
    pool_->wait(*piece);
    if (piece->failed)
        throw std::bad_alloc();
    // Deflated before its first piece chose to store the entry.
    if (!piece->result.stored && piece->choice->state == Choice::Store) {
        piece->result.data = std::move(piece->input);
        piece->result.stored = true;
    }
    return std::move(piece->result);
}

} // namespace zip
