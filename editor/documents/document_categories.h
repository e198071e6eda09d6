#pragma once

#include <QString>
#include <QStringList>

// The categories of documents and the folders that hold them. Five are the practice's working
// folders under "SkwData" of the data path; "Sample" documents ship in the program folder's
// "SkSample"; "Converted" ones came from an import and have no folder.
namespace category {

inline const QString Letter = QStringLiteral("Letter");
inline const QString Document = QStringLiteral("Document");
inline const QString Narrative = QStringLiteral("Narrative");
inline const QString Note = QStringLiteral("Note");
inline const QString Template = QStringLiteral("Template");
inline const QString Sample = QStringLiteral("Sample");
inline const QString Converted = QStringLiteral("Converted");

// Letter, Document, Narrative, Note, Template: the order of every list.
const QStringList& Writable();
bool IsWritable(const QString& category);
// "Letter", "Document", "Narrativ", "Notes", "Template"; empty for any other category.
QString FolderName(const QString& category);
// The category whose folder has that name (any case; "SkSample" gives Sample); empty when none.
QString OfFolderName(const QString& folderName);

} // namespace category

inline const QString DataFolderName = QStringLiteral("SkwData");
inline const QString SampleFolderName = QStringLiteral("SkSample");
inline const QString UntitledName = QStringLiteral("Untitled");
inline const QString UntitledCaption = QStringLiteral("UNTITLED");
inline const QString SampleAuthor = QStringLiteral("Sample");

// Creates each missing folder of "SkwData" and its five category folders under the data path,
// in their canonical spelling; folders that exist in another letter case are used as they are.
// Throws sys::Error when one cannot be made.
void CreateCategoryFolders(const QString& dataPath);
// The existing folder of a writable category (any letter case), else where it would be made;
// empty for a category without a folder.
QString CategoryFolder(const QString& dataPath, const QString& category);
// The samples folder of the program folder (resolved); exists or not.
QString SampleFolder(const QString& programFolder);
