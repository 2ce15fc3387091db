#include "fileops/RunDisks.h"

#include "core/DiskCalls.h"
#include "core/NativeName.h"
#include "core/RunLife.h"
#include "system/DiskQuery.h"
#include "system/MountTable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Where {
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;

    // The mounts are compared where both are known (a kernel that gives none tells by the others).
    bool operator==(const Where& o) const {
        return device == o.device && inode == o.inode && (!mountKnown || !o.mountKnown || mount == o.mount);
    }
};

// A folder of the walk: a side's top or a folder entered below it.
struct Folder {
    QByteArray path;  // empty: not checked
    int side = 0;
    Where where;
    // A top that is not the folder the run's start found: nothing of that side is done.
    bool refused = false;
};

// A side as the run's start found it.
struct Expected {
    QByteArray path;  // empty: nothing expected
    QString disk;
    Where where;
    bool found = false;
};

std::mutex g_mutex;
bool g_active = false;
Folder g_sides[2];
QString g_disks[2];
std::vector<Folder> g_entered;
std::vector<Folder> g_mountsEntered;
Expected g_expected[2];
QString g_left;
bool g_covered = false;
// The mounts of the mount table when the walk began.
std::vector<std::uint64_t> g_mountsAtBegin;
// The mounts below the sides' tops then: the names mounted on, by the folder that holds them.
std::map<QByteArray, std::vector<QByteArray>> g_mountedIn;
std::atomic<bool> g_anyMountedIn{false};
// The sides' tops as the kernel names them, and the mount table open since the walk began: the
// kernel marks it when a mount comes or goes (a share mounted once the network is up, an automount),
// and the mounts below the tops are then read again.
QByteArray g_tops[2];
int g_tableFd = -1;

// One call gives the device, the inode and the mount: the mount alone tells a bind mount or a disk
// mounted again at the same place, the device and inode a kernel that does not give mounts.
bool At(int dirFd, const char* name, Where& where, bool ask = false) {
    const DiskCalls::Mark call(dirFd, name);
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH) | (ask ? AT_STATX_FORCE_SYNC : 0);
    if (::statx(dirFd, name, flags, STATX_INO | STATX_MNT_ID, &sx) != 0) return false;
    where.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    where.inode = sx.stx_ino;
    where.mountKnown = (sx.stx_mask & STATX_MNT_ID) != 0;
    where.mount = where.mountKnown ? sx.stx_mnt_id : 0;
    return true;
}

// The mount ids of the process's mount table; false when it cannot be read. Read to its end
// whatever size the system gives the file (it gives none).
bool MountIds(std::vector<std::uint64_t>& ids) {
    ids.clear();
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    QByteArray table;
    char chunk[16384];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) table.append(chunk, qsizetype(n));
    ::close(fd);
    if (n < 0) return false;
    for (const QByteArray& line : table.split('\n')) {
        bool ok = false;
        const qulonglong id = line.left(line.indexOf(' ')).toULongLong(&ok);
        if (ok) ids.push_back(id);
    }
    return true;
}

// Whether the mount is still in the process's mount table: a disk unmounted, lazily as well, is not.
bool Mounted(std::uint64_t mount) {
    std::vector<std::uint64_t> ids;
    // Nothing tells: not said to have left.
    return !MountIds(ids) || std::find(ids.begin(), ids.end(), mount) != ids.end();
}

bool Below(const QByteArray& path, const QByteArray& root) {
    if (root.isEmpty() || !path.startsWith(root)) return false;
    return path.size() == root.size() || root.endsWith('/') || path.at(root.size()) == '/';
}

// The path of the folder open on `fd` as the kernel names it (empty: none).
QByteArray PathOf(int fd) {
    if (fd < 0) return QByteArray();
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    return n > 0 ? QByteArray(target, qsizetype(n)) : QByteArray();
}

