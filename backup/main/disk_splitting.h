#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The disk-splitting choice of a backup: a preset volume size, a custom size in kilobytes,
// or one archive file. Sizes are kilobytes of 1024 bytes; a volume holds at least 64 KiB.
class DiskSplitting {
public:
    enum Index { None = 0, DvdRom, CdRom, Megs200, ZipDisc, FloppyDisc, Custom };
    static constexpr quint64 MaxKilobytes = 4700000;
    static constexpr quint64 MinVolumeBytes = 64 * 1024;

    static QStringList items();

    int index() const { return index_; }
    bool splitting() const { return index_ != None; }
    bool editable() const { return index_ == Custom; }
    quint64 kilobytes() const { return kilobytes_; }
    // Bytes per volume; 0 when the archive is one file.
    quint64 volumeSize() const;

    // Chooses an item; returns the text the size box then shows (empty: keep its text).
    QString choose(int index);
    // The size box changed to text; returns the text it should show instead, or text itself.
    // A number above the largest size becomes the largest; text that is not a number keeps
    // the last valid size (and its text).
    QString sizeTextChanged(const QString& text);

private:
    int index_ = None;
    quint64 kilobytes_ = 64;
    QString lastText_ = QStringLiteral("0");
};
