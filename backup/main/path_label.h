#pragma once

#include <QLabel>

// A label naming a folder or file: a path wider than the label is cut in the middle, so both
// its start and its last folder stay in sight; the whole path is the tooltip.
class PathLabel : public QLabel {
    Q_OBJECT

public:
    explicit PathLabel(QWidget* parent = nullptr);

    QString Path() const { return path_; }
    void SetPath(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString path_;
};
