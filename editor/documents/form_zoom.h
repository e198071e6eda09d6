#pragma once

#include <QDialog>
#include <optional>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;

// Zoom: one of the fixed percentages or a custom one.
class TformZoom : public QDialog {
    Q_OBJECT

public:
    explicit TformZoom(QWidget* parent = nullptr);

    // The zoom chosen, nothing with no choice or a custom 0 or less. A custom zoom is kept
    // within 10 and 500 percent. Throws sys::Error when the custom text is no number.
    std::optional<int> ChosenZoom() const;

    static constexpr int MinimumZoom = 10;
    static constexpr int MaximumZoom = 500;

    QGroupBox* RadioGroup1 = nullptr; // the zoom choices
    QButtonGroup* choices = nullptr;  // ids are the percentages, -2 for "Custom"
    QLineEdit* Edit1 = nullptr;       // the custom zoom in percent
    QPushButton* btnOK = nullptr;
    QPushButton* BitBtn2 = nullptr; // Cancel
};
