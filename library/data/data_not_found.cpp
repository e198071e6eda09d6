/*
 * Builds the data-not-found dialog in code: a message label, four buttons and a read-only details
 * box that starts hidden. Retry, Change Data and Cancel each end the dialog with their Result
 * value, which exec returns. Details only toggles the box and switches the window height between
 * ClosedHeight and OpenHeight.
 */
#include "library/data/data_not_found.h"

#include "library/controls/cp_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFormDataNotFound::TFormDataNotFound(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormDataNotFound"));
    setWindowTitle(QStringLiteral("Data files not found"));
    lblMain = new QLabel(this);
    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setWordWrap(true);
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new TcpButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // No button becomes the default when it gets focus, so none of them is pressed by Enter
        // without the user choosing it.
        b->setAutoDefault(false);
        return b;
    };
    btnRetry = button("btnRetry", QStringLiteral("&Retry"));
    btnChange = button("btnChange", QStringLiteral("Change &Data"));
    btnCancel = button("btnCancel", QStringLiteral("&Cancel"));
    btnDetails = button("btnDetails", QStringLiteral("&Details >>"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    for (TcpButton* b : {btnRetry, btnChange, btnCancel, btnDetails})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMain);
    layout->addLayout(buttons);
    layout->addWidget(Memo);
    // Leaves the window size to resize, so the two fixed heights hold.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(420, ClosedHeight);

    connect(btnRetry, &QPushButton::clicked, this, [this] { done(Retry); });
    connect(btnChange, &QPushButton::clicked, this, [this] { done(ChangeData); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(Cancel); });
    connect(btnDetails, &QPushButton::clicked, this, &TFormDataNotFound::btnDetailsClick);
    Memo->hide();
    resize(460, ClosedHeight);
}

void TFormDataNotFound::btnDetailsClick() {
    // The state is read from the height alone. A window the user resized to some other height
    // therefore counts as closed, and the next click opens the details.
    const bool open = !DetailsShown();
    Memo->setVisible(open);
    resize(width(), open ? OpenHeight : ClosedHeight);
    btnDetails->setText(open ? QStringLiteral("&Details <<") : QStringLiteral("&Details >>"));
}
