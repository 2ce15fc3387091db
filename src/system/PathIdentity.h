#pragma once

#include <QString>

// Folder identity for the nesting tests: canonical real paths and device + inode, so
// that a link, a bind mount or a disk mounted inside a folder cannot make a folder
// its own target.
namespace PathIdentity {

// Whether two paths name the same item (links resolved).
bool SameItem(const QString& a, const QString& b);

// Whether `child` is `parent` itself or lies anywhere inside it, also when it is
// reached there through a bind mount of the same file system.
bool IsInside(const QString& child, const QString& parent);

}  // namespace PathIdentity
