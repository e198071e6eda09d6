/*
 * Maps document categories to their folder names and back, and builds the paths of the category
 * folders under the data path's "SkwData" folder. FolderName is the single spelling table;
 * OfFolderName searches through it, so both directions stay consistent.
 */
#include "editor/documents/document_categories.h"

#include "platform/system/paths.h"

namespace category {

const QStringList& Writable() {
    // Built once, on the first call, in the order the header gives.
    static const QStringList list{Letter, Document, Narrative, Note, Template};
    return list;
}

bool IsWritable(const QString& name) {
    return Writable().contains(name);
}

QString FolderName(const QString& name) {
    if (name == Narrative)
        return QStringLiteral("Narrativ");
    if (name == Note)
        return QStringLiteral("Notes");
    // Sample and Converted give empty here, which makes CategoryFolder return empty for them.
    return IsWritable(name) ? name : QString();
}

QString OfFolderName(const QString& folderName) {
    for (const QString& name : Writable())
        if (FolderName(name).compare(folderName, Qt::CaseInsensitive) == 0)
            return name;
    if (SampleFolderName.compare(folderName, Qt::CaseInsensitive) == 0)
        return Sample;
    return QString();
}

} // namespace category

void CreateCategoryFolders(const QString& dataPath) {
    // The path ensureFolder returns for "SkwData" is the parent of every category folder, so a
    // differently cased existing "SkwData" is the one used.
    const QString data = sys::ensureFolder(sys::fromOutsidePath(dataPath), DataFolderName);
    for (const QString& name : {category::Document, category::Letter, category::Narrative,
                                category::Note, category::Template})
        sys::ensureFolder(data, category::FolderName(name));
}

QString CategoryFolder(const QString& dataPath, const QString& name) {
    const QString folder = category::FolderName(name);
    if (folder.isEmpty())
        return QString();
    return sys::resolvePath(
        sys::joinPath(sys::joinPath(sys::fromOutsidePath(dataPath), DataFolderName), folder));
}

QString SampleFolder(const QString& programFolder) {
    return sys::resolvePath(sys::joinPath(programFolder, SampleFolderName));
}
