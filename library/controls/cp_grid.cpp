/*
 * Adds saved column layouts and a column editor to the platform data grid. A layout is stored in
 * the registry under a key built from the program name and the form, or from the table for table
 * forms. Each line is one string value numbered from 0, with its tabs stored as '~'. Loaded loads
 * the layout and creates the edit button when editing is allowed, and the destructor saves the
 * layout. SetLayoutContext switches the key and the section to a title and a table, and must come
 * before LoadLayout to take effect.
 */
#include "library/controls/cp_grid.h"

#include "library/controls/cp_col_edit.h"
#include "library/controls/default_grid_layout.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/system/error.h"
#include "platform/system/registry.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>

namespace {

const QString kLayoutBase = QStringLiteral("Software\\Clinova\\");

QPixmap editGlyph() {
    QPixmap pm(10, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 1, 9, 11);
    for (int y = 4; y < 12; y += 3)
        p.drawLine(0, y, 9, y);
    p.drawLine(4, 1, 4, 12);
    return pm;
}

} // namespace

TCPGrid::TCPGrid(QWidget* parent) : CpFocusPosting<wid::DataGrid>(parent) {}

TCPGrid::~TCPGrid() {
    try {
        SaveLayout();
    } catch (...) {
        // A layout that cannot be written is lost; closing the window goes on.
    }
}

// Program files in the first list share one layout name, and the two others share a second one.
// Any other program uses its own file name, so its layouts are kept apart.
QString TCPGrid::LayoutAppName() {
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    static const QStringList ledger = {
        "ZV.EXE",    "ZVD.EXE",     "ZVL.EXE",      "KRTO.EXE",   "KRTOCS.EXE", "KRTOCSD.EXE",
        "KRTOD.EXE", "KRTOM.EXE",   "KRTOS.EXE",    "QD.EXE",     "QDD.EXE",    "QDL.EXE",
        "QDXRT.EXE", "QDXRTCS.EXE", "QDXRTCSD.EXE", "QDXRTD.EXE", "QDXRTM.EXE", "QDXRTS.EXE"};
    if (ledger.contains(file, Qt::CaseInsensitive))
        return QStringLiteral("Ledgerly");
    if (file.compare(QLatin1String("KQ.EXE"), Qt::CaseInsensitive) == 0 ||
        file.compare(QLatin1String("KQP.EXE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Calendo");
    return file;
}

QString TCPGrid::LayoutKey() {
    // The application part ends in " 27\Grid Defaults\". A named grid stops there and takes its
    // section from the title instead.
    const QString appKey = kLayoutBase + LayoutAppName() + QStringLiteral(" 27\\Grid Defaults\\");
    if (named_)
        return appKey;
    const QString formName = window() ? window()->objectName() : QString();
    // Once set, tableKeyed_ stays set for later calls. Example: form "FormTable_x" with grid
    // "cpChildGrid" is keyed by the table's name.
    if (formName.left(9).toUpper() == QLatin1String("FORMTABLE") &&
        objectName().toUpper() == QLatin1String("CPCHILDGRID"))
        tableKeyed_ = true;
    if (tableKeyed_) {
        const auto* table = dynamic_cast<const db::Table*>(dataset());
        return kLayoutBase + QStringLiteral("Clinova Gantrel\\Grid Defaults\\") +
               (table ? table->tableName() : QString());
    }
    // Uses the form name up to the first '_': "Ledger_Main" gives "Ledger", so forms with the same
    // prefix share one key.
    const qsizetype cut = formName.indexOf(QLatin1Char('_'));
    return appKey + (cut < 0 ? formName : formName.left(cut));
}

// An unnamed grid uses its object name. A named grid joins title and table, except that any title
// containing "Future Appointment" maps to one fixed section.
QString TCPGrid::LayoutSection() const {
    if (!named_)
        return objectName();
    if (layoutTitle_.contains(QLatin1String("Future Appointment")))
        return QStringLiteral("Future Appointment List");
    return layoutTitle_ + layoutTable_;
}

// Converts characters only up to the first " ~" pair and leaves the rest as it is: from '~' to tab
// turns "A~B ~C" into "A", tab, "B ~C".
QString TCPGrid::ConvertLayoutText(const QString& text, QChar from, QChar to) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == QLatin1Char(' ') && i + 1 < out.size() &&
            out.at(i + 1) == QLatin1Char('~'))
            break;
        if (out.at(i) == from)
            out[i] = to;
    }
    return out;
}