// The mounts of the mount table strictly below either top, by the folder that holds each.
std::map<QByteArray, std::vector<QByteArray>> MountsBelow(const QByteArray (&tops)[2]) {
    std::map<QByteArray, std::vector<QByteArray>> found;
    const MountTable table = MountTable::Current();
    for (const MountEntry& e : table.Entries()) {
        const QByteArray point = ToNative(e.mountPoint);
        const qsizetype slash = point.lastIndexOf('/');
        if (slash < 0 || slash == point.size() - 1) continue;
        if (std::none_of(std::begin(tops), std::end(tops),
                         [&point](const QByteArray& top) { return point != top && Below(point, top); }))
            continue;
        std::vector<QByteArray>& names = found[slash == 0 ? QByteArray("/") : point.left(slash)];
        const QByteArray name = point.mid(slash + 1);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return found;
}

// Why a folder of the walk no longer leads where it did (under the lock): its disk left, or
// another mount now lies over it; a folder moved on a disk still there is neither.
void NoteWhy(const Folder& folder, bool found, int error, const Where& now) {
    if (error == ENOTCONN || !folder.where.mountKnown || !Mounted(folder.where.mount)) {
        if (g_left.isEmpty()) g_left = g_disks[folder.side];
    } else if (found && now.mountKnown && now.mount != folder.where.mount) {
        g_covered = true;
    }
}

// A side's top as the walk opened it, checked against what the run's start found on its path;
// `opened` receives where the walk's open led, when it led anywhere.
Folder Top(int side, const FolderItem& folder, int fd, const Expected& expected, bool& opened, Where& at) {
    Folder top;
    top.side = side;
    opened = fd >= 0 && !folder.IsNil() && At(fd, "", top.where);
    at = top.where;
    if (opened) top.path = folder.NativeBytes();
    if (expected.path.isEmpty() || folder.IsNil() || expected.path != folder.NativeBytes()) return top;
    // What the press found is the side, and it alone: a top opened elsewhere (the disk gone and
    // its empty mount folder opened, another disk or folder mounted there) is no part of the run.
    if (!opened || !expected.found || !(top.where == expected.where)) {
        top.path = expected.path;
        top.where = expected.where;
        top.refused = true;
    }
    return top;
}

}  // namespace

namespace RunDisks {

void Expect(const FolderItem& source, const QString& sourceDisk, const FolderItem& target, const QString& targetDisk) {
    Expected e[2];
    const FolderItem* folders[2] = {&source, &target};
    const QString* disks[2] = {&sourceDisk, &targetDisk};
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        if (folders[i]->IsNil()) continue;
        e[i].path = folders[i]->NativeBytes();
        e[i].disk = *disks[i];
        paths << folders[i]->NativePath();
    }
    // Asked off the calling thread: a disk that does not answer is found nowhere, and its side is
    // refused when the walk opens it.
    using Look = std::array<std::pair<bool, Where>, 2>;
    Look look{};
    DiskQuery::Ask<Look>(paths, [p0 = e[0].path, p1 = e[1].path] {
        Look l{};
        if (!p0.isEmpty()) l[0].first = At(AT_FDCWD, p0.constData(), l[0].second);
        if (!p1.isEmpty()) l[1].first = At(AT_FDCWD, p1.constData(), l[1].second);
        return l;
    }, look);
    for (int i = 0; i < 2; ++i) {
        e[i].found = look[i].first;
        e[i].where = look[i].second;
    }
    std::lock_guard lock(g_mutex);
    g_expected[0] = std::move(e[0]);
    g_expected[1] = std::move(e[1]);
}

