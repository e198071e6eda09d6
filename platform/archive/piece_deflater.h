#pragma once

#include "platform/archive/worker_pool.h"

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <memory>

namespace zip {

// Deflates the data of entries in pieces on worker threads, as parallel gzip tools do: each
// piece is deflated with the 32 KiB of data before it in its entry as its dictionary and ends
// on a byte boundary, so the pieces of an entry joined in order are one raw deflate stream. The
// output depends only on the pieces, never on the number of threads. Results are taken in the
// order the pieces were given.
//
// An entry whose first piece does not shrink (scans, pictures, archives) is stored instead: its
// pieces come back as they were given, and those not yet deflated are not deflated at all. Where
// the first piece is large, a fast deflate of its beginning decides before any piece is given
// to the workers.
class PieceDeflater {
public:
    static constexpr qint64 PieceSize = 1024 * 1024;
    static constexpr qint64 DictionarySize = 32 * 1024;
    static constexpr qint64 ProbeSize = 64 * 1024;

    // threads <= 0: one per processor.
    PieceDeflater(int level, int threads);
    // Waits for the pieces under way; what was not taken is dropped.
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    struct Result {
        QByteArray data;
        quint32 crc = 0; // of the piece's input alone
        qint64 inputSize = 0;
        bool stored = false; // data is the piece's own input: its entry is stored, not deflated
    };

    // dictionary: the end of the entry's data before this piece (empty for its first piece, so
    // an empty dictionary opens a new entry); last: the piece ends the entry.
    void submit(QByteArray input, QByteArray dictionary, bool last);
    // Pieces given and not yet taken.
    int pending() const;
    // How many pieces may be under way before the oldest should be taken.
    int capacity() const;
    // The oldest piece's result; waits for it. Throws std::bad_alloc when zlib could not work.
    Result take();

private:
    class Compressor;
    struct Choice;
    struct Piece;
    // Whether the beginning of an entry's first piece shrinks at all, deflated fast.
    bool probeShrinks(const QByteArray& input);

    int level_;
    std::unique_ptr<Compressor> probe_;
    std::unique_ptr<WorkerPool<Compressor>> pool_;
    std::deque<std::shared_ptr<Piece>> ordered_; // given and not taken
    std::shared_ptr<Choice> choice_;             // of the entry the last piece given belongs to
};

} // namespace zip
