/*
 * Tests the archive stream layers over memory: the pieces PieceDeflater makes, InflateReader
 * reading them back, and the CipherWriter and CipherReader pair. deflatePieces cuts data into
 * PieceSize pieces, gives every piece after the first the 32 KiB before it as a dictionary,
 * submits them in order, then takes the results back, joins them and checks that all share one
 * method. The other tests check that the first piece decides whether an entry is stored, that
 * small files are read whole on workers while others are handed back in order, and that broken
 * deflate data comes out as a CRC error.
 */
#include "archive_fixture.h"
#include "platform/archive/cipher_stream.h"
#include "platform/archive/deflate_stream.h"
#include "platform/archive/piece_deflater.h"
#include "platform/archive/stream.h"
#include "platform/archive/zip_error.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Keeps everything written so the cipher output can be measured and read back.
class MemoryOut : public zip::OutStream {
public:
    void write(const char* data, qint64 size) override { bytes.append(data, size); }
    QByteArray bytes;
};

QByteArray readAll(zip::InStream& in) {
    QByteArray all;
    char buffer[4096];
    // Reads until the stream returns zero or less.
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    return all;
}

struct Pieces {
    QByteArray data;
    bool stored = false;
};

// The pieces of one entry, deflated (or stored) and joined as the archive writer joins them.
Pieces deflatePieces(const QByteArray& data, int threads) {
    zip::PieceDeflater deflater(9, threads);
    const qint64 size = zip::PieceDeflater::PieceSize;
    Pieces out;
    qint64 at = 0;
    bool last = false;
    while (!last) {
        const QByteArray piece = data.mid(at, size);
        // The last piece is the first one shorter than PieceSize; when the size is an exact
        // multiple, one more empty piece is submitted as the last, and empty data gives only that
        // piece.
        last = piece.size() < size;
        // The dictionary is at most the 32768 bytes before the piece, the deflate window; from at
        // = 20000 it would be bytes 0 to 19999.
        const QByteArray dictionary =
            at == 0 ? QByteArray()
                    : data.mid(std::max<qint64>(0, at - 32768), std::min<qint64>(at, 32768));
        deflater.submit(piece, dictionary, last);
        at += piece.size();
    }
    // Results are taken until none is pending; the first one's method is the one all others must
    // match.
    for (bool first = true; deflater.pending() > 0; first = false) {
        const zip::PieceDeflater::Result result = deflater.take();
        if (first)
            out.stored = result.stored;
        EXPECT_EQ(result.stored, out.stored) << "one entry, one method";
        out.data += result.data;
    }
    return out;
}

} // namespace

class StreamLayersTest : public ArchiveFixture {};

// Each layer on its own, over memory: what one side writes the other reads back.
TEST_F(StreamLayersTest, CipherAndDeflateRoundTripOnMemory) {
    const QByteArray text =
        QByteArray("Chart LANMA000, case 3: follow up in two weeks.\n").repeated(60000);
    // Empty, one byte, repeated text and 3 MiB of random bytes (3 << 20).
    for (const QByteArray& data : {QByteArray(), QByteArray("x"), text, randomBytes(3 << 20, 5)}) {
        SCOPED_TRACE(data.size());
        const Pieces pieces = deflatePieces(data, 4);
        // A stored entry is the data unchanged, so it is compared directly instead of inflated.
        if (pieces.stored) {
            EXPECT_TRUE(pieces.data == data);
        } else {
            zip::BytesInStream in(pieces.data);
            zip::InflateReader inflater(in, QStringLiteral("item"));
            EXPECT_TRUE(readAll(inflater) == data);
        }

        MemoryOut sealed;
        {
            // The writer lives in its own scope so it is finished before its output is measured.
            zip::CipherWriter cipher(sealed, "Secret27", 0x5A);
            cipher.write(data.constData(), data.size());
        }
        // The cipher adds only its header; the body keeps the plain length.
        EXPECT_EQ(sealed.bytes.size(), data.size() + zip::ClassicCipher::HeaderSize);
        zip::BytesInStream sealedIn(sealed.bytes);
        zip::CipherReader reader(sealedIn, "Secret27");
        EXPECT_TRUE(reader.headerComplete());
        // The reader gives back the check byte the writer was given.
        EXPECT_EQ(reader.check(), 0x5A);
        EXPECT_TRUE(readAll(reader) == data);
    }
    // Pieces are the same bytes however many threads deflate them, and zlib reads them too.
    const QByteArray deflated = deflatePieces(text, 1).data;
    // Equal bytes on 1 and 7 threads show the output depends on the pieces, not on which worker
    // deflated them.
    EXPECT_TRUE(deflatePieces(text, 7).data == deflated);
    QByteArray back(text.size(), Qt::Uninitialized);
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header; one Z_FINISH call suffices
    // because the output buffer is exactly the text's size.
    ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(back.data());
    z.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
    EXPECT_TRUE(back == text);
}