void Begin(const FolderItem& source, int sourceFd, const QString& sourceDisk, const FolderItem& target, int targetFd,
           const QString& targetDisk, bool* sourceHeld, bool* targetHeld) {
    Expected expected[2];
    {
        std::lock_guard lock(g_mutex);
        expected[0] = std::move(g_expected[0]);
        expected[1] = std::move(g_expected[1]);
        g_expected[0] = Expected();
        g_expected[1] = Expected();
    }
    // Opened before the table is read: a mount placed from then on is told by it.
    const int tableFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    std::vector<std::uint64_t> mounts;
    if (!MountIds(mounts)) mounts.clear();
    // The tops as the kernel names the folders opened, as it names those the walk lists below.
    QByteArray tops[2] = {sourceFd >= 0 ? PathOf(sourceFd) : QByteArray(),
                          targetFd >= 0 ? PathOf(targetFd) : QByteArray()};
    std::map<QByteArray, std::vector<QByteArray>> mountedIn = MountsBelow(tops);
    bool opened[2];
    Where at[2];
    Folder s = Top(0, source, sourceFd, expected[0], opened[0], at[0]);
    Folder t = Top(1, target, targetFd, expected[1], opened[1], at[1]);
    std::lock_guard lock(g_mutex);
    g_sides[0] = std::move(s);
    g_sides[1] = std::move(t);
    // The disk's name as the run's start read it from the pair's stored text, when it gave one.
    g_disks[0] = expected[0].disk.isEmpty() ? sourceDisk : expected[0].disk;
    g_disks[1] = expected[1].disk.isEmpty() ? targetDisk : expected[1].disk;
    g_entered.clear();
    g_mountsEntered.clear();
    g_mountsAtBegin = std::move(mounts);
    g_anyMountedIn = !mountedIn.empty();
    g_mountedIn = std::move(mountedIn);
    g_tops[0] = std::move(tops[0]);
    g_tops[1] = std::move(tops[1]);
    if (g_tableFd >= 0) ::close(g_tableFd);
    g_tableFd = tableFd;
    g_left.clear();
    g_covered = false;
    g_active = true;
    for (int i = 0; i < 2; ++i)
        if (g_sides[i].refused) NoteWhy(g_sides[i], opened[i], 0, at[i]);
    if (sourceHeld) *sourceHeld = !g_sides[0].refused;
    if (targetHeld) *targetHeld = !g_sides[1].refused;
}

bool Enter(const FolderItem& folder, dev_t device, std::uint64_t inode, std::uint64_t mount) {
    std::lock_guard lock(g_mutex);
    if (!g_active || folder.IsNil()) return true;
    // A disk mounted inside a side before the run is walked; a mount placed during it covers what
    // the walk was to find there. Where the table could not be read, nothing tells.
    if (mount != 0 && !g_mountsAtBegin.empty() &&
        std::find(g_mountsAtBegin.begin(), g_mountsAtBegin.end(), mount) == g_mountsAtBegin.end()) {
        g_covered = true;
        return false;
    }
    Folder f;
    f.path = folder.NativeBytes();
    f.side = Below(f.path, g_sides[0].path) ? 0 : 1;
    f.where.device = device;
    f.where.inode = inode;
    f.where.mount = mount;
    f.where.mountKnown = mount != 0;
    // A mount of its own: neither its side's top's nor one entered before.
    const auto sameMount = [&f](const Folder& o) {
        return f.where.mountKnown && o.where.mountKnown ? f.where.mount == o.where.mount
                                                        : f.where.device == o.where.device;
    };
    if (!sameMount(g_sides[f.side]) && std::none_of(g_mountsEntered.begin(), g_mountsEntered.end(), sameMount))
        g_mountsEntered.push_back(f);
    g_entered.push_back(std::move(f));
    return true;
}

std::vector<QByteArray> MountedIn(int fd) {
    std::unique_lock lock(g_mutex);
    // The poll that tells of a change clears the mark: the mounts are read again under the lock, so
    // no other listing looks before they are.
    if (pollfd table{g_tableFd, POLLPRI, 0};
        g_active && g_tableFd >= 0 && ::poll(&table, 1, 0) > 0 && (table.revents & (POLLPRI | POLLERR))) {
        g_mountedIn = MountsBelow(g_tops);
        g_anyMountedIn = !g_mountedIn.empty();
    }
    if (!g_anyMountedIn.load()) return {};
    lock.unlock();
    const QByteArray path = PathOf(fd);
    lock.lock();
    const auto it = g_mountedIn.find(path);
    return it == g_mountedIn.end() ? std::vector<QByteArray>() : it->second;
}

std::vector<QByteArray> EnteredDisks() {
    std::lock_guard lock(g_mutex);
    std::vector<QByteArray> paths;
    paths.reserve(g_mountsEntered.size());
    for (const Folder& f : g_mountsEntered) paths.push_back(f.path);
    return paths;
}

