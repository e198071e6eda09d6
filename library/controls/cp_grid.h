#pragma once

#include "library/controls/cp_focus.h"
#include "platform/widgets/data_grid.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

// The library's data grid: the user chooses, orders, sizes and titles its columns in the
// column editor (the 12-pixel button in the top-left corner, or Shift+F8); the choice is kept
// per user in the registry, with a built-in default layout per practice table.
class TCPGrid : public CpFocusPosting<wid::DataGrid> {
    Q_OBJECT

public:
    explicit TCPGrid(QWidget* parent = nullptr);
    ~TCPGrid() override; // saves the layout; never throws

    bool AllowGridEdit() const { return allowGridEdit_; }
    void SetAllowGridEdit(bool on) { allowGridEdit_ = on; }
    int ColHelpContext() const { return colHelpContext_; }
    void SetColHelpContext(int context) { colHelpContext_ = context; }
    QString ShortCuts() const { return shortCuts_; }
    void SetShortCuts(const QString& text) { shortCuts_ = text; }
    int TitleLines() const { return titleLines_; }
    void SetTitleLines(int lines) { titleLines_ = lines; }
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count) { fixedCols_ = count; }
    std::function<void(TCPGrid&)> OnAfterColumnEditCall;

    // After the settings are made: loads the layout and makes the edit button (when the
    // user may edit the layout), or switches the button off.
    void Loaded();
    void LoadLayout();
    void SaveLayout();
    void SetLayoutContext(const QString& title, const QString& table);
    void OpenColumnEditor();
    void DisableEditButton();
    void EnableEditButton();
    QString LayoutKey();
    QString LayoutSection() const;
    QString LayoutTable() const { return layoutTable_; }
    bool NamedLayout() const { return named_; }

    static QString LayoutAppName();
    static QString ConvertLayoutText(const QString& text, QChar from, QChar to);
    static QString ReplaceCharacter(const QString& what, const QString& by, const QString& text);

    QToolButton* editButton() const { return editButton_; }
    // A cell's hint: its words wrapped, a memo's or picture's within 100 pixels.
    static QString CellHint(const QString& text, bool blob);

protected:
    QString columnTitle(const wid::GridColumn& column) const override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void placeEditButton();
    void updateEditButtonHint();

    bool allowGridEdit_ = false;
    int colHelpContext_ = 0;
    QString shortCuts_;
    int titleLines_ = 1;
    int fixedCols_ = 0;
    bool tableKeyed_ = false;
    bool named_ = false;
    QString layoutTitle_;
    QString layoutTable_;
    QPointer<QToolButton> editButton_;
    QString editHint_;
    bool showEditHint_ = false;
};
