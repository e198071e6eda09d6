/*
 * Shows the login message box through ShowCpMessage and checks what it builds: which of three
 * pictures appears, how one or two buttons sit about the box's centre, how the label wraps and the
 * box widens up to a limit, and what it returns. showAndRead records the box's geometry while it
 * is up and then presses a button. When a common message handler is set, the handler answers
 * instead of a box.
 */
#include "editor/login/form_cp_message_dlg.h"
#include "platform/widgets/message_dlg.h"
#include "tests/support/dialog_answerer.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Holds what showAndRead saw of the box while it was shown.
struct Shown {
    QString title;
    QSize size;
    QRect ok, cancel, label;
    bool okVisible = false, cancelVisible = false;
    QString picture;
    int lines = 0; // as the label lays its text out
};

// Shows the box for real and reads it while it is up, then presses the named button.
bool showAndRead(const QString& message, const QString& ok, const QString& cancel, int picture,
                 const char* press, Shown& seen) {
    DialogAnswerer answerer;
    answerer.then([&](QDialog& box) {
        seen.title = box.windowTitle();
        seen.size = box.size();
        auto* okButton = box.findChild<QPushButton*>(QStringLiteral("btnOk"));
        auto* cancelButton = box.findChild<QPushButton*>(QStringLiteral("btnCancel"));
        seen.ok = okButton->geometry();
        seen.cancel = cancelButton->geometry();
        seen.okVisible = okButton->isVisible();
        seen.cancelVisible = cancelButton->isVisible();
        auto* label = box.findChild<QLabel*>(QStringLiteral("lblInstruct"));
        seen.label = label->geometry();
        // The label's height for its own width is divided by the line spacing and rounded down, so
        // one line of text gives 1.
        seen.lines = label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing();
        // The names of the visible pictures are appended, so a single visible picture yields just
        // its own name.
        for (const char* name : {"Image1", "Image2", "Image3"})
            if (box.findChild<QLabel*>(QLatin1String(name))->isVisible())
                seen.picture += QLatin1String(name);
        clickButton(box, press);
    });
    const bool result = ShowCpMessage(QStringLiteral("Caption"), message, ok, picture, true, false,
                                      0, 0, nullptr, cancel);
    EXPECT_TRUE(answerer.allUsed());
    return result;
}

TEST(CpMessageDlg, ButtonsPicturesAndAnswer) {
    Shown both;
    EXPECT_TRUE(showAndRead(QStringLiteral("Do you want to continue?"), QStringLiteral("Yes"),
                            QStringLiteral("No"), 2, "btnOk", both));
    EXPECT_EQ(both.title, "Caption");
    EXPECT_EQ(both.picture, "Image2");
    ASSERT_TRUE(both.okVisible && both.cancelVisible);
    const int centre = both.size.width() / 2;
    // QRect::right() is left + width - 1, so right() + 1 is the first pixel after OK. The two
    // buttons sit 4 pixels on either side of the centre.
    EXPECT_EQ(both.ok.right() + 1, centre - 4);
    EXPECT_EQ(both.cancel.left(), centre + 4);

    Shown okOnly;
    EXPECT_TRUE(showAndRead(QStringLiteral("Invalid password"), QStringLiteral("OK"), QString(), 3,
                            "btnOk", okOnly));
    EXPECT_EQ(okOnly.picture, "Image3");
    EXPECT_FALSE(okOnly.cancelVisible);
    EXPECT_EQ(okOnly.ok.center().x(), okOnly.size.width() / 2);
    // At least six pixels a character beside the picture, and the short text on one line.
    EXPECT_GE(okOnly.size.width(), 16 * 6 + 36 + 18);
    EXPECT_EQ(okOnly.lines, 1);

    Shown cancelOnly;
    // With only a cancel caption, pressing it makes ShowCpMessage return false.
    EXPECT_FALSE(showAndRead(QStringLiteral("Note"), QString(), QStringLiteral("Close"), 7,
                             "btnCancel", cancelOnly));
    EXPECT_EQ(cancelOnly.picture, "Image1");
    EXPECT_FALSE(cancelOnly.okVisible);
    // A short text keeps the box at its smallest width.
    EXPECT_EQ(cancelOnly.size.width(), 148);
}

TEST(CpMessageDlg, LongTextWrapsAndTheBoxGrowsToItsLimit) {
    Shown shortText, longText, veryLong;
    showAndRead(QStringLiteral("Short."), QStringLiteral("OK"), QString(), 1, "btnOk", shortText);
    // Each run of nine w is replaced by itself plus a space, giving words the label can wrap. 200
    // characters become 22 nine-letter words and one two-letter word.
    showAndRead(QString(200, QLatin1Char('w')).replace(QRegularExpression("(w{9})"), "\\1 "),
                QStringLiteral("OK"), QString(), 1, "btnOk", longText);
    showAndRead(QString(3000, QLatin1Char('x')).replace(QRegularExpression("(x{9})"), "\\1 "),
                QStringLiteral("OK"), QString(), 1, "btnOk", veryLong);
    EXPECT_EQ(longText.size.width(), 313);
    EXPECT_EQ(longText.label.width(), 259);
    EXPECT_GT(longText.label.height(), shortText.label.height());
    EXPECT_GT(longText.size.height(), shortText.size.height());
    EXPECT_EQ(veryLong.label.height(), 120);
    // The buttons sit below the label.
    EXPECT_GT(veryLong.ok.top(), veryLong.label.bottom());
}

// With a handler set, the handler gets the text as a confirmation, with Yes and No buttons taken
// from the two captions. Its No reply makes the call return false.
TEST(CpMessageDlg, TestsAnswerItThroughTheCommonHandler) {
    QList<wid::MessageRecord> seen;
    wid::setMessageHandler([&](const wid::MessageRecord& record) {
        seen << record;
        return QMessageBox::No;
    });
    EXPECT_FALSE(ShowCpMessage(QStringLiteral("Exit Confirmation"), QStringLiteral("Go?"),
                               QStringLiteral("Yes"), 2, true, false, 0, 0, nullptr,
                               QStringLiteral("No")));
    // An empty handler is set again so that later tests show the real box.
    wid::setMessageHandler({});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].text, "Go?");
    EXPECT_EQ(seen[0].type, wid::MsgType::Confirmation);
    EXPECT_EQ(seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
}

} // namespace
