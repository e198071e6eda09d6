// The main window's print, preview, printer setup and Letter Wizard commands.

#include "editor/documents/form_child.h"
#include "editor/login/login_session.h"
#include "editor/main/form_skw_main.h"
#include "editor/merge/form_page_preview.h"
#include "editor/merge/form_prep.h"
#include "editor/merge/merge_errors.h"
#include "editor/merge/merge_run.h"
#include "editor/merge/print_audit.h"
#include "library/data/skw_main_data.h"
#include "platform/richtext/document.h"
#include "platform/richtext/editor.h"
#include "platform/richtext/part_printer.h"
#include "platform/richtext/preview_view.h"
#include "platform/system/error.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <climits>

namespace {

// The printer lives for the session (its page setup stays), but every print starts on the
// default printer with all pages: a range or output file chosen for one print is not silently
// used by the next.
void resetForPrint(QPrinter& printer) {
    printer.setPrinterName(QPrinterInfo::defaultPrinterName());
    printer.setOutputFileName(QString());
    printer.setPrintRange(QPrinter::AllPages);
    // From and to of 0 clear any page range left by the previous print.
    printer.setFromTo(0, 0);
}

// Shows the system print dialog, with the page range preselected when request.fromPage is
// positive. It maps the chosen range back into the request and takes at least one copy. On cancel
// it returns false, leaving the request as it was.
bool showPrintDialog(QPrinter& printer, TformSKWMain::PrintRequest& request, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    // Printing to a PDF file stays open to merged output too: a computer without a printer
    // can still hand a batch of letters on.
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile;
    if (request.selectionAllowed)
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    dialog.setMinMax(request.minPage, request.maxPage);
    if (request.fromPage > 0) {
        dialog.setFromTo(request.fromPage, request.toPage);
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Any range other than selection or pages, including all pages, becomes AllPages.
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection:
        request.range = TformSKWMain::PrintRequest::Selection;
        break;
    case QAbstractPrintDialog::PageRange:
        request.range = TformSKWMain::PrintRequest::PageNums;
        request.fromPage = dialog.fromPage();
        request.toPage = dialog.toPage();
        break;
    default:
        request.range = TformSKWMain::PrintRequest::AllPages;
        break;
    }
    request.copies = std::max(printer.copyCount(), 1);
    return true;
}

} // namespace

// Resets the printer, lays the document out to count its pages, and presets a page range when
// fromPage is positive. For example, fromPage 7 with 5 pages gives pages 5 to 5. When
// RunPrintDialog is set, it replaces the system dialog.
bool TformSKWMain::AskPrint(PrintRequest& request, const rich::Document& document,
                            rich::PartPrinter& parts, int fromPage) {
    QPrinter& printer = Printer();
    resetForPrint(printer);
    // The count comes from the layout the print then draws.
    request.maxPage = merge_run::PrintLayout(document, printer, parts);
    if (fromPage > 0) {
        request.range = PrintRequest::PageNums;
        request.fromPage = std::clamp(fromPage, 1, request.maxPage);
        request.toPage = request.maxPage;
    }
    return RunPrintDialog ? RunPrintDialog(printer, request)
                          : showPrintDialog(printer, request, this);
}

