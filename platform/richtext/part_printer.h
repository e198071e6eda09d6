#pragma once

#include <memory>
#include <optional>

class QPrinter;

namespace rich {

class Document;

// Prints a long document to a PDF file on several threads. The document is cut before some of
// its hard page breaks into parts; each thread copies one part, lays it out, draws its pages to
// a PDF of its own, and the PDFs are joined. A part after the first starts with an empty
// paragraph that stands for the text before the cut (its paragraph spacing included), so the
// part's pages come out as the same pages of the whole document. The parts are laid out once:
// the page count a print dialog shows comes from the layout the print draws.
class PartPrinter {
public:
    // A part is at least this many characters long: shorter documents print the usual way.
    static constexpr int defaultPartLength = 60000;

    // Finds the places to cut; nothing is copied or laid out yet. There are at most maxParts
    // parts (0: one for each processor, at most 8). The document must outlive the printer.
    explicit PartPrinter(const Document& document, int partLength = defaultPartLength,
                         int maxParts = 0);
    ~PartPrinter();
    PartPrinter(const PartPrinter&) = delete;
    PartPrinter& operator=(const PartPrinter&) = delete;

    // Whether the printer writes a plain PDF file, which is what the parts are drawn to.
    static bool printsTo(const QPrinter& printer);
    // Whether the document has places to cut at; if not, it prints the usual way.
    bool canCut() const;
    // The pages of the whole document: the parts are copied and laid out on their threads the
    // first time. 0 when no thread could be had.
    int pageCount();

    // Prints pages from..to (1-based, inclusive; clamped) copies times to the printer's PDF
    // file, with the printer's page layout and resolution, and returns the number of pages
    // printed. Returns nothing, having printed nothing, when the printer does not write a plain
    // PDF file or the document has no place to cut at: then the caller prints it page by page.
    // The parts are drawn once: a second print returns nothing.
    std::optional<int> print(QPrinter& printer, int fromPage, int toPage, int copies = 1);
    static std::optional<int> print(const Document& document, QPrinter& printer, int fromPage,
                                    int toPage, int copies = 1, int partLength = defaultPartLength,
                                    int maxParts = 0);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace rich
