#pragma once

#include <QBoxLayout>
#include <QPushButton>

// A button with its component name, added to the layout.
inline QPushButton* makeButton(QWidget* parent, QBoxLayout* layout, const char* name,
                               const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}
