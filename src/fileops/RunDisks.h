#pragma once

#include "core/FolderItem.h"

#include <QString>

// The disks a run's two folders lie on, as its walk found them when it opened them. Copies,
// renames and deletions address their items by path: before each one begins, the side it writes
// to is asked whether its folder's path still leads to the very folder, on the very mount, the run
// began with. A disk unmounted meanwhile (lazily as well, its mount folder then left empty on the
// disk below) is so never written beneath, nor anywhere else in its place. One statx a write.
namespace RunDisks {

// Both sides, from the folders the walk opened on their paths (a descriptor below 0: that side is
// not checked); `disk` is the name of the side's disk as its words give it.
void Begin(const FolderItem& source, int sourceFd, const QString& sourceDisk, const FolderItem& target, int targetFd,
           const QString& targetDisk);
// The walk has ended: nothing is checked any more.
void End();
// Whether a write to `item` (a side's folder or an item below it) may begin: false when that side's
// folder no longer leads to where the run began. An item of neither side, or any item while no run
// walks, may. afterFailure: asked once a write has failed, of the disk itself rather than of what
// the system keeps of it (a FUSE disk whose server has ended still answers from that).
bool Holds(const FolderItem& item, bool afterFailure = false);
// The name of the first disk Holds found gone since Begin, its mount no longer in the mount table
// ("" when none).
QString Left();

}  // namespace RunDisks
