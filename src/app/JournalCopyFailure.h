#pragma once

#include <cstdint>

// Why a copy of a journal line failed, as far as the error it met tells: the line's words then
// say which side refused it and what to do. Kept in memory beside the journal, never saved.
// DiskLeft: a disk of the run left during it (any line of that run's writes: a copy, a deletion, a
// rename, a folder it could no longer read); the journal keeps the disk's name (App::DisqueParti).
// Covered: a folder of the run came to lie on another mount during it (something mounted over it).
// DiskSilent: a disk of the run stopped answering, and the run ended without waiting for it (App::LogDisqueMuet
// names the disk, per line).
// DiskBusy: the run was stopped while a call on a disk had not returned yet, within the disks' deadline,
// and it ended without waiting for that call (named alike).
enum class CopyFailure : std::uint8_t {
    Unknown, SourceUnreadable, TargetNotWritable, DiskFull, DiskLeft, Covered, DiskSilent, DiskBusy
};
