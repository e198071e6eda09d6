/*
 * Checks how pictures are decoded, loaded from files, kept through RTF and laid out. Small helpers
 * build JPEG, BMP and PCX bytes in memory; the tests feed them to the decoders, to pictureFromFile
 * and to Document, and each later step depends on bytes from an earlier one.
 */
#include "platform/richtext/image_decoders.h"
#include "platform/richtext/picture.h"
#include "platform/richtext/rich_error.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Encodes the image into a byte array in memory, so no file is involved.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One flat colour, so lossy JPEG still gives a red near 200 at any pixel, within the tolerance of
// 8 checked below.
QImage sample() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

// A PCX file: 8 bits with a palette, or 24 bits in three planes, run-length coded.
QByteArray pcx(int width, int height, int planes) {
    // The 128-byte PCX header uses the format's fields: maker 0x0A, version 5, run-length coding
    // 1, 8 bits per plane. The largest x and y come at 8 and 10, the plane count at 65, and the
    // bytes per line at 66.
    QByteArray file(128, '\0');
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    file[8] = char(width - 1);
    file[10] = char(height - 1);
    file[65] = char(planes);
    file[66] = char(width);
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p) {
            // The top two bits mark a run and the low six bits hold its length, so width must stay
            // below 64.
            file.append(char(0xC0 | width)); // one run per line and plane
            // With three planes the values are red, green and blue. With one plane, 200 is an
            // index into the palette.
            file.append(char(p == 0 ? 200 : p == 1 ? 30 : 40));
        }
    if (planes == 1) {
        // A 0x0C byte then 768 palette bytes follow the pixels; entry 200 is set to (10, 20, 30).
        file.append(char(0x0C));
        QByteArray palette(768, '\0');
        palette[200 * 3] = char(10);
        palette[200 * 3 + 1] = char(20);
        palette[200 * 3 + 2] = char(30);
        file.append(palette);
    }
    return file;
}

} // namespace

TEST(PictureTest, JpegThroughLibjpegSurvivesBrokenFiles) {
    const QByteArray jpeg = encoded(sample(), "JPEG");
    const QImage good = rich::decodeJpeg(jpeg);
    ASSERT_FALSE(good.isNull());
    EXPECT_EQ(good.size(), QSize(40, 30));
    EXPECT_NEAR(qRed(good.pixel(20, 15)), 200, 8);

    // The first third of the file, the same file with every seventh byte from offset 20 XORed, and
    // one whose frame header claims a height of 0xEA60 = 60000.
    QByteArray cut = jpeg.left(jpeg.size() / 3);
    QByteArray garbled = jpeg;
    for (int i = 20; i < garbled.size(); i += 7)
        garbled[i] = char(garbled[i] ^ 0x5A);
    QByteArray huge = jpeg;
    // In the SOF0 segment, offset 5 after the marker is the high byte of the height.
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0xEA); // height 60000-ish
    huge[sof + 6] = char(0x60);
    for (const QByteArray& bad : {cut, garbled, huge, QByteArray("\xFF\xD8\xFF"), QByteArray()}) {
        rich::decodeJpeg(bad); // returns, whatever it makes of it
        rich::Picture p;
        p.kind = rich::Picture::Kind::Jpeg;
        p.data = bad;
        p.goalWidth = 300;
        p.goalHeight = 150;
        // Even bytes that cannot be decoded must give a non-null image for a picture with a goal
        // size.
        EXPECT_FALSE(rich::pictureImage(p).isNull());
    }
    // The cut and garbled files may decode partly; only the huge one must be refused outright.
    EXPECT_TRUE(rich::decodeJpeg(huge).isNull());
}

// A progressive file holds every coefficient of the picture until its last scan: a header
// claiming the largest size would take well over a gigabyte before any pixel is seen.
TEST(PictureTest, ProgressiveJpegClaimingTheLargestSizeIsRefused) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(sample()));
    ASSERT_FALSE(rich::decodeJpeg(jpeg).isNull());
    const qsizetype sof = jpeg.indexOf("\xFF\xC2");
    ASSERT_GT(sof, 0);
    for (const int at : {5, 7}) { // height, width: 12000
        jpeg[sof + at] = char(0x2E);
        jpeg[sof + at + 1] = char(0xE0);
    }
    EXPECT_TRUE(rich::decodeJpeg(jpeg).isNull());
}

TEST(PictureTest, PcxDecoderReadsPaletteAndPlanesAndRefusesNonsense) {
    const QImage paletted = rich::decodePcx(pcx(4, 3, 1));
    ASSERT_FALSE(paletted.isNull());
    EXPECT_EQ(paletted.size(), QSize(4, 3));
    EXPECT_EQ(paletted.pixel(3, 2), qRgb(10, 20, 30));
    const QImage rgb = rich::decodePcx(pcx(5, 2, 3));
    ASSERT_FALSE(rgb.isNull());
    EXPECT_EQ(rgb.pixel(4, 1), qRgb(200, 30, 40));
    // Setting the largest x to 0xFFFF claims a width of 65536 against 4 bytes per line.
    QByteArray wide = pcx(4, 3, 1);
    wide[8] = char(0xFF);
    wide[9] = char(0xFF);
    // 140 bytes cut into the palette, which starts at byte 134 (128 + 3 lines × 2 bytes).
    for (const QByteArray& bad : {pcx(4, 3, 1).left(140), wide, QByteArray(200, '\x0A')})
        EXPECT_TRUE(rich::decodePcx(bad).isNull());
}