void Leave(const FolderItem& folder) {
    // A worker given up on unwinds after its run's end: the folders are a later run's by then.
    if (RunLife::GivenUp()) return;
    std::lock_guard lock(g_mutex);
    const QByteArray& path = folder.NativeBytes();
    for (auto it = g_entered.end(); it != g_entered.begin();) {
        --it;
        if (it->path == path) {
            g_entered.erase(it);
            return;
        }
    }
}

void End() {
    if (RunLife::GivenUp()) return;
    std::lock_guard lock(g_mutex);
    g_active = false;
    g_anyMountedIn = false;
    g_mountedIn.clear();
    if (g_tableFd >= 0) ::close(g_tableFd);
    g_tableFd = -1;
    g_sides[0] = Folder();
    g_sides[1] = Folder();
    g_entered.clear();
    g_expected[0] = Expected();
    g_expected[1] = Expected();
}

namespace {

// Whether a folder of the walk holding `path` (a side's top or a folder entered) now leads onto
// another mount than the one the walk found it on.
bool CoveredAbove(const QByteArray& path) {
    std::vector<Folder> above;
    {
        std::lock_guard lock(g_mutex);
        for (const Folder& s : g_sides)
            if (s.path != path && Below(path, s.path)) above.push_back(s);
        for (const Folder& f : g_entered)
            if (f.path != path && Below(path, f.path)) above.push_back(f);
    }
    for (const Folder& f : above) {
        Where now;
        if (f.where.mountKnown && At(AT_FDCWD, f.path.constData(), now) && now.mountKnown && now.mount != f.where.mount)
            return true;
    }
    return false;
}

// Holds, and with `item` the item itself must lie on the mount of its folder of the walk.
bool Check(const FolderItem& path, bool afterFailure, const FolderItem* item) {
    Folder folder;
    {
        std::lock_guard lock(g_mutex);
        if (!g_active || path.IsNil()) return true;
        const QByteArray& bytes = path.NativeBytes();
        // The deepest folder of the walk that holds it: the walk enters folders nested, each side's
        // in order, so the last one that holds it is the nearest.
        for (auto it = g_entered.rbegin(); it != g_entered.rend() && folder.path.isEmpty(); ++it)
            if (Below(bytes, it->path)) folder = *it;
        for (const Folder& s : g_sides)
            if (folder.path.isEmpty() && Below(bytes, s.path)) folder = s;
        if (folder.refused) return false;
    }
    if (folder.path.isEmpty()) return true;
    Where now;
    const bool found = At(AT_FDCWD, folder.path.constData(), now, afterFailure);
    const int error = found ? 0 : errno;
    // A thread of a run given up while this look waited on the disk writes nothing more.
    if (RunLife::GivenUp()) return false;
    bool same = found && now == folder.where;
    // Gone from its path on a disk still there: a folder above it of the walk may have been covered.
    const bool coveredAbove = !found && (error == ENOENT || error == ENOTDIR) && folder.where.mountKnown &&
                              Mounted(folder.where.mount) && CoveredAbove(folder.path);
    if (!same) {
        std::lock_guard lock(g_mutex);
        if (coveredAbove) g_covered = true;
        else NoteWhy(folder, found, error, now);
    }
    if (same && item && folder.where.mountKnown) {
        Where at;
        const bool there = At(AT_FDCWD, item->NativeBytes().constData(), at);
        const bool covered = there && at.mountKnown && at.mount != folder.where.mount;
        same = there && !covered;
        if (covered) {
            std::lock_guard lock(g_mutex);
            g_covered = true;
        }
    }
    return same;
}

}  // namespace

bool Holds(const FolderItem& item, bool afterFailure) { return Check(item, afterFailure, nullptr); }

bool Reaches(const FolderItem& item) { return Check(item, false, &item); }

QString Left() {
    std::lock_guard lock(g_mutex);
    return g_left;
}

bool Covered() {
    std::lock_guard lock(g_mutex);
    return g_covered;
}

}  // namespace RunDisks
