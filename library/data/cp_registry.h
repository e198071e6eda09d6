#pragma once

#include <QObject>
#include <QString>

// The two remembered data folders of the practice, in the values the practice programs share:
// "Root Data Path" (root data folder) and "Current Practice" (the remembered practice's folder)
// under "Software\Clinova" of the current user. Asks for the root folder when none is there.
class tcpRegistry : public QObject {
    Q_OBJECT

public:
    explicit tcpRegistry(QObject* owner = nullptr);

    QString Product = QStringLiteral("Clinova");
    QString Version = QStringLiteral("5.5");
    QString RootDataKey = QStringLiteral("Root Data Path");
    QString DBListFile = QStringLiteral("ZVDBLIST.ADT");
    QString DBListDesc = QStringLiteral("Clinova Database");
    QString CurrentDataPathKey = QStringLiteral("Current Practice");

    // The remembered root folder; while there is none, the root-folder dialog asks for it (an
    // empty text when the user cancels). A bare drive ("C:") gets its backslash.
    QString GetRootDataPath();
    // The root-folder dialog; on OK the folder becomes the root data path and the remembered
    // practice is cleared.
    bool BrowseRootDataPath(const QString& initialPath);
    // The remembered practice without one trailing backslash.
    QString GetCurrentDataPath();
    void SetCurrentDataPath(const QString& path);
    void ClearRootDataPath();
    void ClearCurrentDataPath();

    static const QString Key; // "Software\Clinova"

private:
    QString Read(const QString& name);
    void Write(const QString& name, const QString& value);
};
