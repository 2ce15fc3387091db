#pragma once

#include "core/FolderItem.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>
#include <sys/types.h>

// The disks a run's two folders lie on, as the press found them and its walk opened them. Copies,
// renames and deletions address their items by path: before each one begins, the folder of the
// walk it reads from or writes into is asked whether its path still leads to the very folder, on
// the very mount, the walk entered. A disk unmounted meanwhile (lazily as well, its mount folder
// then left empty on the disk below), or another mount placed over a folder of a side, is so
// never written beneath, nor read from in its place. One statx a write.
namespace RunDisks {

// The run's start, on the main thread: the pair's folders as the press found them, with the names
// of their disks (from the pair's stored texts). The walk's tops must be these very folders.
void Expect(const FolderItem& source, const QString& sourceDisk, const FolderItem& target, const QString& targetDisk);

// Both sides, from the folders the walk opened on their paths (a descriptor below 0: that side is
// not checked); `disk` is the name of the side's disk as its words give it. A top that is not the
// folder the run's start found (its disk left between the press and the walk, a mount placed over
// it) is refused: sourceHeld / targetHeld false, every write and read of that side refused after.
void Begin(const FolderItem& source, int sourceFd, const QString& sourceDisk, const FolderItem& target, int targetFd,
           const QString& targetDisk, bool* sourceHeld = nullptr, bool* targetHeld = nullptr);
// A folder the walk entered below a side, as it opened it (mount 0: not known); Leave when the walk
// leaves it. Items below it are checked against it rather than against the side's top. False when
// it lies on a mount placed since Begin (something mounted over it, or over a folder above it, before
// the walk listed it): nothing of it is read or written, and Covered says so.
bool Enter(const FolderItem& folder, dev_t device, std::uint64_t inode, std::uint64_t mount);
void Leave(const FolderItem& folder);
// The folders of the run's walk found on a mount of their own below a side's top (a disk or share
// mounted inside a side), in the order the walk entered them, each mount once: those of folders
// the walk has left as well, until the run's next walk begins. Never asks a disk.
std::vector<QByteArray> EnteredDisks();
// The names in the folder open on `fd` at which a disk was mounted below a side's top as the walk
// began (a share mounted in a folder of a side), from the mount table alone: a look at such a name
// must not wait on that disk, which the run may never call. Empty where none is (no call then).
std::vector<QByteArray> MountedIn(int fd);
// The walk has ended: nothing is checked any more.
void End();
// Whether a write to `item` (a folder of the walk or an item below it) may begin, or a read of it:
// false when the folder of the walk that holds it no longer leads to where the walk entered it.
// An item of neither side, or any item while no run walks, may. afterFailure: asked once a write
// has failed, of the disk itself rather than of what the system keeps of it (a FUSE disk whose
// server has ended still answers from that).
bool Holds(const FolderItem& item, bool afterFailure = false);
// Holds, and the item itself lies on the mount its folder of the walk was entered on (nothing
// mounted over it since): asked of a copy's source that is no longer the item the walk listed.
bool Reaches(const FolderItem& item);
// The name of the first disk Holds found gone since Begin, its mount no longer in the mount table
// ("" when none).
QString Left();
// Whether Holds found a folder of the walk on another mount while its own was still there (a disk
// or a bind mount placed over it).
bool Covered();

}  // namespace RunDisks