// Only a one-character what is replaced; a longer or empty one returns the text unchanged.
QString TCPGrid::ReplaceCharacter(const QString& what, const QString& by, const QString& text) {
    QString out;
    for (QChar c : text)
        out += what.size() == 1 && c == what.at(0) ? by : QString(c);
    return out;
}

void TCPGrid::SetLayoutContext(const QString& title, const QString& table) {
    named_ = true;
    layoutTitle_ = title.startsWith(QLatin1String("Scheduled appointments"))
                       ? QStringLiteral("Scheduled appointments")
                       : title;
    layoutTable_ = table;
}

// A named grid without a table loads nothing. Tables containing KQTP, and ZVUTC, skip the default
// fallback and keep only what the registry gives.
void TCPGrid::LoadLayout() {
    if (named_ && layoutTable_.isEmpty())
        return;
    const bool defaults =
        !(layoutTable_.contains(QLatin1String("KQTP")) || layoutTable_ == QLatin1String("ZVUTC"));
    QString section;
    bool haveSection = false;
    if (allowGridEdit_) {
        const QString path = LayoutKey();
        sys::Registry reg;
        if (reg.keyExists(path)) {
            section = LayoutSection();
            haveSection = true;
            const QString key = path + QLatin1Char('\\') + section;
            QStringList lines;
            // Reads values 0, 1, 2 and so on until the first missing or empty one, so a gap ends
            // the layout there.
            for (int i = 0;; ++i) {
                const QString value = reg.readString(key, QString::number(i)).value_or(QString());
                if (value.isEmpty())
                    break;
                lines << ConvertLayoutText(value, QLatin1Char('~'), QLatin1Char('\t'));
            }
            // A key that exists but holds no lines gets the default layout. When no table is set,
            // the section name picks that default.
            if (lines.isEmpty())
                lines = DefaultGridLayout(
                    layoutTable_.isEmpty() && !section.isEmpty() ? section : layoutTable_);
            setSelected(lines);
            applySelected();
        }
    }
    // The defaults apply whenever nothing is selected yet, even when grid editing is off and the
    // registry was never read.
    if (defaults) {
        if (selected().isEmpty())
            setSelected(
                DefaultGridLayout(layoutTable_.isEmpty() && haveSection ? section : layoutTable_));
        applySelected();
    }
}

void TCPGrid::SaveLayout() {
    if (!allowGridEdit_)
        return;
    // A grid without a section name has no layout of its own: deleting "its" key would delete
    // every layout.
    if (LayoutSection().isEmpty())
        return;
    const QString path = LayoutKey();
    sys::Registry reg;
    try {
        reg.openKey(path, true);
    } catch (const sys::Error&) {
        return;
    }
    const QString key = path + QLatin1Char('\\') + LayoutSection();
    const QStringList lines = selected();
    // An empty layout deletes the section key, so the next load falls back to the defaults.
    if (lines.isEmpty()) {
        reg.deleteKey(key);
        return;
    }
    // The new lines go in first; only then do the values of the old layout go.
    QStringList names;
    for (int i = 0; i < lines.size(); ++i) {
        names << QString::number(i);
        reg.writeString(key, names.last(),
                        ConvertLayoutText(lines[i], QLatin1Char('\t'), QLatin1Char('~')));
    }
    // Values left over from a longer layout are removed: a 5-line layout saved over an 8-line one
    // drops values 5, 6 and 7.
    for (const QString& name : reg.valueNames(key))
        if (!names.contains(name, Qt::CaseInsensitive))
            reg.deleteValue(key, name);
}

