#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <cstdint>
#include <utility>
#include <vector>

// A move that holds a user's items in two places for a while (a folder moved item by item, a name
// changed through a held name) first writes a record beside what it moves and removes it once
// done, so that a later run finishes a move cut short. A folder of the user's may hold anything
// someone else wrote, so a record is obeyed only when it bears this user's keyed check, and only
// within the folder that holds it and the trash folders the run chose.

// The folder that keeps the secret the checks are made with (made there on first need, mode
// 0600); until it is set, the user's data folder.
void SetMoveRecordKeyFolder(const QByteArray& folder);
QByteArray MoveRecordKeyFolder();
// The folder as named, the program's data folder: empty until it is named.
QByteArray NamedMoveRecordKeyFolder();
// Whether the secret stands in that folder (made there if need be), so that a later process
// finishes this one's moves; false when it could not be kept there and serves this process alone.
bool MoveRecordKeyKept();
// The device and inode of the secret as it lies in that folder now ({0, 0} when no file does):
// copies and the walk leave out that one file wherever they meet it (core/OwnFiles.h), never a
// user's file that merely bears its name.
std::pair<std::uint64_t, std::uint64_t> MoveRecordKeyIdentity();

// The folder `from` (of `fromDir`) moved item by item to `to` (of `toDir`, whose folder is open on
// `toHolder`), under a record in the folder that holds `from`. Returns 0 or an errno value.
int MoveRecorded(int fromDir, const char* from, int toDir, const char* to, const struct stat& st, int toHolder);

// Renames an item of `dir` through a held name (a change of letter case where case is ignored),
// under a record.
int RenameThroughHeld(int dir, const QByteArray& from, const QByteArray& to);

enum class RecordOutcome {
    Finished,  // the move is done, every item with its own mode and dates; the record is gone
    Unusable,  // not one this user's program wrote whole: nothing was moved and it was removed
    Failed,    // it could not be finished: its items stay where they are
};

// Finishes, from wherever it was cut short, the move whose record `record` lies in the folder open
// on `dir`. A step may lead beneath one of `trashes` (the run's own trash folders, on the record's
// volume); any other place is not the record's to reach. Never puts an item over another nor
// removes one. A record that failed stays for a later run, unless it holds an item under a held
// name, which is then left for the caller to show. `otherSide`, when open, is the folder the run
// pairs with the record's. Where the file system dates a file anew as it renames it, a file the
// move may have left so gets its own date back only when it holds the same bytes as its counterpart
// there (both read only then, never as the move is recorded), or when it has none there or lies in
// the trash, where its date makes no version win over another.
RecordOutcome FinishInterruptedMove(int dir, const QByteArray& record, const std::vector<QByteArray>& trashes,
                                    int otherSide = -1);

// What a real run will do with the record `record` of the folder open on `dir`, which it leaves as
// it stands: Finished when it bears this user's check (it will be taken up), Unusable when it will
// be removed unfollowed. `held` gets the held names a usable record leads to.
RecordOutcome ForeseeInterruptedMove(int dir, const QByteArray& record, std::vector<QByteArray>& held);

// The names of the folder open on `dir` that the record of someone else's move leads to, held names
// included (read, never obeyed: they are only kept as they stand); none when it is no record.
std::vector<QByteArray> RecordedNames(int dir, const QByteArray& record);

// Gives the held item `held` of the folder open on `dir` a free visible name, set in `shown`.
int RevealHeld(int dir, const QByteArray& held, QByteArray& shown);
