#pragma once

#include "platform/db/dataset.h"
#include "platform/db/field.h"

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

// The field's text in the dataset's current row, trimmed; empty where the dataset has no such
// field.
inline QString fieldText(db::Dataset& dataset, const char* field) {
    db::Field* f = dataset.findField(QString::fromLatin1(field));
    return f ? f->asString().trimmed() : QString();
}
