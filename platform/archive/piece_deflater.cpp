#include "platform/archive/piece_deflater.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <thread>
#include <unistd.h>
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
        // Into memory of its own, used again and again: the result keeps only what it needs,
        // and a fresh megabyte for every piece would cost its page faults each time.
        const qsizetype bound = static_cast<qsizetype>(deflateBound(&z_, input.size())) + 16;
        if (scratch_.size() < bound)
            scratch_.resize(bound);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z_.avail_in = static_cast<uInt>(input.size());
        z_.next_out = reinterpret_cast<Bytef*>(scratch_.data());
        z_.avail_out = static_cast<uInt>(bound);
        // A sync flush ends the piece on a byte boundary without ending the stream.
        const int result = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (last ? result != Z_STREAM_END
                 : (result != Z_OK || z_.avail_in != 0 || z_.avail_out == 0))
            return false;
        output = QByteArray(scratch_.constData(), bound - z_.avail_out);
        return true;
    }

private:
    z_stream z_{};
    QByteArray scratch_;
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

quint32 crcOf(const QByteArray& data) {
    return static_cast<quint32>(crc32(crc32(0, nullptr, 0),
                                      reinterpret_cast<const Bytef*>(data.constData()),
                                      static_cast<uInt>(data.size())));
}

// The whole of a small file: false when it cannot be opened or has grown to limit bytes or more.
bool readWhole(const QByteArray& path, qint64 limit, QByteArray& data, struct stat& status) {
    int fd = -1;
    while ((fd = openListedFile(path, status)) < 0)
        if (errno != EINTR)
            return false;
    bool whole = status.st_size < limit;
    if (whole) {
        // One byte more than its size: a short read is the end of a regular file.
        data.resize(static_cast<qsizetype>(status.st_size) + 1);
        qsizetype done = 0;
        while (whole && done < data.size()) {
            const ssize_t n =
                ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            whole = n >= 0;
            if (n <= 0)
                break;
            done += n;
            if (done < data.size())
                break;
            if (done < limit)
                data.resize(std::min<qsizetype>(2 * data.size(), limit));
            else
                whole = false;
        }
        data.truncate(done);
    }
    ::close(fd);
    return whole;
}

} // namespace

struct PieceDeflater::Piece {
    int level = 9;
    QByteArray path; // of a whole file, read by the worker
    QByteArray input;
    QByteArray dictionary;
    bool last = false;
    bool first = false;
    std::shared_ptr<Choice> choice;
    Result result;
    bool failed = false;

