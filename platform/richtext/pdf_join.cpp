/*
 * Merges several PDF files into one. Each file is taken apart through its cross-reference table,
 * every object gets a new number, and the objects are written back with their references
 * rewritten. parse finds each object's byte range and the catalog, information and page tree
 * objects. joinPdfs numbers objects across all files, gives image objects whose bytes match once
 * references are blanked a single shared number, and copies each numbered object once. The old
 * page trees give way to one new tree, object 3, listing every file's pages in order, followed by
 * a fresh cross-reference table and trailer.
 */
#include "platform/richtext/pdf_join.h"

#include "platform/richtext/rich_error.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <functional>

namespace rich {

namespace {

[[noreturn]] void malformed() {
    throw Error(QStringLiteral("The pages printed apart could not be put together into one file."));
}

// The PDF white-space characters; the null byte counts as one.
bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A boundary before a number in appendRenumbered: white space or a PDF delimiter character.
bool isDelimiter(char c) {
    return isSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where text first occurs in data[from, to), or -1.
qsizetype find(const QByteArray& data, qsizetype from, qsizetype to, QByteArrayView text) {
    // An empty, reversed or out-of-range span gives -1, so a failed find passed on as the next
    // from also gives -1, which parse relies on for /Kids, [ and ].
    if (from < 0 || to > data.size() || from >= to)
        return -1;
    const qsizetype at = QByteArrayView(data).sliced(from, to - from).indexOf(text);
    return at < 0 ? -1 : from + at;
}

bool startsAt(const QByteArray& data, qsizetype pos, QByteArrayView text) {
    return pos >= 0 && pos <= data.size() && QByteArrayView(data).sliced(pos).startsWith(text);
}

// Reads an unsigned number at pos (after blanks), moving pos past it.
qint64 readNumber(const QByteArray& data, qsizetype& pos) {
    while (pos < data.size() && isSpace(data[pos]))
        ++pos;
    const qsizetype start = pos;
    while (pos < data.size() && isDigit(data[pos]))
        ++pos;
    // An empty run of digits is malformed, and so is a run of more than 12 digits, which keeps the
    // value well inside qint64.
    if (pos == start || pos - start > 12)
        malformed();
    return QByteArrayView(data).sliced(start, pos - start).toLongLong();
}

// The object number of the reference "n 0 R" that follows key in text[from, to).
int referenceAfter(const QByteArray& data, qsizetype from, qsizetype to, const char* key) {
    const qsizetype at = find(data, from, to, key);
    if (at < 0)
        malformed();
    qsizetype pos = at + qsizetype(std::strlen(key));
    const qint64 number = readNumber(data, pos);
    // Only generation-0 references are taken: the number must be followed directly by " 0 R".
    if (!startsAt(data, pos, " 0 R"))
        malformed();
    return int(number);
}

// One file taken apart: where each object lies and which objects make its page tree.
struct Part {
    const QByteArray* data = nullptr;
    qsizetype headerEnd = 0;
    // Objects in file order: number and the bytes [begin, end) from "n 0 obj" to the next.
    struct Object {
        int number;
        qsizetype begin;
        qsizetype end;
    };
    QList<Object> objects;
    QHash<int, qsizetype> index;
    int info = 0;
    int root = 0;
    int pages = 0;
    QList<int> kids;

    const Object& object(int number) const {
        const auto it = index.constFind(number);
        if (it == index.constEnd())
            malformed();
        return objects[*it];
    }
};

Part parse(const QByteArray& data) {
    Part part;
    part.data = &data;
    // The last startxref is the one the file ends with; the number after it is the byte offset of
    // the cross-reference table, which must lie before it.
    const qsizetype startxref = data.lastIndexOf("startxref");
    if (startxref < 0)
        malformed();
    qsizetype pos = startxref + 9;
    const qsizetype xref = readNumber(data, pos);
    if (xref <= 0 || xref >= startxref || !startsAt(data, xref, "xref"))
        malformed();
    pos = xref + 4;
    const qint64 first = readNumber(data, pos);
    const qint64 count = readNumber(data, pos);
    // Only one subsection starting at object 0 is read; each table entry takes at least 20 bytes,
    // so a count above size/20 cannot fit in the file.
    if (first != 0 || count <= 0 || count > data.size() / 20)
        malformed();
    for (qint64 n = 0; n < count; ++n) {
        const qint64 offset = readNumber(data, pos);
        readNumber(data, pos); // generation
        while (pos < data.size() && isSpace(data[pos]))
            ++pos;
        if (pos >= data.size())
            malformed();
        // Entries marked n are objects in use and take the entry's index as their number; other
        // entries are skipped with their offset unchecked.
        const char type = data[pos++];
        if (type == 'n') {
            if (offset <= 0 || offset >= xref)
                malformed();
            part.objects.append({int(n), offset, 0});
        }
    }
    // Sorting by offset lets each object run to the next one's start, so its range takes in its
    // endobj and anything between; the last one runs up to the table.
    std::sort(part.objects.begin(), part.objects.end(),
              [](const Part::Object& a, const Part::Object& b) { return a.begin < b.begin; });
    for (qsizetype i = 0; i < part.objects.size(); ++i) {
        Part::Object& o = part.objects[i];
        o.end = i + 1 < part.objects.size() ? part.objects[i + 1].begin : xref;
        // The offset must land on the object's own header, e.g. "12 0 obj" for entry 12.
        if (!startsAt(data, o.begin, QByteArray::number(o.number) + " 0 obj"))
            malformed();
        part.index.insert(o.number, i);
    }
    if (part.objects.isEmpty())
        malformed();
    // Everything before the first object is the file header, copied unchanged into the joined file
    // from the first part only.
    part.headerEnd = part.objects.first().begin;
    // Searched from the table on, so these keys come from the trailer rather than from any object.
    part.root = referenceAfter(data, xref, data.size(), "/Root");
    part.info = referenceAfter(data, xref, data.size(), "/Info");
    const Part::Object& catalog = part.object(part.root);
    part.pages = referenceAfter(data, catalog.begin, catalog.end, "/Pages");
    const Part::Object& tree = part.object(part.pages);
    // A -1 from any of these finds makes the next find return -1 too, so one test covers all
    // three.
    const qsizetype kids = find(data, tree.begin, tree.end, "/Kids");
    const qsizetype open = find(data, kids, tree.end, "[");
    const qsizetype close = find(data, open, tree.end, "]");
    if (kids < 0 || open < 0 || close < 0)
        malformed();
    pos = open + 1;
    while (true) {
        while (pos < close && isSpace(data[pos]))
            ++pos;
        if (pos >= close)
            break;
        part.kids.append(int(readNumber(data, pos)));
        if (!startsAt(data, pos, " 0 R"))
            malformed();
        pos += 4;
    }
    // Only a flat tree is handled: a kid that is itself a page tree node would hold pages the kids
    // list does not count.
    for (const int kid : part.kids) {
        const Part::Object& page = part.object(kid);
        if (find(data, page.begin, page.end, "/Type /Pages") >= 0)
            malformed(); // a nested page tree
    }
    return part;
}

// Where the object's stream starts (its data, after "stream"), or end when it has none.
qsizetype streamStart(const QByteArray& data, qsizetype begin, qsizetype end) {
    // Only this exact separator is recognised; an object without it counts as having no stream,
    // and its whole range is renumbered.
    const qsizetype at = find(data, begin, end, ">>\nstream\n");
    return at < 0 ? end : at + 10;
}

// Appends text[from, to) with each reference "n 0 R" renumbered by map.
void appendRenumbered(QByteArray& out, const QByteArray& data, qsizetype from, qsizetype to,
                      const std::function<int(int)>& map) {
    const char* c = data.constData();
    qsizetype i = from;
    qsizetype copied = from;
    while (i < to) {
        // A digit starts a number only at the range's start or after a delimiter, so digits inside
        // names such as /F12 or after a decimal point are passed over.
        if (!isDigit(c[i]) || (i > from && !isDelimiter(c[i - 1]))) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < to && isDigit(c[j]))
            ++j;
        // A run is a reference only when " 0 R" follows and then a delimiter or the end, e.g. "7 0
        // R]" but not "7 0 RG"; nine digits at most keeps toInt in range.
        if (j + 4 <= to && std::memcmp(c + j, " 0 R", 4) == 0 &&
            (j + 4 == to || isDelimiter(c[j + 4])) && j - i <= 9) {
            out.append(c + copied, i - copied);
            // A number the map does not know is written as 0.
            out.append(QByteArray::number(map(QByteArrayView(c + i, j - i).toInt())));
            copied = i = j;
        } else {
            i = j;
        }
    }
    out.append(c + copied, to - copied);
}

} // namespace

QByteArray joinPdfs(const QList<QByteArray>& files) {
    if (files.isEmpty())
        malformed();
    QList<Part> parts;
    for (const QByteArray& file : files)
        parts.append(parse(file));

    // New numbers: 1 the information, 2 the catalog, 3 the page tree, then the rest in order.
    QList<QHash<int, int>> numbers(parts.size());
    // A number stored here is reused, so a matching image in a later file maps to the earlier copy
    // and is written once.
    QHash<QByteArray, int> images; // an image's dictionary and data -> its number
    const auto none = [](int) { return 0; };
    int next = 4;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const Part& part = parts[p];
        const QByteArray& data = *part.data;
        for (const Part::Object& o : part.objects) {
            int number = 0;
            // Every file's page tree maps to 3, so each page's /Parent points at the new tree;
            // only the first file's information and catalog are kept, the others map to 0 and are
            // dropped.
            if (o.number == part.pages)
                number = 3;
            else if (o.number == part.info || o.number == part.root)
                number = p == 0 ? (o.number == part.info ? 1 : 2) : 0;
            else {
                const qsizetype stream = streamStart(data, o.begin, o.end);
                const QByteArrayView dictionary =
                    QByteArrayView(data).sliced(o.begin, stream - o.begin);
                // An image with a stream, one reference in its dictionary and a /Length key is
                // keyed by its bytes from obj onward with every reference written as 0, so images
                // that differ only in the numbers they refer to share a key.
                if (stream < o.end && dictionary.contains("/Subtype /Image") &&
                    dictionary.count(" 0 R") == 1 && dictionary.contains("/Length ")) {
                    QByteArray key;
                    appendRenumbered(key, data, find(data, o.begin, o.end, "obj"), o.end, none);
                    number = images.value(key);
                    if (number == 0)
                        images.insert(key, number = next++);
                } else {
                    number = next++;
                }
            }
            numbers[p].insert(o.number, number);
        }
    }

    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray& file : files)
        total += file.size();
    out.reserve(total + 4096);
    out.append(files.first().left(parts.first().headerEnd));
    // Indexed by new number; -1 marks a number not yet written, which also lets a shared image be
    // skipped after its first copy.
    QList<qsizetype> offsets(next, -1);
    QByteArray kids;
    int pageCount = 0;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const Part& part = parts[p];
        const QByteArray& data = *part.data;
        const QHash<int, int>& map = numbers[p];
        const auto renumber = [&map](int n) { return map.value(n, 0); };
        for (const Part::Object& o : part.objects) {
            const int number = map.value(o.number);
            // 0 marks dropped objects and 3 the old page trees, which the single new tree
            // replaces.
            if (number == 0 || number == 3 || offsets[number] >= 0)
                continue;
            offsets[number] = out.size();
            // The new number takes the old one's place; the generation written is always 0.
            out.append(QByteArray::number(number) + " 0 ");
            const qsizetype body = find(data, o.begin, o.end, "obj");
            const qsizetype stream = streamStart(data, o.begin, o.end);
            // Only the part before the stream is renumbered; stream bytes are copied unchanged, so
            // binary data is never rewritten.
            appendRenumbered(out, data, body, stream, renumber);
            out.append(data.constData() + stream, o.end - stream);
        }
        for (const int kid : part.kids) {
            // Kids take the pages' new numbers, in file order then page order, so pages come out
            // in the order the files were given.
            kids.append(QByteArray::number(map.value(kid)) + " 0 R\n");
            ++pageCount;
        }
    }
    offsets[3] = out.size();
    out.append("3 0 obj\n<<\n/Type /Pages\n/Kids \n[\n" + kids + "]\n/Count " +
               QByteArray::number(pageCount) +
               "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n");
    const qsizetype xref = out.size();
    out.append("xref\n0 " + QByteArray::number(next) + "\n0000000000 65535 f \n");
    // Every number up to next-1 must have been written; each entry is 20 bytes, e.g. offset 1234
    // becomes "0000001234 00000 n" and a line end.
    for (int n = 1; n < next; ++n) {
        if (offsets[n] < 0)
            malformed();
        out.append(QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n");
    }
    // /Size is next because the table holds entries 0 through next-1; information and catalog
    // always sit at 1 and 2.
    out.append("trailer\n<<\n/Size " + QByteArray::number(next) +
               "\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" + QByteArray::number(xref) +
               "\n%%EOF\n");
    return out;
}

} // namespace rich