QPrinter& TformSKWMain::Printer() {
    // Created once, at high resolution, and kept for the session, so page setup changes carry over
    // from one print to the next.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

// Asks for the print, writes the print audit when data is available, then prints the chosen range.
// When no data connection is available, the audit stays NotAsked and printing goes ahead. An audit
// that reports Failed still prints, with a warning afterwards.
void TformSKWMain::FilePrintItemClick(TformChild* child) {
    if (!child)
        return;
    const rich::Document& document = child->wpLetter->document();
    PrintRequest request;
    rich::PartPrinter parts(document);
    if (!AskPrint(request, document, parts))
        return;
    QPrinter& printer = Printer();
    const QString range = request.range == PrintRequest::AllPages ? QStringLiteral("all pages")
                          : request.range == PrintRequest::Selection
                              ? QStringLiteral("selection only")
                              : QStringLiteral("numbered pages");
    print_audit::Result audit = print_audit::Result::NotAsked;
    try {
        TformSkwMainData* data = formSkwMainData();
        if (DataAvailable && data)
            audit = print_audit::WritePrintAudit(&data->AdsConnection, data->GetUserCode(),
                                                 child->PatientChartNumber,
                                                 print_audit::Details(range));
    } catch (const std::exception& error) {
        // The options cannot be read: nothing is printed.
        wid::showError(sys::messageOf(error), this);
        return;
    }
    try {
        wid::BusyCursor busy;
        // A selection is copied into its own document and printed whole, without the part printer,
        // which was laid out for the full document.
        if (request.range == PrintRequest::Selection) {
            const std::unique_ptr<rich::Document> part =
                document.extract(child->wpLetter->textCursor());
            merge_run::PrintPages(*part, printer, 1, INT_MAX, request.copies);
        } else if (request.range == PrintRequest::PageNums) {
            merge_run::PrintPages(document, printer, request.fromPage, request.toPage,
                                  request.copies, &parts);
        } else {
            merge_run::PrintPages(document, printer, 1, INT_MAX, request.copies, &parts);
        }
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
    if (audit == print_audit::Result::Failed)
        wid::messageDlg(QStringLiteral("The document was printed, but the print audit could not "
                                       "be written."),
                        wid::MsgType::Warning, QMessageBox::Ok, this);
}

// Prints merged output, with the selection option turned off. Only all pages and a page range are
// acted on. processEvents lets the screen repaint after the dialog closes, before the long print
// starts.
void TformSKWMain::PrintMerged(const rich::Document& output, int fromPage) {
    PrintRequest request;
    request.selectionAllowed = false;
    rich::PartPrinter parts(output);
    if (!AskPrint(request, output, parts, fromPage))
        return;
    QPrinter& printer = Printer();
    try {
        wid::BusyCursor busy;
        QApplication::processEvents();
        if (request.range == PrintRequest::AllPages)
            merge_run::PrintPages(output, printer, 1, INT_MAX, request.copies, &parts);
        else if (request.range == PrintRequest::PageNums)
            merge_run::PrintPages(output, printer, request.fromPage, request.toPage, request.copies,
                                  &parts);
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
}

void TformSKWMain::AddMergeErrors(const QList<MergeFailure>& failures,
                                  const std::function<TformChild*()>& newDocument) {
    // Without a newDocument function, failures that need a document get one from NewDocument.
    MergeErrors errors([this] { return ActiveChild(); },
                       newDocument ? newDocument : [this] { return NewDocument(); },
                       &EmptyFieldsHeading);
    errors.AddMergeErrors(failures);
}

void TformSKWMain::sbtnPrintClick() {
    FilePrintItemClick(ActiveChild());
}

// The preview is scoped, so it is destroyed before the caret is restored. Its print button prints
// the active document through sbtnPrintClick.
void TformSKWMain::sbtnPreviewClick() {
    TformChild* child = ActiveChild();
    if (!child)
        return;
    const QTextCursor caret = child->wpLetter->textCursor();
    {
        TFormPPrev preview(this);
        preview.SetMemo(&child->wpLetter->document());
        preview.setWindowTitle(child->windowTitle());
        preview.wpPrev->setZoomPercent(100);
        preview.OnPrint = [this] { sbtnPrintClick(); };
        preview.exec();
    }
    child->wpLetter->setTextCursor(caret);
}

// Edits the session printer's page setup, and only when a document window is active.
void TformSKWMain::PrinterSetup1Click() {
    if (!ActiveChild())
        return;
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

// Needs a data connection and permission 252. The wizard's callbacks are set before FormShow. If
// FormShow throws, the error is shown and the wizard still opens.
void TformSKWMain::sbtnWizardClick() {
    TformSkwMainData* data = formSkwMainData();
    if (!DataAvailable || !data)
        return;
    if (!CheckPermission(252, true))
        return;
    TFormPrep wizard(&data->AdsConnection, this);
    wizard.DataPath = DataPath;
    wizard.setWindowTitle(QStringLiteral("Letter Wizard - ") + PracticeName);
    wizard.EmptyFieldsHeading = &EmptyFieldsHeading;
    wizard.CheckPermission = [](int item, bool ask) { return CheckPermission(item, ask); };
    wizard.PrintMerged = [this](const rich::Document& output, int fromPage) {
        PrintMerged(output, fromPage);
    };
    wizard.Data.AddMergeErrors = [this](const QList<MergeFailure>& failures) {
        AddMergeErrors(failures);
    };
    wizard.ConnectPracticeDictionary = [this] { ConnectPracticeDictionary(); };
    try {
        wizard.FormShow();
    } catch (const std::exception& error) {
        wid::showError(sys::messageOf(error), this);
    }
    wizard.exec();
}
