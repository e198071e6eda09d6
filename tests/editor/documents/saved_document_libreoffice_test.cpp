// LibreOffice judges what Save writes: the text of a typed, saved document comes back the same.
#include "editor/documents/legacy_converter.h"
#include "tests/editor/documents/document_window_fixture.h"
#include "tests/editor/documents/legacy_file_builder.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Runs a headless LibreOffice on RTF written under the fixture's root and compares the plain text
// it produces.
class SavedDocument : public DocumentWindowFixture {
protected:
    // The RTF file's text as LibreOffice reads it, lines joined by "\n"; empty on failure.
    QString libreOfficeText(const QString& soffice, const QString& rtf) {
        QProcess convert;
        // A profile under root keeps this run apart from any other LibreOffice profile;
        // --convert-to writes "<base name>.txt" into out.
        convert.start(soffice, {"-env:UserInstallation=" +
                                    QUrl::fromLocalFile(root.filePath("profile")).toString(),
                                "--headless", "--norestore", "--convert-to",
                                "txt:Text (encoded):UTF8", "--outdir", root.filePath("out"), rtf});
        // On a timeout or a missing output file the result is empty, so the comparison in the test
        // fails rather than hangs.
        if (!convert.waitForFinished(240000))
            return QString();
        QFile text(root.filePath("out/" + QFileInfo(rtf).completeBaseName() + ".txt"));
        if (!text.open(QIODevice::ReadOnly))
            return QString();
        QString converted = QString::fromUtf8(text.readAll());
        // A byte order mark at the start of the UTF-8 text is dropped, trimmed() removes the final
        // line end, and CRLF becomes "\n".
        converted.remove(QChar(0xFEFF));
        return converted.trimmed().replace("\r\n", "\n");
    }
};

TEST_F(SavedDocument, OpensInLibreOfficeWithTheSameText) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    // Two typed lines; Ctrl+B before " Bold" changes only its format, so the text still reads
    // "fine. Bold".
    TformChild* child = newDocument("Dear Mr Smith,");
    QTest::keyClick(child->wpLetter, Qt::Key_Return);
    QTest::keyClicks(child->wpLetter, "your results are fine.");
    QTest::keyClick(child->wpLetter, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(child->wpLetter, " Bold");
    DialogAnswerer dialogs;
    // Answers for the two dialogs Save As opens, queued in the order they appear.
    dialogs.then(saveAs("Smith", "Letter"));
    dialogs.then(information("Results", "Labs"));
    ASSERT_TRUE(child->FileSaveAsItemClick());
    const QString saved = dataFolder(category::Letter) + "/Smith.skd";
    // The saved .skd is copied under an .rtf name, so the converted text is found as Smith.txt.
    QFile::copy(saved, root.filePath("Smith.rtf"));

    EXPECT_EQ(libreOfficeText(soffice, root.filePath("Smith.rtf")),
              "Dear Mr Smith,\nyour results are fine. Bold");
}

// Converted legacy documents, with attributes, tabs and escaped characters, read back as text.
TEST_F(SavedDocument, ConvertedLegacyDocumentOpensInLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    // The second line is soft: its trailing space plus the soft line's space give "ok  end". The
    // escaped braces and backslash come back as plain characters and the subscript 2 as a plain
    // digit.
    QList<LegacyLine> lines{
        {legacyText("Dear ") + legacyText("Mr", 1) + legacyText(" {Smith}"), true},
        {legacyText("H") + legacyText("2", 5) + legacyText("O \\ ok "), false},
        {legacyText("end"), true}};
    // Title, author and ruler also hold characters that need escaping, so the header must stay
    // well formed for LibreOffice to reach the body.
    const QByteArray rtf = ConvertLegacyBytes(legacyBlock(lines, true, "T{i}tle", "1/2/85", "A\\B",
                                                          legacyRuler(5, 60, {15, 25})))
                               .Rtf;
    QFile file(root.filePath("legacy.rtf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rtf);
    file.close();

    EXPECT_EQ(libreOfficeText(soffice, root.filePath("legacy.rtf")),
              "Dear Mr {Smith}\nH2O \\ ok  end");
}

} // namespace