// The first piece decides for its entry: what does not shrink is stored whole, on any number of
// threads, and what shrinks is deflated whole even where a later piece would not.
TEST_F(StreamLayersTest, AnEntryThatDoesNotShrinkIsStored) {
    const qint64 piece = zip::PieceDeflater::PieceSize;
    const QByteArray text = QByteArray("Chart LANMA000, follow up in two weeks.\n").repeated(80000);
    const QByteArray noise = randomBytes(3 * piece + 5, 11);
    // In "a scan, then text" the first piece is noise, so the whole entry is stored; in "text,
    // then a scan" it is text, so the noise that follows is deflated too.
    const struct {
        const char* what;
        QByteArray data;
        bool stored;
    } cases[] = {
        {"empty", QByteArray(), true},
        {"one byte", QByteArray("x"), true},
        {"a small letter", text.left(4000), false},
        {"a scan of one piece", noise.left(piece / 3), true},
        {"a scan of several pieces", noise, true},
        {"a scan, then text", noise.left(piece) + text, true},
        {"text, then a scan", text.left(piece) + noise, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int threads : {1, 3, 8}) {
            const Pieces pieces = deflatePieces(c.data, threads);
            EXPECT_EQ(pieces.stored, c.stored);
            if (c.stored)
                EXPECT_TRUE(pieces.data == c.data);
            else
                EXPECT_LT(pieces.data.size(), c.data.size());
        }
    }
}

// Small files are read whole on the workers, in the order given among the pieces of larger
// entries; what a worker cannot read whole goes back to the caller to read in its turn, and a
// FIFO in a file's place never blocks a worker.
TEST_F(StreamLayersTest, SmallFilesAreReadOnWorkersOrHandedBack) {
    // A file of limit - 1 bytes is read on a worker, one of exactly limit bytes is handed back.
    const qint64 limit = zip::PieceDeflater::WholeFileLimit;
    const QByteArray letter =
        QByteArray("Dear Dr. Lanma, thank you for seeing Mrs. Ott. ").repeated(90);
    writeFile(path("letter.skd"), letter);
    writeFile(path("empty.skd"), {});
    writeFile(path("photo.jpg"), randomBytes(limit - 1, 3));
    writeFile(path("large.adt"), letter.repeated(100).left(limit));
    // A FIFO, a symbolic link and a missing path are all handed back unread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.skd")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("letter.skd", QFile::encodeName(path("link.skd")).constData()), 0);
    const struct {
        const char* name;
        bool read;
        bool stored;
        QByteArray data;
    } cases[] = {
        {"letter.skd", true, false, letter},
        {"empty.skd", true, true, {}},
        {"photo.jpg", true, true, randomBytes(limit - 1, 3)},
        {"large.adt", false, false, {}},
        {"fifo.skd", false, false, {}},
        {"link.skd", false, false, {}},
        {"missing.skd", false, false, {}},
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        zip::PieceDeflater deflater(9, threads);
        // Thirty rounds of eight submissions each, so the files span several worker batches.
        for (int round = 0; round < 30; ++round) { // more than one batch
            for (const auto& c : cases)
                deflater.submitFile(QFile::encodeName(path(c.name)), c.data.size());
            // A piece between rounds checks that file results keep their place among the pieces of
            // larger entries.
            deflater.submit(letter, {}, true);
        }
        for (int round = 0; round < 30; ++round) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                // Results come back in submission order, so the cases are checked in the same
                // order.
                const zip::PieceDeflater::Result result = deflater.take();
                ASSERT_EQ(result.read, c.read);
                // A file not read whole is left to the caller, so nothing else in the result is
                // checked.
                if (!c.read)
                    continue;
                EXPECT_EQ(result.inputSize, c.data.size());
                EXPECT_EQ(result.status.st_size, c.data.size());
                EXPECT_EQ(result.stored, c.stored);
                // The CRC must be zlib's CRC-32 of the whole file, started from 0.
                EXPECT_EQ(result.crc, crc32(0, reinterpret_cast<const Bytef*>(c.data.constData()),
                                            static_cast<uInt>(c.data.size())));
                if (c.stored) {
                    EXPECT_TRUE(result.data == c.data);
                } else {
                    zip::BytesInStream in(result.data);
                    zip::InflateReader inflater(in, QString::fromLatin1(c.name));
                    EXPECT_TRUE(readAll(inflater) == c.data);
                }
            }
            const zip::PieceDeflater::Result piece = deflater.take();
            EXPECT_EQ(piece.inputSize, letter.size());
            EXPECT_FALSE(piece.stored);
        }
        // Every submitted file and piece has been taken.
        EXPECT_EQ(deflater.pending(), 0);
    }
}

// Data cut short or not deflate at all is a CRC error naming the item, never a short read.
TEST_F(StreamLayersTest, TruncatedOrForeignDeflateIsACrcError) {
    const QByteArray deflated =
        deflatePieces(QByteArray("a letter for the patient ").repeated(5000), 2).data;
    // Half the stream, one byte, no bytes and bytes that are not deflate data must all raise the
    // error, even though empty input yields nothing to read.
    for (const QByteArray& bad : {deflated.left(deflated.size() / 2), deflated.left(1),
                                  QByteArray(), QByteArray("\xff\xff\xff\xff not deflate", 16)}) {
        SCOPED_TRACE(bad.size());
        zip::BytesInStream in(bad);
        zip::InflateReader inflater(in, QStringLiteral("zvpat.adt"));
        try {
            readAll(inflater);
            ADD_FAILURE() << "no error";
        } catch (const zip::Error& error) {
            EXPECT_EQ(error.code(), zip::ErrorCode::CrcError);
            EXPECT_TRUE(error.message().contains("zvpat.adt"));
        }
    }
}
