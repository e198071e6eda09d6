/*
 * Maps the list items to preset box texts and tracks the size typed into the box, which volumeSize
 * turns into bytes.
 */
#include "backup/main/disk_splitting.h"

#include <algorithm>

namespace {
struct Preset {
    const char* item;
    const char* boxText; // nullptr: the box keeps its text
};
constexpr Preset presets[] = {
    {"None", "0"},          {"DVD Rom", "4700000"},  {"CD Rom", "650000"}, {"200 Megs", "200000"},
    {"Zip Disc", "100000"}, {"Floppy Disc", "1440"}, {"Custom", nullptr},
};
} // namespace

QStringList DiskSplitting::items() {
    QStringList list;
    for (const Preset& preset : presets)
        list << QString::fromLatin1(preset.item);
    return list;
}

quint64 DiskSplitting::volumeSize() const {
    if (!splitting())
        return 0;
    // e.g. 1440 kilobytes gives 1474560 bytes, while a custom 10 gives 10240 and is raised to
    // 65536.
    return std::max(kilobytes_ * 1024, MinVolumeBytes);
}

QString DiskSplitting::choose(int index) {
    // An index out of range, such as -1, is clamped to None or Custom.
    index_ = std::clamp(index, int(None), int(Custom));
    const char* text = presets[index_].boxText;
    return text ? QString::fromLatin1(text) : QString();
}

QString DiskSplitting::sizeTextChanged(const QString& text) {
    // An empty box is allowed while typing and leaves the size unchanged.
    if (text.isEmpty())
        return text;
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    if (!ok)
        return lastText_;
    if (number > MaxKilobytes) {
        kilobytes_ = MaxKilobytes;
        lastText_ = QString::number(MaxKilobytes);
        return lastText_;
    }
    kilobytes_ = number;
    lastText_ = text;
    return text;
}
