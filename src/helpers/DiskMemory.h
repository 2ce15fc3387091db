#pragma once

#include "core/FolderItem.h"
#include "system/Volumes.h"

#include <QString>
#include <QStringList>

// The disks' memory (module Fncts): which disks each chosen folder was synchronised with, kept in
// the disks file beside the preferences ("Velutra Disks.txt", written under the lock file beside
// it) and, for as long as the program runs, what it was told since it started.
namespace Fncts {

// What tells a disk apart (its id), or for a disk nothing tells apart its name, as the memory keeps it.
QString DiskKey(const Volume& volume);
// The disks a path text was synchronised with, as the memory knows them; byId: a disk of its
// name is one of them only by its key (some were told apart, or the file or its lock is not the
// program's own). What the program was told since it started counts whatever the file says.
struct KnownDisks {
    QStringList keys;
    bool byId = false;
};
KnownDisks DisksOf(const QString& pathText);
// Remembers the disk that holds `folder` as one of those its path text may be found on, in the
// disks file, and for as long as the program runs whatever that file says.
// Thread-safe: a run's worker records its pair.
void RememberDisk(const FolderItem& folder);
// Takes the disk `diskId` as one of the path text's disks (the user said yes).
void AcceptDisk(const QString& pathText, const QString& diskId);
// The disks file when it is not the program's own and this is the first time it is asked so; Nil
// otherwise: it is said once in the program's life.
FolderItem DiskMemoryToSay();
// The same for the disks file's lock: a link, a folder, or anything this program could not take.
FolderItem DiskLockToSay();

}  // namespace Fncts
