#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

namespace rich {

class Document;

// Shows the pages of a document one at a time as they print: the current page, at a zoom that
// fits the whole page, fits the page width, or is a percentage of the real size.
class PreviewView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { FullPage, PageWidth, Percent };

    explicit PreviewView(QWidget* parent = nullptr);

    // The document must outlive the view or be replaced first; null shows nothing.
    void setDocument(const Document* document);
    const Document* document() const { return doc_; }

    int pageCount() const;
    int currentPage() const { return page_; }
    // Clamped to the pages there are.
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return mode_; }
    void setZoomMode(ZoomMode mode);
    // Switches to ZoomMode::Percent.
    void setZoomPercent(int percent);
    // The zoom in effect, also in the fitting modes.
    double zoomPercent() const;

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double scale() const;
    void updateScrollBars();

    const Document* doc_ = nullptr;
    int page_ = 0;
    ZoomMode mode_ = ZoomMode::FullPage;
    int percent_ = 100;
};

} // namespace rich
