/*
 * Shows a small modal message box with one of three stock pictures, a word-wrapped text and up to
 * two captioned buttons, and reports whether it closed with OK. When a common message handler is
 * installed, ShowCpMessage gives it the message and returns its answer without building a window.
 * Otherwise it builds a TformCpMessageDlg, sizes the label to the text, derives the window size
 * and button row from the label height, then places and runs the box. The constructor gives the
 * widgets their sizes but not their final positions, so ShowCpMessage must place them before the
 * box is shown.
 */
#include "editor/login/form_cp_message_dlg.h"

#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

constexpr int PictureLeft = 8;
constexpr int PictureSize = 24;
constexpr int LabelLeft = 36;
constexpr int LabelTop = 12;
constexpr int LabelMaxWidth = 259;
constexpr int LabelMaxHeight = 120;
constexpr int TextSlack = 2; // the label lays its text out in fractions of a pixel
// The box's width is labelWidth + LabelLeft + 18, clamped to these bounds, so the widest label
// fills the box exactly: 259 + 36 + 18 = 313.
constexpr int MinWidth = 148;
constexpr int MaxWidth = 313;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
// The box's height counts its caption bar; the client area is that much smaller.
constexpr int CaptionBar = 30;

// All three pictures sit at the same spot, left of the label and level with its top, and start
// hidden. The constructor shows the information picture, and ShowCpMessage swaps it for another,
// so at most one is visible.
QLabel* picture(QWidget* parent, const char* name, QStyle::StandardPixmap kind) {
    auto* image = new QLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setGeometry(PictureLeft, LabelTop, PictureSize, PictureSize);
    image->setPixmap(parent->style()->standardIcon(kind).pixmap(PictureSize, PictureSize));
    image->hide();
    return image;
}

wid::MsgType typeOf(int picture) {
    switch (picture) {
    case 2:
        return wid::MsgType::Confirmation;
    case 3:
        return wid::MsgType::Error;
    default:
        return wid::MsgType::Information;
    }
}

// Tests answer this box through the common handler, as they answer every other box.
bool answerThroughHandler(const wid::MessageHandler& handler, const QString& message, int picture,
                          const QString& okCaption, const QString& cancelCaption) {
    // A Yes caption turns the pair into Yes/No and any other caption into OK/Cancel. An empty
    // caption adds no button, so two empty captions hand the handler no buttons at all.
    const bool yesNo = okCaption == QLatin1String("Yes");
    QMessageBox::StandardButtons buttons;
    if (!okCaption.isEmpty())
        buttons |= yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    if (!cancelCaption.isEmpty())
        buttons |= yesNo ? QMessageBox::No : QMessageBox::Cancel;
    const QMessageBox::StandardButton answer =
        handler(wid::MessageRecord{typeOf(picture), message, buttons});
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint leaves a title bar without a close button, so the
// box is answered through its own buttons or through Escape, which rejects it.
TformCpMessageDlg::TformCpMessageDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("formCpMessageDlg"));
    Image1 = picture(this, "Image1", QStyle::SP_MessageBoxInformation);
    Image2 = picture(this, "Image2", QStyle::SP_MessageBoxQuestion);
    Image3 = picture(this, "Image3", QStyle::SP_MessageBoxCritical);
    Image1->show();
    lblInstruct = new QLabel(this);
    lblInstruct->setObjectName(QStringLiteral("lblInstruct"));
    lblInstruct->setWordWrap(true);
    lblInstruct->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInstruct->move(LabelLeft, LabelTop);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->resize(ButtonWidth, ButtonHeight);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->resize(ButtonWidth, ButtonHeight);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ShowCpMessage(const QString& caption, const QString& message, const QString& okCaption,
                   int picture, bool onTop, bool placeAbove, int left, int top, QWidget* owner,
                   const QString& cancelCaption) {
    if (const wid::MessageHandler& handler = wid::currentMessageHandler())
        return answerThroughHandler(handler, message, picture, okCaption, cancelCaption);

    TformCpMessageDlg box(owner);
    box.setWindowTitle(caption);
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    // Six pixels a character, but never narrower than the text's longest line in the label's
    // font, so that a short message stays on one line; longer ones wrap within the label's
    // largest size.
    int textWidth = 0;
    for (const QString& line : message.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, box.lblInstruct->fontMetrics().horizontalAdvance(line));
    const int labelWidth =
        qBound(1, std::max(6 * int(message.size()), textWidth + TextSlack), LabelMaxWidth);
    box.lblInstruct->setText(message);
    const int labelHeight = qMin(box.lblInstruct->heightForWidth(labelWidth) > 0
                                     ? box.lblInstruct->heightForWidth(labelWidth)
                                     : box.lblInstruct->sizeHint().height(),
                                 LabelMaxHeight);
    box.lblInstruct->resize(labelWidth, labelHeight);
    const int width = qBound(MinWidth, labelWidth + LabelLeft + 18, MaxWidth);
    // Labels up to 37 pixels high keep the buttons at 68. Example: a 60-pixel label puts them at
    // 60 + 12 + 24 = 96, making the box 160 high, 130 of it client area.
    const int buttonRow = labelHeight > 37 ? labelHeight + LabelTop + 24 : 68;
    const int height = buttonRow + 64;
    box.setFixedSize(width, height - CaptionBar);

    box.btnOk->setText(okCaption);
    box.btnCancel->setText(cancelCaption);
    if (picture == 2 || picture == 3) {
        box.Image1->hide();
        (picture == 2 ? box.Image2 : box.Image3)->show();
    }
    // A single button is centred; two buttons sit 8 pixels apart around the middle. Example: width
    // 313 gives centre 156, OK at 77 and Cancel at 160.
    const int centre = width / 2;
    box.btnOk->setVisible(!okCaption.isEmpty());
    box.btnCancel->setVisible(!cancelCaption.isEmpty());
    if (okCaption.isEmpty())
        box.btnCancel->move(centre - ButtonWidth / 2, buttonRow);
    else if (cancelCaption.isEmpty())
        box.btnOk->move(centre - ButtonWidth / 2, buttonRow);
    else {
        box.btnOk->move(centre - 4 - ButtonWidth, buttonRow);
        box.btnCancel->move(centre + 4, buttonRow);
    }
    if (okCaption.isEmpty())
        box.btnCancel->setDefault(true);

    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int x = left == 0 ? area.x() + (area.width() - width) / 2 : left;
    const int y = top == 0     ? area.y() + (area.height() - height) / 2
                  : placeAbove ? top - height
                               : top;
    box.move(x, y);

    // Whatever busy cursor is up, the box is answered with the ordinary pointer.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = box.exec();
    QApplication::restoreOverrideCursor();
    return result == QDialog::Accepted;
}
