/*
 * Decides whether paths meet in the same item by device and inode, and falls back to comparing
 * path text where an item cannot be read. IsInside first climbs from the child to "/"; only when
 * that finds nothing does it search the mount table for other places where the child shows up.
 */
#include "system/PathIdentity.h"

#include "system/MountTable.h"

#include "core/NativeName.h"

#include <QDir>

#include <sys/stat.h>

#include <cstdlib>

namespace {

QString RealPath(const QString& path) {
    if (char* real = ::realpath(ToNative(path).constData(), nullptr)) {
        const QString r = FromNative(QByteArray(real));
        std::free(real);
        return r;
    }
    return QDir::cleanPath(path);
}

QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Whether `path` or one of its ancestors is the item (dev, ino).
bool OnChainOf(QString path, dev_t dev, ino_t ino) {
    for (;;) {
        struct stat st;
        // A missing level is passed over, so a path not made yet is judged by its existing
        // ancestors.
        if (::stat(ToNative(path).constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) return true;
        if (path == QLatin1String("/")) return false;
        path = ParentOf(path);
    }
}

bool TextInside(const QString& inner, const QString& outer) {
    if (outer == QLatin1String("/")) return true;
    return inner == outer || (inner.startsWith(outer) && inner.at(outer.size()) == u'/');
}

}  // namespace

namespace PathIdentity {

bool SameItem(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (::stat(ToNative(a).constData(), &sa) == 0 && ::stat(ToNative(b).constData(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return RealPath(a) == RealPath(b);
}

bool IsInside(const QString& child, const QString& parent) {
    const QString realChild = RealPath(child);
    const QString realParent = RealPath(parent);
    struct stat ps;
    if (::stat(ToNative(realParent).constData(), &ps) != 0) return TextInside(realChild, realParent);
    if (OnChainOf(realChild, ps.st_dev, ps.st_ino)) return true;

    // The child's file system may also be mounted (bound) somewhere inside the parent:
    // then the child is visible inside the parent too.
    const MountTable table = MountTable::Current();
    const MountEntry* mount = table.ForPath(realChild);
    if (!mount) return false;
    QString rel = realChild.mid(mount->mountPoint == QLatin1String("/") ? 0 : mount->mountPoint.size());
    // With /data mounted from root "/", /data/photos/x is /photos/x within the file system. A
    // second mount of that device with root /photos shows it too, and if that mount point is the
    // parent or lies below it, the answer is true.
    const QString inFs = QDir::cleanPath(mount->root + u'/' + rel);
    for (const MountEntry& e : table.Entries()) {
        // Entries() refers to the same vector ForPath pointed into, so the address tells the
        // child's own mount apart.
        if (e.device != mount->device || &e == mount) continue;
        if (!TextInside(inFs, QDir::cleanPath(e.root))) continue;
        if (OnChainOf(e.mountPoint, ps.st_dev, ps.st_ino)) return true;
    }
    return false;
}

}  // namespace PathIdentity
