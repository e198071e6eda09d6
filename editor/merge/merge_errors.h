#pragma once

#include <QString>
#include <functional>

class TformChild;

// The "Merge Errors" document: one line for every field a merge could not fill, under the
// record it belongs to. Failures go only into a window captioned "Merge Errors" (a new one when
// the active window is not), never into another document.
class MergeErrors {
public:
    // activeChild: the active document window; newDocument: a new one (null when refused);
    // emptyFieldsHeading: the main window's flag choosing the heading.
    MergeErrors(std::function<TformChild*()> activeChild, std::function<TformChild*()> newDocument,
                bool* emptyFieldsHeading);

    static constexpr const char* Caption = "Merge Errors";

    void AddMergeError(const QString& chart, const QString& caseNumber, const QString& message,
                       const QString& recordNo, const QString& recordCount, bool newRecord);

private:
    std::function<TformChild*()> activeChild_;
    std::function<TformChild*()> newDocument_;
    bool* emptyFieldsHeading_;
};