    void run(std::unique_ptr<Compressor>& compressor) {
        try {
            if (!path.isEmpty()) {
                result.read = readWhole(path, WholeFileLimit, input, result.status);
                if (!result.read)
                    return;
                result.inputSize = input.size();
            }
            result.crc = crcOf(input);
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

    Result finish() {
        if (failed)
            throw std::bad_alloc();
        // Deflated before its first piece chose to store the entry.
        if (!result.stored && choice->state == Choice::Store) {
            result.data = std::move(input);
            result.stored = true;
        }
        return std::move(result);
    }
};

// What one worker does in one go: a piece of a large entry, or many small entries.
struct PieceDeflater::Batch : WorkerPool<Compressor>::Task {
    std::vector<std::shared_ptr<Piece>> pieces;
    qint64 bytes = 0;
    int untaken = 0;   // the caller's
    bool seen = false; // the caller found it done

    void run(std::unique_ptr<Compressor>& compressor, const std::atomic<bool>& stop) override {
        for (const std::shared_ptr<Piece>& piece : pieces)
            if (!stop)
                piece->run(compressor);
    }
};

namespace {
// A batch of small files stops gathering at this many bytes or files.
constexpr qint64 BatchBytes = 128 * 1024;
constexpr size_t BatchFiles = 64;
// What a batch counts for in the work under way: a batch of empty files still costs its opens.
constexpr qint64 LeastWeight = 64 * 1024;
} // namespace

int openListedFile(const QByteArray& nativePath, struct stat& status) {
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

PieceDeflater::PieceDeflater(int level, int threads)
    : level_(level),
      pool_(std::make_unique<WorkerPool<Compressor>>(
          threads > 0 ? threads
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))) {}

PieceDeflater::~PieceDeflater() = default;

std::shared_ptr<PieceDeflater::Piece> PieceDeflater::makePiece(QByteArray input,
                                                               QByteArray dictionary, bool last,
                                                               std::shared_ptr<Choice>& choice) {
    auto piece = std::make_shared<Piece>();
    piece->level = level_;
    piece->result.inputSize = input.size();
    piece->input = std::move(input);
    piece->dictionary = std::move(dictionary);
    piece->last = last;
    piece->first = piece->dictionary.isEmpty();
    if (piece->first || !choice)
        choice = std::make_shared<Choice>();
    piece->choice = choice;
    return piece;
}

void PieceDeflater::submit(QByteArray input, QByteArray dictionary, bool last) {
    const qint64 size = input.size();
    add(makePiece(std::move(input), std::move(dictionary), last, choice_), size, false);
}

void PieceDeflater::submitFile(QByteArray path, qint64 size) {
    auto piece = std::make_shared<Piece>();
    piece->level = level_;
    piece->path = std::move(path);
    piece->first = piece->last = true;
    piece->choice = choice_ = std::make_shared<Choice>();
    add(std::move(piece), size, true);
}

void PieceDeflater::add(std::shared_ptr<Piece> piece, qint64 size, bool gathered) {
    if (!gathered)
        submitGathering();
    if (!gathering_)
        gathering_ = std::make_shared<Batch>();
    gathering_->bytes += size;
    gathering_->pieces.push_back(piece);
    ++gathering_->untaken;
    ordered_.push_back({std::move(piece), gathering_});
    if (!gathered || gathering_->bytes >= BatchBytes || gathering_->pieces.size() >= BatchFiles)
        submitGathering();
}

void PieceDeflater::submitGathering() {
    if (!gathering_)
        return;
    gathering_->bytes = std::max(gathering_->bytes, LeastWeight);
    underWay_ += gathering_->bytes;
    pool_->submit(std::move(gathering_));
    gathering_.reset();
}

bool PieceDeflater::worthDeflating(const QByteArray& firstPiece) {
    // The pieces of a large file go to the workers before its first is deflated: a fast look
    // at its beginning spares them the work where that does not shrink at all.
    if (firstPiece.size() < 2 * ProbeSize)
        return true;
    if (!probe_)
        probe_ = std::make_unique<Compressor>(1);
    const QByteArray sample = QByteArray::fromRawData(firstPiece.constData(), ProbeSize);
    QByteArray output;
    return !probe_->run(sample, {}, true, output) || shrinks(output.size(), sample.size());
}

PieceDeflater::Result PieceDeflater::stored(QByteArray input) {
    Result result;
    result.inputSize = input.size();
    result.crc = crcOf(input);
    result.data = std::move(input);
    result.stored = true;
    return result;
}

int PieceDeflater::pending() const {
    return static_cast<int>(ordered_.size());
}

bool PieceDeflater::full() const {
    // Three pieces a worker keep every worker busy while the oldest is written out, even where
    // that one takes twice as long as the others; small files fill the same room.
    return underWay_ >= 3 * PieceSize * pool_->threads();
}

PieceDeflater::Result PieceDeflater::take() {
    if (ordered_.empty())
        return {};
    const Given given = std::move(ordered_.front());
    ordered_.pop_front();
    if (given.batch == gathering_)
        submitGathering();
    if (!given.batch->seen)
        pool_->wait(*given.batch);
    given.batch->seen = true;
    if (--given.batch->untaken == 0)
        underWay_ -= given.batch->bytes;
    return given.piece->finish();
}

PieceDeflater::Result PieceDeflater::deflateHere(QByteArray input, QByteArray dictionary,
                                                 bool last) {
    const std::shared_ptr<Piece> piece =
        makePiece(std::move(input), std::move(dictionary), last, hereChoice_);
    piece->run(here_);
    return piece->finish();
}

} // namespace zip
