#include "platform/archive/piece_deflater.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <zlib.h>

namespace zip {

namespace {

struct Piece {
    QByteArray input;
    QByteArray dictionary;
    qint64 inputSize = 0;
    bool last = false;
    QByteArray output;
    quint32 crc = 0;
    bool done = false;
    bool failed = false;
};

// One z_stream per worker, reset for each piece: initialising one at level 9 costs more than
// deflating a small file.
class Compressor {
public:
    explicit Compressor(int level) {
        if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Compressor() { deflateEnd(&z_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    bool run(Piece& piece) {
        if (deflateReset(&z_) != Z_OK)
            return false;
        if (!piece.dictionary.isEmpty() &&
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(piece.dictionary.constData()),
                                 static_cast<uInt>(piece.dictionary.size())) != Z_OK)
            return false;
        piece.output.resize(static_cast<qsizetype>(deflateBound(&z_, piece.input.size())) + 16);
        z_.next_in = reinterpret_cast<Bytef*>(piece.input.data());
        z_.avail_in = static_cast<uInt>(piece.input.size());
        z_.next_out = reinterpret_cast<Bytef*>(piece.output.data());
        z_.avail_out = static_cast<uInt>(piece.output.size());
        // A sync flush ends the piece on a byte boundary without ending the stream.
        const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
        const int result = deflate(&z_, flush);
        if (piece.last ? result != Z_STREAM_END
                       : (result != Z_OK || z_.avail_in != 0 || z_.avail_out == 0))
            return false;
        piece.output.resize(piece.output.size() - z_.avail_out);
        piece.crc = static_cast<quint32>(
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(piece.input.constData()),
                  static_cast<uInt>(piece.input.size())));
        return true;
    }

private:
    z_stream z_{};
};

} // namespace

struct PieceDeflater::Shared {
    std::mutex mutex;
    std::condition_variable workToDo;
    std::condition_variable pieceDone;
    std::deque<std::shared_ptr<Piece>> queue;   // not started yet
    std::deque<std::shared_ptr<Piece>> ordered; // given and not taken
    std::vector<std::thread> workers;
    bool stopping = false;
    int level = 9;

    void work() {
        std::unique_ptr<Compressor> compressor;
        for (;;) {
            std::shared_ptr<Piece> piece;
            {
                std::unique_lock lock(mutex);
                workToDo.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                piece = queue.front();
                queue.pop_front();
            }
            bool ok = false;
            try {
                if (!compressor)
                    compressor = std::make_unique<Compressor>(level);
                ok = compressor->run(*piece);
            } catch (const std::bad_alloc&) {
                compressor.reset();
            }
            {
                std::lock_guard lock(mutex);
                piece->failed = !ok;
                piece->done = true;
                piece->input.clear(); // its memory goes back before the piece is taken
                piece->dictionary.clear();
            }
            pieceDone.notify_all();
        }
    }
};

PieceDeflater::PieceDeflater(int level, int threads) : shared_(std::make_unique<Shared>()) {
    shared_->level = level;
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    shared_->workers.reserve(threads);
    for (int i = 0; i < threads; ++i)
        shared_->workers.emplace_back([s = shared_.get()] { s->work(); });
}

PieceDeflater::~PieceDeflater() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->queue.clear();
    }
    shared_->workToDo.notify_all();
    for (std::thread& worker : shared_->workers)
        worker.join();
}

void PieceDeflater::submit(QByteArray input, QByteArray dictionary, bool last) {
    auto piece = std::make_shared<Piece>();
    piece->inputSize = input.size();
    piece->input = std::move(input);
    piece->dictionary = std::move(dictionary);
    piece->last = last;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(piece);
        shared_->ordered.push_back(std::move(piece));
    }
    shared_->workToDo.notify_one();
}

int PieceDeflater::pending() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->ordered.size());
}

int PieceDeflater::capacity() const {
    // Two pieces a worker keep every worker busy while the oldest is written out.
    return 2 * static_cast<int>(shared_->workers.size());
}

PieceDeflater::Result PieceDeflater::take() {
    std::shared_ptr<Piece> piece;
    {
        std::unique_lock lock(shared_->mutex);
        if (shared_->ordered.empty())
            return {};
        piece = shared_->ordered.front();
        shared_->pieceDone.wait(lock, [&] { return piece->done; });
        shared_->ordered.pop_front();
    }
    if (piece->failed)
        throw std::bad_alloc();
    Result result;
    result.data = std::move(piece->output);
    result.crc = piece->crc;
    result.inputSize = piece->inputSize;
    return result;
}

} // namespace zip