TEST(PictureTest, FilesBecomePicturesThatKeepTheirBytes) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray jpeg = encoded(sample(), "JPEG");
    const rich::Picture fromJpeg = rich::pictureFromFile(write("a.jpg", jpeg));
    EXPECT_EQ(fromJpeg.kind, rich::Picture::Kind::Jpeg);
    EXPECT_EQ(fromJpeg.data, jpeg);
    const rich::Picture fromBmp = rich::pictureFromFile(write("b.bmp", encoded(sample(), "BMP")));
    // A BMP is kept with the PNG kind, yet it still shows at its 40×30 size.
    EXPECT_EQ(fromBmp.kind, rich::Picture::Kind::Png);
    EXPECT_EQ(rich::pictureImage(fromBmp).size(), QSize(40, 30));
    const rich::Picture fromPcx = rich::pictureFromFile(write("c.pcx", pcx(4, 3, 1)));
    EXPECT_EQ(rich::pictureImage(fromPcx).pixel(0, 0), qRgb(10, 20, 30));
    // Bytes that are no picture throw, whatever the file's extension.
    EXPECT_THROW(rich::pictureFromFile(write("d.jpg", "not a picture")), rich::Error);
    EXPECT_THROW(rich::pictureFromFile(dir.filePath("missing.png")), rich::Error);

    // A JPEG goes through RTF and back unchanged.
    rich::Document doc;
    QTextCursor c(doc.textDocument());
    doc.insertPicture(c, fromJpeg);
    rich::Document back;
    rich::RtfReader::read(rich::RtfWriter::write(doc), back);
    // The picture is the first fragment of the first block.
    const QTextFragment f = back.textDocument()->begin().begin().fragment();
    ASSERT_TRUE(f.charFormat().isImageFormat());
    const rich::Picture* p = back.picture(f.charFormat().toImageFormat().name());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, rich::Picture::Kind::Jpeg);
    EXPECT_EQ(p->data, jpeg);

    // The same picture twice keeps two names but is decoded once.
    doc.insertPicture(c, fromJpeg);
    doc.insertPicture(c, fromBmp);
    QList<QImage> shown;
    for (auto it = doc.textDocument()->begin().begin(); !it.atEnd(); ++it)
        shown << doc.textDocument()
                     ->resource(QTextDocument::ImageResource,
                                QUrl(it.fragment().charFormat().toImageFormat().name()))
                     .value<QImage>();
    ASSERT_EQ(shown.size(), 3);
    // Equal cache keys mean both names resolve to one shared QImage.
    EXPECT_EQ(shown[0].cacheKey(), shown[1].cacheKey());
    EXPECT_NE(shown[0].cacheKey(), shown[2].cacheKey());
}

TEST(PictureTest, PicturesLayOutAndSaveAtTheirSizeToTheTwip) {
    const QByteArray hex = richtest::samplePng().data.toHex();
    // The goals are in twips (1/20 point). A scale of 50 gives 1235 × 0.5 = 617.5, written as 618;
    // 777 × 1.5 = 1165.5 gives 1166.
    const struct {
        const char* read;
        const char* written;
        int width;
    } cases[] = {
        {"\\picwgoal1235\\pichgoal777", "\\picwgoal1235\\pichgoal777", 1235},
        {"\\picwgoal1235\\pichgoal777\\picscalex50\\picscaley150", "\\picwgoal618\\pichgoal1166",
         618},
        {"\\picwgoal31680\\pichgoal31679", "\\picwgoal31680\\pichgoal31679", 31680},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        rich::Document doc;
        rich::RtfReader::read("{\\rtf1\\ansi\\pard{\\pict\\pngblip\\picw24\\pich16" +
                                  QByteArray(c.read) + " " + hex + "}x\\par}",
                              doc);
        // The writer puts a line break after the goal words, so the check matches them followed by
        // "\r\n".
        const QByteArray written = rich::RtfWriter::write(doc);
        EXPECT_TRUE(written.contains(QByteArray(c.written) + "\r\n")) << written.toStdString();
        // Asking for the size forces a full layout before line positions are read.
        doc.textDocument()->documentLayout()->documentSize();
        // Qt keeps layout positions in 64ths.
        EXPECT_NEAR(doc.textDocument()->begin().layout()->lineAt(0).cursorToX(1), c.width / 20.0,
                    1 / 64.0);
        rich::Document again;
        rich::RtfReader::read(written, again);
        // Reading back what was written and writing it again must give the same bytes.
        EXPECT_EQ(rich::RtfWriter::write(again), written);
    }
}
