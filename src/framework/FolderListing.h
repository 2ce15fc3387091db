#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QObject;

// The file dialog's questions to the disks. Each is asked on a thread of its own, which is never
// joined and shares no lock with the window: its answer comes back as a call queued to the main
// thread, dropped when `context` has gone by then. A thread held by a disk that does not answer is
// simply left where it is.
namespace FolderListing {

struct Entry {
    enum class Kind { Folder, File, Link, Other };
    QString name;
    Kind kind = Kind::Other;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
};

struct Listing {
    QString folder;
    int error = 0;  // errno of a folder that cannot be listed: never an empty folder
    std::vector<Entry> entries;
};

// The items of `folder`, each looked at without following a link. A look at an item named in
// `mounts` (a disk mounted there) is told to `asking` (main thread) before it is made: that disk is
// the one the listing then waits for.
void List(const QString& folder, const QStringList& mounts, QObject* context, std::function<void(const QString& asking)> asking,
          std::function<void(const Listing&)> done);

// Where a path leads, walked as the kernel walks it: each name looked at in turn, a link replaced by
// what it leads to, ".." stepping back from where the walk is (after a link, from where it led).
struct Reached {
    QString path;         // the real path reached; where the walk stopped, what is walked and the rest
    bool exists = false;  // the whole path names an item
    bool folder = false;
    bool parentFound = false;  // only its last name is missing, in a folder that exists
    int error = 0;
};
// A mounted disk, from the mount table: where it is mounted, and whether its kind of file system
// can hold a link at all (FAT cannot).
struct Mount {
    QString point;
    bool linkless = false;
};
// `asking` (main thread) hears of each look before it is made: the path looked at and, for want of
// its answer, the path the text is sure to reach, or "" while a ".." in the rest could step back
// from a name not yet read that may be a link (on a disk of `mounts` that holds none, a name is no
// link).
void Resolve(const QString& path, const std::vector<Mount>& mounts, QObject* context,
             std::function<void(const QString& asking, const QString& sure)> asking, std::function<void(const Reached&)> done);

// A new folder in `parent`, named `name`, or "name 2", "name 3"… where that name is taken. `done`
// hears the folder made, or the error.
void MakeFolder(const QString& parent, const QString& name, QObject* context,
                std::function<void(const QString& made, int error)> done);

// The text of a path with "~" for the home folder and relative to `folder` made absolute, its
// ".." kept (only the disk can tell where they lead); "" for another user's home.
QString Absolute(const QString& typed, const QString& folder);

}  // namespace FolderListing
