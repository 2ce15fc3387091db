#pragma once

#include <QByteArray>

#include <functional>

// Gives an item (file, link or folder) a new name without ever replacing an existing item:
// renameat2 with RENAME_NOREPLACE; where the file system refuses the flag, a link + unlink
// (a link cannot replace); where it refuses hard links too (FAT and exFAT through FUSE, many
// network mounts) or for a folder, a rename made only once the new name is seen free.
// A folder is renamed whole only on a file system known to keep a renamed folder's contents
// (FAT through FUSE empties it): any other is probed once, by renaming a scratch folder in the
// destination folder. Where that is not shown to work, the folder is made anew under its new
// name, its items are moved into it one by one (dates kept) and the emptied folder is removed;
// a failure midway moves back what was moved.
// Such a move first writes a record beside the folder (synced) and removes it once done, so that
// a move cut short is finished by FinishInterruptedMove.
// Returns 0 or an errno value (EEXIST when the new name is taken).
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);
int RenameNoReplace(const QByteArray& from, const QByteArray& to);

// Renames an item of `dir` through a held name (a change of letter case where case is ignored),
// under a record like the one above.
int RenameThroughHeld(int dir, const QByteArray& from, const QByteArray& to);

// Finishes, from wherever it was cut short, the move whose record `record` lies in the folder
// open on `dir`, then removes the record (one cut short was written before its move began). Never
// puts an item over another nor removes one: on an error (0 otherwise) the record stays for a
// later run.
int FinishInterruptedMove(int dir, const QByteArray& record);

// Tests stand for such file systems: the flag and/or hard links are refused as they would be.
void SetRenameRefusalsForTests(bool refuseFlag, bool refuseLinks);
// Tests stand for a file system that loses what a renamed folder holds: `after` runs after each
// rename of a folder as a whole, given the folder under its new name, and every volume is then
// probed. Set it while no rename runs; an empty function gives the file systems back.
void SetFolderRenameStepForTests(std::function<void(int dir, const char* name)> after);
// `step` runs after each change a recorded move, or its finishing, makes on disk.
void SetMoveStepForTests(std::function<void()> step);
