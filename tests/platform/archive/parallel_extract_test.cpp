/*
 * Checks that extracting one archive on four threads leaves the same files, times and write
 * permissions as extracting it on one, with and without a password, and that a damaged item fails
 * the same way for any thread count. The fixture writes a forty-file archive with the current
 * password, can flip one byte inside an item's data, and extracts into a folder with a given
 * thread count, keeping the skipped items and returning a stamp of each file. Failures records
 * every name the archive reports as failed and answers with the action the test chose, so abort
 * and ignore can be compared on the same damage.
 */
#include "archive_fixture.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_events.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/zip_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

struct Failures : zip::ArchiveEvents {
    FailureAction action = FailureAction::Abort;
    QStringList failed;
    // Each call appends, so a list holding the name once shows the failure was reported once and
    // not once per thread.
    FailureAction fileFailure(const QString& name, const QString&) override {
        failed << name;
        return action;
    }
};

// What an extraction leaves: every file with its bytes, time and whether it may be written.
QMap<QString, QString> stamped(const QString& folder) {
    QMap<QString, QString> result;
    const QDir base(folder);
    // Only files at the top level are listed, so a temporary file left beside the extracted ones
    // would raise the count.
    for (const QString& name : base.entryList(QDir::Files | QDir::Hidden)) {
        const QFileInfo info(base.filePath(name));
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        // The content hash, the modification second and writability are joined into one string, so
        // two extractions compare with a single map equality.
        result.insert(name, QString::number(qHash(file.readAll())) + u' ' +
                                QString::number(info.lastModified().toSecsSinceEpoch()) +
                                QString(info.isWritable() ? " rw" : " ro"));
    }
    return result;
}

} // namespace

class ParallelExtractTest : public ArchiveFixture {
protected:
    // Forty files, a few large enough to go to the worker threads.
    void makeArchive() {
        zip::WriteOptions options;
        options.password = password;
        zip::ArchiveWriter writer(path("many.qzv"), options);
        for (int i = 0; i < 40; ++i) {
            // Indexes 0, 9, 18, 27 and 36 get about 1.5 MB; the others get 1000 * i bytes, so f01
            // has 1000 and f20 has 20000.
            const int size = i % 9 == 0 ? 1500000 + i : 1000 * i;
            // Half hex text of random bytes and half 'a', so the data deflates; the same i gives
            // the same bytes on every rebuild.
            QByteArray data = randomBytes(size / 4, 100 + i).toHex() + QByteArray(size / 2, 'a');
            writer.addData(QStringLiteral("f%1.adt").arg(i, 2, 10, QChar(u'0')), data,
                           QDateTime(QDate(2020, 1, 1 + i % 28), QTime(10, i % 60, 0)));
        }
        writer.close();
    }

    // Flips a byte in the middle of the item's data.
    void damage(const QString& itemName) {
        qint64 at = 0;
        {
            // The archive lives only in this scope, so it is closed before the file is opened for
            // writing.
            zip::Archive archive(path("many.qzv"));
            // The fixed 30-byte local header and the name come before the data, so half the
            // compressed size past them lands mid-data; the names are ASCII, so their length in
            // characters equals their length in bytes.
            for (const zip::Item& item : archive.items())
                if (item.name == itemName)
                    at = qint64(item.offset) + 30 + itemName.size() +
                         qint64(item.compressedSize) / 2;
        }
        QFile file(path("many.qzv"));
        // An item that was never found leaves at at 0 and stops the test here.
        ASSERT_TRUE(at > 0 && file.open(QIODevice::ReadWrite));
        file.seek(at);
        char byte = 0;
        file.getChar(&byte);
        file.seek(at);
        // XOR with a nonzero value always changes the byte.
        file.putChar(static_cast<char>(byte ^ 0x5A));
    }

    QMap<QString, QString> extracted(int threads, const QString& folder,
                                     Failures* events = nullptr) {
        zip::Archive archive(path("many.qzv"), events);
        archive.setPassword(password);
        zip::ExtractOptions options;
        options.threads = threads;
        archive.extractAll(path(folder), options);
        skipped = archive.skippedItems();
        return stamped(path(folder));
    }

    QString password;
    QStringList skipped;
};

TEST_F(ParallelExtractTest, SeveralThreadsGiveTheFilesOfOne) {
    for (const QString& secret : {QString(), QStringLiteral("Secret27")}) {
        SCOPED_TRACE(secret.toStdString());
        password = secret;
        makeArchive();
        const QMap<QString, QString> one = extracted(1, "one" + secret);
        ASSERT_EQ(one.size(), 40);
        EXPECT_EQ(extracted(4, "four" + secret), one);
    }
}

// A large file is inflated into a file on a worker, a small one into memory: either way the
// failure names the item, what came before it is there and nothing after it.
TEST_F(ParallelExtractTest, ADamagedItemIsNamedWhateverTheThreads) {
    // f18 is one of the large files and f20 a small one, so both inflation paths are damaged in
    // turn.
    for (const int damaged : {18, 20}) {
        const QString name = QStringLiteral("f%1.adt").arg(damaged);
        SCOPED_TRACE(name.toStdString());
        makeArchive();
        damage(name);
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            const QString folder = QStringLiteral("%1-%2-").arg(damaged).arg(threads);
            Failures abort;
            try {
                extracted(threads, folder + "abort", &abort);
                ADD_FAILURE() << "no error";
            } catch (const zip::Error& e) {
                EXPECT_EQ(e.code(), zip::ErrorCode::CrcError);
                EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
            }
            EXPECT_EQ(abort.failed, QStringList{name});
            // Items f00 up to the damaged one number exactly damaged, e.g. 18 files for f18.
            EXPECT_EQ(stamped(path(folder + "abort")).size(), damaged)
                << "the items before it, nothing after, no temporary file";

            Failures ignore;
            ignore.action = zip::ArchiveEvents::FailureAction::Ignore;
            const QMap<QString, QString> rest = extracted(threads, folder + "ignore", &ignore);
            EXPECT_EQ(ignore.failed, QStringList{name});
            EXPECT_EQ(skipped, QStringList{name});
            EXPECT_EQ(rest.size(), 39);
            EXPECT_FALSE(rest.contains(name));
        }
    }
}
