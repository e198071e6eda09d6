// LibreOffice judges what Save writes: the text of a typed, saved document comes back the same.
#include "tests/editor/documents/document_window_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

using SavedDocument = DocumentWindowFixture;

TEST_F(SavedDocument, OpensInLibreOfficeWithTheSameText) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    TformChild* child = newDocument("Dear Mr Smith,");
    QTest::keyClick(child->wpLetter, Qt::Key_Return);
    QTest::keyClicks(child->wpLetter, "your results are fine.");
    QTest::keyClick(child->wpLetter, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(child->wpLetter, " Bold");
    DialogAnswerer dialogs;
    dialogs.then(saveAs("Smith", "Letter"));
    dialogs.then(information("Results", "Labs"));
    ASSERT_TRUE(child->FileSaveAsItemClick());
    const QString saved = dataFolder(category::Letter) + "/Smith.skd";
    QFile::copy(saved, root.filePath("Smith.rtf"));

    QProcess convert;
    convert.start(soffice, {"-env:UserInstallation=" +
                                QUrl::fromLocalFile(root.filePath("profile")).toString(),
                            "--headless", "--norestore", "--convert-to", "txt:Text (encoded):UTF8",
                            "--outdir", root.filePath("out"), root.filePath("Smith.rtf")});
    ASSERT_TRUE(convert.waitForFinished(240000));
    QFile text(root.filePath("out/Smith.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QString converted = QString::fromUtf8(text.readAll());
    converted.remove(QChar(0xFEFF));
    EXPECT_EQ(converted.trimmed().replace("\r\n", "\n"),
              "Dear Mr Smith,\nyour results are fine. Bold");
}

} // namespace
