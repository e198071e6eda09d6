#pragma once

#include "editor/documents/form_child.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class TcpButton;

// The fill-in window of an inserted template: walks the document's fill-in marks with Find
// Next and Replace until none is left. Modeless and on top; at most one exists, and it goes
// when it is closed or when its document window goes.
class TformReplace : public QDialog {
    Q_OBJECT

public:
    TformReplace();
    ~TformReplace() override;

    // The one open window, or none.
    static TformReplace* Instance();

    void SetSearchText(const QString& text) { searchText_ = text; }
    QString SearchText() const { return searchText_; }
    void SetChild(TformChild* child);
    TformChild* Child() const { return child_; }

    QLineEdit* edReplace = nullptr;
    TcpButton* btnFindNext = nullptr;
    TcpButton* btnReplace = nullptr;
    TcpButton* btnClose = nullptr;

    void btnFindNextClick();
    void btnReplaceClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AllFilledIn();

    QString searchText_;
    QPointer<TformChild> child_;
};
