#pragma once

#include <QByteArray>

#include <functional>
#include <sys/stat.h>

// Gives an item (file, link or folder) a new name without ever replacing an existing item:
// renameat2 with RENAME_NOREPLACE; where the file system refuses the flag, a link + unlink
// (a link cannot replace); where it refuses hard links too (FAT and exFAT through FUSE, many
// network mounts) or for a folder, a rename made only once the new name is seen free.
// A folder is renamed whole only on a file system known to keep a renamed folder's contents
// (FAT through FUSE empties it): any other is probed once, by renaming a scratch folder in the
// destination folder. Where that is not shown to work, the folder is made anew under its new
// name, its items are moved into it one by one (dates kept) and the emptied folder is removed;
// a failure midway moves back what was moved.
// Such a move is recorded (core/RecordedMove.h), so that one cut short is finished by a later run.
// Returns 0 or an errno value (EEXIST when the new name is taken).
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);
int RenameNoReplace(const QByteArray& from, const QByteArray& to);

// The steps the recorded moves are made of.
namespace moves {
// A descriptor closed with its scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};
// A folder of `dir` opened for reading, never through a link.
int OpenFolder(int dir, const char* name);
// After each change a move makes on disk (the tests' seam): the call in hand goes on.
void Step();
// What tells a move made item by item to stop between two items (a run stopped): the move then
// returns ECANCELED, its items left in both folders for its record to settle.
void SetStopAsked(bool (*asked)());
// The same rename, without a record of its own (one is already written).
int RenameUnrecorded(int fromDir, const char* from, int toDir, const char* to);
// One item of a folder moved by items into `toDir` under the same name, dated again.
int MoveItem(int fromDir, const char* name, int toDir, dev_t device, int depth);
// The folder made anew, its items moved in one by one, then the emptied folder removed; on
// failure what was moved goes back, and `split` says when items are left in both all the same.
int MoveFolderByItems(int fromDir, const char* from, int toDir, const char* to, const struct stat& st, int depth,
                      bool* split = nullptr);
// The folder that will hold `name` (a name or a path) of `dir`, open.
int OpenHolder(int dir, const char* name);
}  // namespace moves

// Tests stand for such file systems: the flag and/or hard links are refused as they would be.
void SetRenameRefusalsForTests(bool refuseFlag, bool refuseLinks);
// Tests stand for a file system that loses what a renamed folder holds: `after` runs after each
// rename of a folder as a whole, given the folder under its new name, and every volume is then
// probed. Set it while no rename runs; an empty function gives the file systems back.
void SetFolderRenameStepForTests(std::function<void(int dir, const char* name)> after);
// `step` runs after each change a recorded move, or its finishing, makes on disk.
void SetMoveStepForTests(std::function<void()> step);
