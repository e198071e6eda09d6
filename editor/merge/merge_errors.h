#pragma once

#include <QList>
#include <QString>
#include <functional>

class TformChild;

// One field a merge could not fill, of record recordNo of recordCount; newRecord marks the
// record's first failure.
struct MergeFailure {
    QString chart;
    QString caseNumber;
    QString message;
    QString recordNo;
    QString recordCount;
    bool newRecord = false;
};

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

    // The failures in order, typed in one edit: the text is the one they give one by one.
    void AddMergeErrors(const QList<MergeFailure>& failures);

private:
    std::function<TformChild*()> activeChild_;
    std::function<TformChild*()> newDocument_;
    bool* emptyFieldsHeading_;
};
