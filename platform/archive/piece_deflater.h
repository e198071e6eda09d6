#pragma once

#include "platform/archive/worker_pool.h"

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <memory>
#include <sys/stat.h>

namespace zip {

// A file of a listing opened for reading, with its status: -1 (errno set) unless it is a
// regular file still. Links are not followed; a FIFO put in its place never blocks the reader.
int openListedFile(const QByteArray& nativePath, struct stat& status);

// Deflates the data of entries in pieces on worker threads, as parallel gzip tools do: each
// piece is deflated with the 32 KiB of data before it in its entry as its dictionary and ends
// on a byte boundary, so the pieces of an entry joined in order are one raw deflate stream. The
// output depends only on the pieces, never on the number of threads. Results are taken in the
// order the pieces were given.
//
// An entry whose first piece does not shrink (scans, pictures, archives) is stored instead: its
// pieces come back as they were given, and those not yet deflated are not deflated at all.
// Where the first piece is large, worthDeflating() tells from a fast deflate of its beginning,
// so that the caller need not give the workers what would be stored anyway.
//
// Small files are opened, read and deflated whole on the workers, many to a task: a worker
// woken for each letter of a practice costs more than deflating it.
class PieceDeflater {
public:
    static constexpr qint64 PieceSize = 1024 * 1024;
    static constexpr qint64 DictionarySize = 32 * 1024;
    static constexpr qint64 ProbeSize = 64 * 1024;
    // Files under this size are for submitFile(); larger ones are probed first.
    static constexpr qint64 WholeFileLimit = 2 * ProbeSize;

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
        // Of a file given to submitFile(): false when the worker could not read it whole (it
        // is gone, grew or is no longer a file), for the caller to read it itself in its turn.
        bool read = true;
        struct stat status {}; // of the file read
    };

    // Whether an entry that begins with this piece may shrink (false: store it). A small piece
    // is deflated to find out.
    bool worthDeflating(const QByteArray& firstPiece);
    // A piece of an entry stored as it is, with its CRC, made on this thread.
    static Result stored(QByteArray input);

    // dictionary: the end of the entry's data before this piece (empty for its first piece, so
    // an empty dictionary opens a new entry); last: the piece ends the entry.
    void submit(QByteArray input, QByteArray dictionary, bool last);
    // A whole entry: the file at path (native, not followed when a link), read on a worker;
    // size, as the folder listed it, gathers batches of a like amount of work.
    void submitFile(QByteArray path, qint64 size);
    // Pieces given and not yet taken.
    int pending() const;
    // Whether enough is under way to keep every worker busy: the oldest should be taken first.
    bool full() const;
    // The oldest piece's result; waits for it. Throws std::bad_alloc when zlib could not work.
    Result take();
    // Deflates a piece on this thread, in the turn of the piece last taken, for an entry whose
    // file only the caller could read; its pieces follow each other as those of submit().
    Result deflateHere(QByteArray input, QByteArray dictionary, bool last);

private:
    class Compressor;
    struct Choice;
    struct Piece;
    struct Batch;
    struct Given {
        std::shared_ptr<Piece> piece;
        std::shared_ptr<Batch> batch;
    };
    std::shared_ptr<Piece> makePiece(QByteArray input, QByteArray dictionary, bool last,
                                     std::shared_ptr<Choice>& choice);
    void add(std::shared_ptr<Piece> piece, qint64 size, bool gathered);
    void submitGathering();

    int level_;
    std::unique_ptr<Compressor> probe_;
    std::unique_ptr<WorkerPool<Compressor>> pool_;
    std::unique_ptr<Compressor> here_;
    std::deque<Given> ordered_;        // given and not taken
    std::shared_ptr<Batch> gathering_; // small files not yet given to the workers
    qint64 underWay_ = 0;              // bytes of the batches given to the workers, not all taken
    std::shared_ptr<Choice> choice_;   // of the entry the last piece given belongs to
    std::shared_ptr<Choice> hereChoice_;
};

} // namespace zip
