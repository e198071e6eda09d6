#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class TcpVEdit;
struct ProgramOptions;
namespace rich {
class PaletteBox;
}

// Program Options: the default author, font, size and colour of new documents, the autosave
// interval and the balloon hints.
class TformProgOpt : public QDialog {
    Q_OBJECT

public:
    // authorListPath: the author list the author box offers, grows and loses names from.
    TformProgOpt(const QString& authorListPath, QWidget* parent = nullptr);

    void SetOptions(const ProgramOptions& options);
    // The options as the dialog shows them (autosave minutes 0 to 30).
    void GetOptions(ProgramOptions& options) const;

    QComboBox* cbAuthor = nullptr;
    TcpVEdit* edAutoSave = nullptr;
    QCheckBox* cbBalloon = nullptr;
    QComboBox* wpCbFontName = nullptr;
    QComboBox* wpCbFontSize = nullptr;
    rich::PaletteBox* wpcbFontColor = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString authorListPath_;
};
