#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Places the icons of a target folder like those of the source folder by copying the
// file manager's position metadata (GIO "metadata::" attributes) from each child of
// the source to the same-named child of the target, through the `gio` tool started
// with an argument vector. Where `gio` or the metadata store is absent nothing is done.
class IconPositions {
public:
    // The toolbar choice ("LeaveIt", "False", "True") has no meaning here and is ignored.
    // Returns true: a missing tool, store or attribute is not a failure.
    static bool Sync(const QString& sourceFolder, const QString& targetFolder, const QString& toolbarChoice);

    // Argument vectors (after the program name).
    static QStringList InfoArguments(const QStringList& paths);
    static QStringList SetArguments(const QString& path, const QString& attribute, const QString& value);

    struct Attribute {
        QString key;
        QString value;
    };
    struct ItemMetadata {
        QByteArray nativePath;
        std::vector<Attribute> attributes;  // only the icon-placement ones
    };
    // Reads the output of `gio info` for several locations.
    static std::vector<ItemMetadata> ParseInfo(const QByteArray& output);

    // The program started ("gio" from PATH); tests put a stand-in there.
    static void SetProgram(const QString& program);

    // Where the desktop keeps the metadata ($XDG_DATA_HOME/gvfs-metadata); without it
    // no item has any and the call costs nothing.
    static QString MetadataStore();
};
