#pragma once

#include <QByteArray>

#include <sys/types.h>

// POSIX access lists, read and written as the extended attributes the kernel keeps them in: raw
// bytes, a 4-byte version header, then entries of tag (u16), permissions (u16) and id (u32),
// little-endian.
namespace AccessList {

inline constexpr const char* Access = "system.posix_acl_access";
inline constexpr const char* Default = "system.posix_acl_default";

// The list of the open item fd; empty when it has none or its file system keeps none. Any other
// failure is given in err (0 otherwise).
QByteArray Read(int fd, const char* list, int& err);
// The same for the entry name of the folder dirFd, which is never followed if it is a link.
QByteArray ReadAt(int dirFd, const char* name, const char* list, int& err);

// mode with its group bits narrowed to what the list's owning-group entry allows: never more
// than the list let the item's group do, which the mode's group bits (the list's mask) may
// exceed. A list that cannot be read leaves the group nothing.
mode_t Narrowed(mode_t mode, const QByteArray& list);

// A file system that keeps no access lists answers setting one with this.
bool Refused(int err);

// The copies note a list they could not keep on the device of the copy; the judgement of a copy
// takes the note, so the loss is said once for its volume.
void NoteLost(dev_t device);
bool TakeLost(dev_t device);

}  // namespace AccessList
