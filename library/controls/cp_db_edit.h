#pragma once

#include "library/controls/cp_focus.h"
#include "library/controls/cp_vedit.h"

#include <QLineEdit>

namespace db {
class Dataset;
}

// The data-aware edit of the library: shows a field of a dataset and writes the typed text back
// into it while the dataset is being edited; with vtPhone it keeps the live telephone format.
class tcpdbedit : public CpFocusPosting<QLineEdit> {
    Q_OBJECT

public:
    explicit tcpdbedit(QWidget* parent = nullptr);

    TValidateType ValidationType() const { return validationType_; }
    // Only vtNone and vtPhone mean anything here; vtPhone also limits the text to 13
    // characters (switching back keeps that limit).
    void SetValidationType(TValidateType type);
    QString ShortCuts;

    // The field shown; an empty name unbinds.
    void SetDataField(db::Dataset* dataset, const QString& field);
    // Shows the field's current value.
    void LoadFromField();
    // Writes the text into the field when the dataset is being edited or inserted.
    void StoreToField();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    TValidateType validationType_ = TValidateType::vtNone;
    db::Dataset* dataset_ = nullptr;
    QString field_;
};
