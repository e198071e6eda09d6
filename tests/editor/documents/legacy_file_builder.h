#pragma once

#include <QByteArray>
#include <QList>

// Hand-built legacy (".cwd") documents: lines of characters, each followed by its attribute
// code, laid out from the block's first text byte with the line directory at the block's end.
struct LegacyLine {
    QByteArray bytes;
    bool hard = true;
    bool special = false; // key 12: the end from the low byte alone
};

// A character string with one attribute code after every character.
inline QByteArray legacyText(const QByteArray& text, char code = 0) {
    QByteArray bytes;
    for (char c : text) {
        bytes += c;
        bytes += code;
    }
    return bytes;
}

inline QByteArray legacyRuler(int left, int right, const QList<int>& tabs = {}) {
    QByteArray ruler(132, ' ');
    ruler[left - 1] = 'L';
    ruler[right - 1] = 'R';
    for (int tab : tabs)
        ruler[tab - 1] = '|';
    return ruler;
}

// One block; first: with the header and ruler. The line count stored counts from 1 in a first
// block, as the converter reads it.
inline QByteArray legacyBlock(const QList<LegacyLine>& lines, bool first = true,
                              const QByteArray& title = "Clinic note",
                              const QByteArray& date = "12/25/85", const QByteArray& author = "ABC",
                              const QByteArray& ruler = legacyRuler(10, 70)) {
    QByteArray block(1024, '\0');
    const int count = int(lines.size()) + (first ? 1 : 0);
    block[4] = char(count & 255);
    block[5] = char(count >> 8);
    if (first) {
        block.replace(6, 40, title.leftJustified(40, ' ', true));
        block.replace(46, 8, date.leftJustified(8, ' ', true));
        block.replace(54, 3, author.leftJustified(3, ' ', true));
        block.replace(108, 132, ruler);
    }
    int at = first ? 248 : 6;
    int d = first ? 1017 : 1021;
    for (const LegacyLine& line : lines) {
        block.replace(at, line.bytes.size(), line.bytes);
        const int end = at + int(line.bytes.size()) - 1;
        const int value = end - 5;
        const int key = line.special ? 12 : (value >> 8) & 15;
        block[d] = char(key | (line.hard ? 64 : 0));
        block[d - 1] = char(value & 255);
        at = end + 1;
        d -= 4;
    }
    return block;
}
