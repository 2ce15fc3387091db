#pragma once

#include <QDateTime>
#include <QString>

// Where deleted items go. Freedesktop trashes hold files/ and info/; a plain folder
// (a history folder, a share's "#recycle") just receives the items.
struct TrashLocation {
    enum Kind { None, Home, VolumeShared, VolumeUser, Plain };

    Kind kind = None;
    QString root;     // the trash folder itself ($XDG_DATA_HOME/Trash, $topdir/.Trash-$uid, …)
    QString topdir;   // the volume top for volume trashes ("" otherwise)

    bool IsNil() const { return kind == None; }
    bool IsFreedesktop() const { return kind == Home || kind == VolumeShared || kind == VolumeUser; }
    QString FilesFolder() const;  // where items land
    QString InfoFolder() const;   // "" for a plain folder
};

// Trash choice and moving items into a trash. Nothing here follows a link.
class Trash {
public:
    // $XDG_DATA_HOME/Trash (XDG_DATA_HOME defaults to $HOME/.local/share).
    static QString HomeTrashPath();

    // The trash for an item: the home trash when the item is on the home trash's file
    // system, else the volume trash of the item's mount point. With `create` false
    // nothing is made on disk and a missing trash folder is returned as it would be.
    static TrashLocation ForItem(const QString& path, bool create, QString* reason = nullptr);

    static TrashLocation HomeTrash(bool create, QString* reason = nullptr);

    // $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky bit and $uid is
    // there or the user may make it, else $topdir/.Trash-$uid. An existing user folder must be a real folder, owned by
    // the user and not writable by others; created ones get mode 0700.
    static TrashLocation VolumeTrash(const QString& topdir, bool create, QString* reason = nullptr);

    // "" when the trash folder exists or its first use can make it and use it, else why not. A
    // folder made to tell is removed again.
    static QString WhyNotMakeable(const TrashLocation& trash);

    // "#recycle" then "@Recycle" at a share's top: the first real folder the user may
    // write into. Nil when neither is.
    static TrashLocation RecycleFolder(const QString& topdir, QString* reason = nullptr);

    // A folder the user chose (history folder): accepted only as a real folder owned by
    // the user; with `create` a missing one is made with mode 0700.
    static TrashLocation UserFolder(const QString& path, bool create, QString* reason = nullptr);

    // What kind of trash a folder is, by its place: the home trash, a volume trash
    // (.Trash/$uid, .Trash-$uid) or a plain folder. Ownership is checked on use.
    static TrashLocation Recognise(const QString& folder);

    // Whether a folder is a trash (the home trash, a volume's .Trash, .Trash-$uid, #recycle or
    // @Recycle, and a history folder of that name in the home folder or at a volume's top) or
    // lies anywhere inside one, by canonical real paths and identity.
    static bool Holds(const QString& folder, const QString& historyName = QString());

    // Moves an item (a link stays a link) into the trash under a free name and returns
    // its new path. A freedesktop trash gets its .trashinfo first. Raises IOException
    // (EXDEV when the trash is on another file system; nothing is copied).
    // The trash is checked when first used and then held open; it is checked again whenever
    // its folder is no longer the one checked.
    static QString MoveToTrash(const QString& itemPath, const TrashLocation& trash);
    // Closes the trashes held open, so the next use checks them afresh (a new run).
    static void ForgetOpened();

    // Free-name candidates: n = 0 gives the name, n ≥ 1 "base n.ext".
    static QString NumberedName(const QString& name, const QString& extension, int n);

    // Percent-encoding of a path's bytes for a .trashinfo Path= line.
    static QByteArray EncodePath(const QString& path);

    // The text of a .trashinfo file.
    static QByteArray TrashInfo(const QByteArray& encodedPath, const QDateTime& when);
};
