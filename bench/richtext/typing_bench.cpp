// Typing in a long document with lists: --paragraphs paragraphs (3,000), --items of them list
// items (500, in lists of 50: every other list numbered as Qt numbers it, the others as a list
// read from RTF, on two levels). Each case types --chars characters (200) one at a time at
// the middle of the document, as the editor does, and prints the time per character; the
// best of three fresh documents.
//
//   typing_bench [--paragraphs N] [--items N] [--chars N] [--case N (from 1; all)]
#include "bench/child_run.h"
#include "platform/richtext/document.h"
#include "platform/richtext/text_properties.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextList>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int itemsPerList = 50;

QTextBlockFormat itemFormat() {
    QTextBlockFormat f;
    f.setLeftMargin(36);
    rich::setFirstLineIndent(f, -18);
    rich::setTabStops(f, {});
    return f;
}

QTextListFormat listFormat(int list, int level) {
    QTextListFormat f;
    f.setStyle(QTextListFormat::ListDecimal);
    f.setIndent(0);
    if (list % 2) {
        f.setProperty(rich::prop::ListGroup, list);
        f.setProperty(rich::prop::ListLevel, level);
        f.setProperty(rich::prop::ListLevelText,
                      level ? QStringLiteral("%1.%2)").arg(QChar(0), QChar(1))
                            : QStringLiteral("%1.").arg(QChar(0)));
    }
    return f;
}

// The paragraphs, with the lists spread evenly among them.
void fill(rich::Document& doc, int paragraphs, int items) {
    QTextCursor c(doc.textDocument());
    const int lists = std::max(1, items / itemsPerList);
    const int gap = std::max(0, (paragraphs - items) / lists);
    int list = 0, made = 0;
    QTextList* level[2] = {nullptr, nullptr};
    c.beginEditBlock();
    for (int p = 0; p < paragraphs; ++p) {
        if (p)
            c.insertBlock(QTextBlockFormat());
        const int at = p % (gap + itemsPerList);
        if (made < items && at >= gap) {
            const int depth = list % 2 && at % 3 == 2;
            c.setBlockFormat(itemFormat());
            if (!level[depth])
                level[depth] = c.createList(listFormat(list, depth));
            else
                level[depth]->add(c.block());
            ++made;
            if (at == gap + itemsPerList - 1) {
                ++list;
                level[0] = level[1] = nullptr;
            }
        }
        c.insertText(QStringLiteral("Paragraph %1 of the document, with some words in it.").arg(p));
    }
    c.endEditBlock();
    doc.textDocument()->clearUndoRedoStacks();
}

// The end of the paragraph in the middle of the document that the test picks.
int middle(const rich::Document& doc, const std::function<bool(const QTextBlock&)>& pick) {
    const QTextDocument& text = *doc.textDocument();
    for (QTextBlock b = text.findBlockByNumber(text.blockCount() / 2); b.isValid(); b = b.next())
        if (pick(b))
            return b.position() + b.length() - 1;
    return -1;
}

struct Case {
    const char* name;
    std::function<bool(const QTextBlock&)> pick;
    bool enter;
    // The page count asked after each character, as the status bar does; with the second half
    // of the paragraphs a section whose pages have margins of their own (pages cut from one
    // column).
    bool pages = false;
    bool sections = false;
};

void giveOwnMargins(rich::Document& doc) {
    QTextDocument& text = *doc.textDocument();
    QTextCursor c(&text);
    c.setPosition(text.findBlockByNumber(text.blockCount() / 2).position());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextBlockFormat f;
    f.setProperty(rich::prop::PageMargins, QPointF(36, 216));
    c.mergeBlockFormat(f);
    doc.setPageSetup(doc.pageSetup());
    text.clearUndoRedoStacks();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::Options options(argc, argv);
    const int paragraphs = options.number("--paragraphs", 3000);
    const int items = options.number("--items", 500);
    const int chars = options.number("--chars", 200);
    const int only = options.number("--case", 0);
    int qtArgc = 1;
    char name[] = "typing_bench";
    char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const auto numbered = [](const QTextBlock& b) {
        return b.textList() && !b.textList()->format().hasProperty(rich::prop::ListGroup) &&
               b.textList()->itemNumber(b) == itemsPerList / 2;
    };
    const auto fromRtf = [](const QTextBlock& b) {
        return b.textList() && b.textList()->format().hasProperty(rich::prop::ListGroup) &&
               b.textList()->itemNumber(b) == itemsPerList / 4;
    };
    const Case cases[] = {
        {"plain paragraph", [](const QTextBlock& b) { return !b.textList(); }, false},
        {"numbered item", numbered, false},
        {"item of an RTF list", fromRtf, false},
        {"Enter in a numbered list", numbered, true},
        {"Enter in an RTF list", fromRtf, true},
        {"paragraph, pages counted", [](const QTextBlock& b) { return !b.textList(); }, false,
         true},
        {"the same, section pages", [](const QTextBlock& b) { return !b.textList(); }, false, true,
         true},
    };
    std::printf("%d paragraphs, %d list items, %d characters each\n", paragraphs, items, chars);
    std::printf("%-28s %12s\n", "", "ms per char");
    const auto skipped = [&](const Case& test) { return only && &test - cases != only - 1; };
    for (const Case& test : cases) {
        if (skipped(test))
            continue;
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            rich::Document doc;
            fill(doc, paragraphs, items);
            if (test.sections)
                giveOwnMargins(doc);
            doc.pageCount(); // the editor shows it at once: the layout is made
            QTextCursor c(doc.textDocument());
            c.setPosition(middle(doc, test.pick));
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < chars; ++i)
                if (test.enter)
                    c.insertBlock();
                else if (c.insertText(QStringLiteral("x")); test.pages)
                    doc.pageCount();
            best = std::min(best, timer.nsecsElapsed() / 1e6 / chars);
        }
        std::printf("%-28s %12.3f\n", test.name, best);
        std::fflush(stdout);
    }
    // The label pass alone, once the document is laid out: over the whole document (as after
    // each edit before) and after typing in the paragraph.
    std::printf("\n%-28s %12s %12s\n", "label pass alone", "whole (ms)", "edit (ms)");
    rich::Document doc;
    fill(doc, paragraphs, items);
    QTextDocument& text = *doc.textDocument();
    for (const Case& test : cases) {
        if (test.enter || skipped(test))
            continue;
        const int at = middle(doc, test.pick);
        rich::ListLabelLayout labels;
        labels.update(text, 0, text.characterCount());
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < chars; ++i)
            rich::layOutListLabels(text);
        const double whole = timer.nsecsElapsed() / 1e6 / chars;
        timer.restart();
        for (int i = 0; i < chars; ++i)
            labels.update(text, at, at + 1);
        std::printf("%-28s %12.3f %12.3f\n", test.name, whole, timer.nsecsElapsed() / 1e6 / chars);
    }
    return 0;
}
