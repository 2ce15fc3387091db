#pragma once

#include <QByteArray>

// Gives an item (file, link or folder) a new name without ever replacing an existing item:
// renameat2 with RENAME_NOREPLACE; where the file system refuses the flag, a link + unlink
// (a link cannot replace); where it refuses hard links too (FAT and exFAT through FUSE, many
// network mounts) or for a folder, a rename made only once the new name is seen free.
// Returns 0 or an errno value (EEXIST when the new name is taken).
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);
int RenameNoReplace(const QByteArray& from, const QByteArray& to);

// Tests stand for such file systems: the flag and/or hard links are refused as they would be.
void SetRenameRefusalsForTests(bool refuseFlag, bool refuseLinks);