// The button is created only once. Later calls only size the header and move the button, which is
// why the enable and disable methods can call this again. With editing off, an existing button is
// disabled and loses its hint.
void TCPGrid::Loaded() {
    if (allowGridEdit_) {
        LoadLayout();
        if (!editButton_) {
            editButton_ = new QToolButton(this);
            editButton_->setObjectName(QStringLiteral("btnEditGrid"));
            editButton_->setIcon(editGlyph());
            editButton_->setAutoRaise(true);
            editButton_->setFocusPolicy(Qt::NoFocus);
            connect(editButton_, &QToolButton::clicked, this, &TCPGrid::OpenColumnEditor);
            editButton_->setEnabled(true);
            // The height follows the title rows: 30 for two rows, 18 otherwise.
            editButton_->setFixedSize(12, titleLines_ == 2 ? 30 : 18);
            editHint_ = QStringLiteral("Click here to edit the grid");
            showEditHint_ = true;
            colHelpContext_ = 5002;
            editButton_->show();
        }
    } else if (editButton_) {
        editButton_->setEnabled(false);
        showEditHint_ = false;
        editHint_.clear();
    }
    if (editButton_) {
        // The vertical header takes the button's width, so the button fills the corner at the
        // frame's top-left.
        verticalHeader()->setFixedWidth(editButton_->width());
        placeEditButton();
    }
    updateEditButtonHint();
}

void TCPGrid::updateEditButtonHint() {
    if (editButton_)
        editButton_->setToolTip(showEditHint_ ? editHint_ : QString());
}

void TCPGrid::placeEditButton() {
    if (editButton_) {
        editButton_->move(frameWidth(), frameWidth());
        editButton_->raise();
    }
}

void TCPGrid::resizeEvent(QResizeEvent* event) {
    CpFocusPosting<wid::DataGrid>::resizeEvent(event);
    placeEditButton();
}

// Loaded runs afterwards, so when editing is allowed LoadLayout also runs again.
void TCPGrid::DisableEditButton() {
    if (editButton_) {
        editButton_->setEnabled(false);
        showEditHint_ = false;
    }
    Loaded();
}

void TCPGrid::EnableEditButton() {
    if (editButton_) {
        editButton_->setEnabled(true);
        showEditHint_ = true;
    }
    Loaded();
}

// The editor shows the current column specs and the dataset. On Accept its specs replace the
// selection and OnAfterColumnEditCall runs; any other result leaves the grid unchanged.
void TCPGrid::OpenColumnEditor() {
    if (!allowGridEdit_)
        return;
    TFormColumnEdit editor(this);
    editor.SetFixedRowCount(fixedCols_);
    editor.LoadSpecs(selected());
    editor.SetDataset(dataset());
    editor.SetEditorTable(named_ ? layoutTable_ : objectName());
    editor.FillGrid();
    editor.setHelpContext(colHelpContext_);
    if (editor.exec() != QDialog::Accepted)
        return;
    QApplication::processEvents();
    setSelected(editor.BuildSpecs());
    applySelected();
    if (OnAfterColumnEditCall)
        OnAfterColumnEditCall(*this);
}

// Underscores become spaces in titles, so "Chart_Number" shows as "Chart Number".
QString TCPGrid::columnTitle(const wid::GridColumn& column) const {
    return ReplaceCharacter(QStringLiteral("_"), QStringLiteral(" "),
                            wid::DataGrid::columnTitle(column));
}

void TCPGrid::keyReleaseEvent(QKeyEvent* event) {
    CpFocusPosting<wid::DataGrid>::keyReleaseEvent(event);
    // Opens the editor on Shift+F8 with no other modifier, checked on release after the base class
    // has handled the key.
    if (event->key() == Qt::Key_F8 && event->modifiers() == Qt::ShiftModifier && allowGridEdit_)
        OpenColumnEditor();
}

// Memo and blob text goes into a table cell 100 pixels wide; other text goes only into a qt block.
// The text is escaped first so that markup in a cell value shows as plain text.
QString TCPGrid::CellHint(const QString& text, bool blob) {
    // Rich text, so that the hint window wraps its words.
    const QString escaped = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (blob)
        return QStringLiteral("<table width=\"100\"><tr><td>") + escaped +
               QStringLiteral("</td></tr></table>");
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

bool TCPGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return CpFocusPosting<wid::DataGrid>::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text =
        index.isValid() ? model()->data(index, Qt::ToolTipRole).toString() : QString();
    // A blank tooltip hides any hint already shown and consumes the event, so the base class shows
    // none.
    if (text.trimmed().isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // The field name comes from the model's column list; value() gives a default column for an
    // index outside that list.
    const db::Field* field =
        dataset() ? dataset()->findField(datasetModel()->columns().value(index.column()).field)
                  : nullptr;
    const bool blob = field && (field->dataType() == db::FieldType::Memo ||
                                field->dataType() == db::FieldType::Blob);
    QToolTip::showText(help->globalPos(), CellHint(text, blob), viewport(), visualRect(index));
    return true;
}
