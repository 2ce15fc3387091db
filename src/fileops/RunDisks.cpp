#include "fileops/RunDisks.h"

#include "core/RunLife.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

struct Side {
    QByteArray path;  // empty: not checked
    QString disk;
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

struct Where {
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

std::mutex g_mutex;
bool g_active = false;
Side g_sides[2];
QString g_left;

// One call gives the device, the inode and the mount: the mount alone tells a bind mount or a disk
// mounted again at the same place, the device and inode a kernel that does not give mounts.
bool At(int dirFd, const char* name, Where& where, bool ask = false) {
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH) | (ask ? AT_STATX_FORCE_SYNC : 0);
    if (::statx(dirFd, name, flags, STATX_INO | STATX_MNT_ID, &sx) != 0) return false;
    where.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    where.inode = sx.stx_ino;
    where.mountKnown = (sx.stx_mask & STATX_MNT_ID) != 0;
    where.mount = where.mountKnown ? sx.stx_mnt_id : 0;
    return true;
}

Side Record(const FolderItem& folder, int fd, const QString& disk) {
    Side side;
    Where where;
    if (fd < 0 || folder.IsNil() || !At(fd, "", where)) return side;
    side.path = folder.NativeBytes();
    side.disk = disk;
    side.device = where.device;
    side.inode = where.inode;
    side.mount = where.mount;
    side.mountKnown = where.mountKnown;
    return side;
}

// Whether the mount is still in the process's mount table: a disk unmounted, lazily as well, is not.
bool Mounted(std::uint64_t mount) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return true;  // nothing tells: not said to have left
    const QByteArray id = QByteArray::number(qulonglong(mount));
    while (!table.atEnd()) {
        const QByteArray line = table.readLine();
        if (line.startsWith(id) && line.size() > id.size() && line.at(id.size()) == ' ') return true;
    }
    return false;
}

bool Below(const QByteArray& path, const QByteArray& root) {
    if (root.isEmpty() || !path.startsWith(root)) return false;
    return path.size() == root.size() || root.endsWith('/') || path.at(root.size()) == '/';
}

}  // namespace

namespace RunDisks {

void Begin(const FolderItem& source, int sourceFd, const QString& sourceDisk, const FolderItem& target, int targetFd,
           const QString& targetDisk) {
    Side s = Record(source, sourceFd, sourceDisk), t = Record(target, targetFd, targetDisk);
    std::lock_guard lock(g_mutex);
    g_sides[0] = std::move(s);
    g_sides[1] = std::move(t);
    g_left.clear();
    g_active = true;
}

void End() {
    std::lock_guard lock(g_mutex);
    g_active = false;
    g_sides[0] = Side();
    g_sides[1] = Side();
}

bool Holds(const FolderItem& item, bool afterFailure) {
    Side side;
    {
        std::lock_guard lock(g_mutex);
        if (!g_active || item.IsNil()) return true;
        const QByteArray& path = item.NativeBytes();
        for (const Side& s : g_sides)
            if (Below(path, s.path)) {
                side = s;
                break;
            }
    }
    if (side.path.isEmpty()) return true;
    Where now;
    const bool found = At(AT_FDCWD, side.path.constData(), now, afterFailure);
    const int error = found ? 0 : errno;
    // A thread of a run given up while this look waited on the disk writes nothing more.
    if (RunLife::GivenUp()) return false;
    const bool same = found && now.device == side.device && now.inode == side.inode &&
                      now.mountKnown == side.mountKnown && now.mount == side.mount;
    // A folder moved or replaced on a disk still there is no disk that left: only its write is
    // refused. A disk served by a program that has ended (FUSE) is gone, mounted or not.
    if (!same && (error == ENOTCONN || !side.mountKnown || !Mounted(side.mount))) {
        std::lock_guard lock(g_mutex);
        if (g_left.isEmpty()) g_left = side.disk;
    }
    return same;
}

QString Left() {
    std::lock_guard lock(g_mutex);
    return g_left;
}

}  // namespace RunDisks
