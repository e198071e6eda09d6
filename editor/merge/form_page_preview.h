#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace rich {
class Document;
class PreviewView;
} // namespace rich

// The page preview: the pages of a document with page navigation, zoom and a print button.
class TFormPPrev : public QDialog {
    Q_OBJECT

public:
    explicit TFormPPrev(QWidget* parent = nullptr);

    // The document shows in the preview; it must outlive the window.
    void SetMemo(const rich::Document* document);
    int PageCount = 1;
    int CurrentPage = 0; // 0-based
    bool Closed = false;
    // Print of the page preview: the main window's Print command.
    std::function<void()> OnPrint;

    void UpdateNavigation();
    // Shows page number (1-based), kept within 1 and the page count.
    void GotoPage(int number);

    // --- components
    QToolButton* sbFirst = nullptr;
    QToolButton* sbPrev = nullptr;
    QToolButton* sbNext = nullptr;
    QToolButton* sbLast = nullptr;
    QToolButton* sbPrint = nullptr;      // print the merged output
    QToolButton* SpeedButton1 = nullptr; // full page zoom
    QLineEdit* edGotoPage = nullptr;     // the page shown
    QLabel* Pages = nullptr;             // the page count
    QPushButton* BitBtn1 = nullptr;      // Close
    QComboBox* cbZoom = nullptr;
    rich::PreviewView* wpPrev = nullptr;

protected:
    virtual void sbPrintClick();
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edGotoPageChange();
    // A navigation button: the edit shows the page, the pages take the focus.
    void showFromButton(int number);
    void cbZoomChange();
};

// The merge preview: printing goes through the print dialog without an audit row, proposing
// the pages from the current one to the last.
class TFormSkwzPrev : public TFormPPrev {
    Q_OBJECT

public:
    explicit TFormSkwzPrev(QWidget* parent = nullptr) : TFormPPrev(parent) {}
    // Prints pages of the merged output (proposed first page, page count).
    std::function<void(int fromPage, int pageCount)> OnPrintMerged;

protected:
    void sbPrintClick() override;
};
