/*
 * ClickLabel emits clicked only when the left button is released inside its own rectangle.
 * MainStatusBar holds one caption label and emits doubleClicked before the default handling.
 */
#include "editor/main/main_status_bar.h"

#include <QMouseEvent>

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent), caption_(new QLabel(this)) {
    caption_->setObjectName(QStringLiteral("labCaption"));
    caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Stretch factor 1 gives the caption the width left by other widgets.
    addWidget(caption_, 1);
}

QString MainStatusBar::caption() const {
    return caption_->text();
}

void MainStatusBar::setCaption(const QString& text) {
    caption_->setText(text);
}

void MainStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QStatusBar::mouseDoubleClickEvent(event);
}
