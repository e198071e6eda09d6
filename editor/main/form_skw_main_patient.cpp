// The document argument of the command line and of a second start: a document path, or a
// patient's note ("-N") or narrative ("-V") by chart number, made when it does not exist yet.
#include "editor/documents/document_categories.h"
#include "editor/documents/form_child.h"
#include "editor/login/login_session.h"
#include "editor/main/form_skw_main.h"
#include "library/data/cp_table.h"
#include "library/data/skw_main_data.h"
#include "platform/richtext/editor.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The width of the patients' "Chart Number" field.
constexpr int ChartNumberLength = 8;

} // namespace

// A chart number has at most ChartNumberLength characters, each an ASCII letter or digit. An empty
// string passes. For example, "AB12" passes, while "A-12", "Ä1" and "123456789" fail.
bool TformSKWMain::IsValidChartNumber(const QString& chart) {
    if (chart.size() > ChartNumberLength)
        return false;
    for (const QChar c : chart)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

// An argument that does not start with -N or -V is a document path and opens only if that file
// exists. Otherwise nothing happens, without a message. -N and -V open the patient's note or
// narrative file in its category folder, or create it when it is missing.
void TformSKWMain::OpenDocumentArgument(const QString& argument) {
    if (argument.isEmpty())
        return;
    // Every non-empty argument is recorded, including ones that are rejected later.
    ReceivedDocumentArguments << argument;
    const bool note = argument.startsWith(QStringLiteral("-N"));
    if (!note && !argument.startsWith(QStringLiteral("-V"))) {
        const QString path = sys::resolvePath(sys::fromOutsidePath(argument));
        if (QFileInfo(path).isFile())
            OpenDocumentFile(path);
        return;
    }
    // "-N1234" gives "1234". A bare "-N" gives an empty chart, which IsValidChartNumber accepts.
    const QString chart = argument.mid(2);
    // The chart number becomes a file name: only what a chart number holds may pass.
    if (!IsValidChartNumber(chart)) {
        wid::messageDlg(QStringLiteral("\"%1\" is not a chart number.").arg(chart),
                        wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    const QString kind = note ? category::Note : category::Narrative;
    const QString name = chart + QStringLiteral(".skd");
    try {
        CreateCategoryFolders(DataPath);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
        return;
    }
    // For example, "-V1234" resolves to 1234.skd in the narrative category's folder.
    const QString path = sys::resolvePath(QDir(CategoryFolder(DataPath, kind)).filePath(name));
    if (QFileInfo(path).isFile()) {
        // OpenDocumentFile leaves the caret at the start, so the user stamp goes at the top of the
        // existing document.
        TformChild* child = OpenDocumentFile(path, kind);
        if (!child)
            return;
        child->FileName = name;
        InsertUserStamp(child);
        return;
    }
    // Only creating a missing document needs permission 251; opening an existing one does not.
    if (!CheckPermission(251, true))
        return;
    TformChild* child = NewDocument();
    if (!child)
        return;
    child->Category = kind;
    // With an empty chart, the new document gets the category and the stamp but no patient line,
    // title or file name.
    if (!chart.isEmpty()) {
        InsertPatientHeaderLine(child, chart);
        child->Title = child->PatientName + QStringLiteral(" - ") + child->PatientChartNumber;
        child->setWindowTitle(child->Title);
        child->Subject =
            (note ? QStringLiteral("Notes For ") : QStringLiteral("Narrative For ")) + chart;
        child->FileName = name;
    }
    InsertUserStamp(child);
}

// Writes the patient line at the start of the document. The line holds the chart number, a tab,
// the name as "Last, First M", a tab and the first phone number. It is just the chart number when
// no record is found. If the patient table is not in the data folder, nothing is inserted. After
// an error, the table is closed, the error is shown and the line is still inserted.
void TformSKWMain::InsertPatientHeaderLine(TformChild* child, const QString& chart) {
    TformSkwMainData* data = formSkwMainData();
    if (!data || !data->FolderHasTable(DataPath, QStringLiteral("zvpat.adt")))
        return;
    QString line = chart;
    try {
        // The table object is created once and kept. Its connection and index are set again on
        // each call.
        if (!tblPatient) {
            tblPatient = std::make_unique<TcpTable>();
            tblPatient->setName(QStringLiteral("tblPatient"));
            tblPatient->setTableName(QStringLiteral("zvpat.Adt"));
        }
        tblPatient->setConnection(&data->AdsConnection);
        tblPatient->setIndexName(QStringLiteral("PRIMARY"));
        tblPatient->Open();
        if (tblPatient->findKey({chart})) {
            auto field = [this](const char* name) {
                return tblPatient->fieldByName(QString::fromLatin1(name)).value().toString();
            };
            const QString fullName =
                QStringLiteral("%1, %2 %3")
                    .arg(field("Last Name"), field("First Name"), field("Middle Initial"));
            child->PatientChartNumber = chart;
            child->PatientName = fullName;
            line = chart + u'\t' + fullName + u'\t' + field("Phone 1");
        }
        tblPatient->close();
    } catch (const std::exception& error) {
        tblPatient->close();
        wid::showError(sys::messageOf(error), this);
    }
    // insertText leaves the caret after the line, so the stamp that follows goes right after it on
    // the same line.
    QTextCursor start = child->wpLetter->textCursor();
    start.movePosition(QTextCursor::Start);
    child->wpLetter->setTextCursor(start);
    child->wpLetter->insertText(line);
}

// Builds the user code and a space (omitted when the code is empty), the short date, the time as
// "hh:mm AP", and a colon. For example, code "JD" at 2:05 in the afternoon gives "JD <date> 02:05
// PM:".
QString TformSKWMain::UserStamp() const {
    const QDateTime now = sys::now();
    QString stamp = UserCode.isEmpty() ? QString() : UserCode + u' ';
    return stamp + sys::shortDateText(now.date()) + u' ' +
           now.time().toString(QStringLiteral("hh:mm AP")) + u':';
}

void TformSKWMain::InsertUserStamp(TformChild* child) {
    child->wpLetter->insertText(UserStamp());
}
