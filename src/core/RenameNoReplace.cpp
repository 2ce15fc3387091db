#include "core/RenameNoReplace.h"

#include "core/DiskCalls.h"
#include "core/FolderItem.h"
#include "core/FolderNames.h"
#include "core/RecordedMove.h"
#include "core/TemporaryName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_refuseFlag{false};
std::atomic<bool> g_refuseLinks{false};
std::function<void(int, const char*)> g_folderRenameStep;
std::function<void()> g_moveStep;
std::atomic<bool (*)()> g_stopAsked{nullptr};

bool StopAsked() {
    const auto asked = g_stopAsked.load();
    return asked && asked();
}

int Rename(int fromDir, const char* from, int toDir, const char* to, bool record);

int RenameWithFlag(int fromDir, const char* from, int toDir, const char* to) {
    if (g_refuseFlag) return EINVAL;
    return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int HardLink(int fromDir, const char* from, int toDir, const char* to) {
    if (g_refuseLinks) return EPERM;
    return ::linkat(fromDir, from, toDir, to, 0) == 0 ? 0 : errno;
}

bool FlagRefused(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }
bool LinksRefused(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP; }

// The short race between the check and the rename is accepted only on file systems that
// refuse both the flag and hard links, and for folders.
int RenameIfFree(int fromDir, const char* from, int toDir, const char* to) {
    struct stat existing;
    if (::fstatat(toDir, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

int RenameByLink(int fromDir, const char* from, int toDir, const char* to) {
    int err = HardLink(fromDir, from, toDir, to);
    if (err == 0) {
        if (::unlinkat(fromDir, from, 0) == 0) return 0;
        err = errno;
        ::unlinkat(toDir, to, 0);
        return err;
    }
    return LinksRefused(err) ? RenameIfFree(fromDir, from, toDir, to) : err;
}

// One rename of the item as a whole, whatever it is.
int RenameWhole(int fromDir, const char* from, int toDir, const char* to, bool folder) {
    int err = RenameWithFlag(fromDir, from, toDir, to);
    if (FlagRefused(err)) err = folder ? RenameIfFree(fromDir, from, toDir, to) : RenameByLink(fromDir, from, toDir, to);
    if (err == 0 && folder && g_folderRenameStep) g_folderRenameStep(toDir, to);
    return err;
}

using moves::Fd;
using moves::OpenFolder;

// ---- whether a volume keeps a renamed folder's contents ----------------------------------

// Kernel file systems whose folder renames are known sound.
bool KnownSound(int dir) {
    struct statfs fs;
    if (::fstatfs(dir, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: case XFS_SUPER_MAGIC: case BTRFS_SUPER_MAGIC: case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: case MSDOS_SUPER_MAGIC: case EXFAT_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// 1 when a folder renamed in `dir` is found with its item under the new name, 0 when it lost
// it, -1 when the probe could not run (a read-only folder, a full disk).
int Probe(int dir) {
    const QByteArray first = TemporaryName::Make(), second = TemporaryName::Make();
    const QByteArray inFirst = first + "/kept", inSecond = second + "/kept";
    if (::mkdirat(dir, first.constData(), 0700) != 0) return -1;
    int verdict = -1;
    const int file = ::openat(dir, inFirst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file >= 0) {
        ::close(file);
        if (RenameWhole(dir, first.constData(), dir, second.constData(), true) == 0) {
            // Listed, not looked up: the system's cache of names still finds what was lost.
            const Fd moved(OpenFolder(dir, second.constData()));
            std::vector<QByteArray> names;
            if (moved.ok() && ReadFolderNames(moved.get(), names) == 0)
                verdict = std::find(names.begin(), names.end(), QByteArray("kept")) != names.end() ? 1 : 0;
            ::unlinkat(dir, inSecond.constData(), 0);
            ::unlinkat(dir, second.constData(), AT_REMOVEDIR);
        }
    }
    ::unlinkat(dir, inFirst.constData(), 0);
    ::unlinkat(dir, first.constData(), AT_REMOVEDIR);
    return verdict;
}

// The verdicts of the volumes probed, by device. A device number is given again to another
// volume once the first is unmounted, so they are forgotten whenever the mount table changes.
struct Verdicts {
    std::mutex mutex;
    std::map<dev_t, bool> keeps;
    int mounts = -1;  // the mount table, which reports a change as an exceptional condition
    ~Verdicts() {
        if (mounts >= 0) ::close(mounts);
    }
    // Called with the mutex held.
    void ForgetOnMountChange() {
        if (mounts < 0) mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        struct pollfd p = {mounts, POLLPRI, 0};
        if (mounts >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR))) keeps.clear();
    }
};

Verdicts& TheVerdicts() {
    static Verdicts verdicts;
    return verdicts;
}

bool KeepsRenamedFolders(int dir, dev_t device) {
    if (!g_folderRenameStep && KnownSound(dir)) return true;
    Verdicts& v = TheVerdicts();
    {
        std::lock_guard lock(v.mutex);
        v.ForgetOnMountChange();
        const auto known = v.keeps.find(device);
        if (known != v.keeps.end()) return known->second;
    }
    const int verdict = Probe(dir);
    if (verdict < 0) return false;  // asked again next time
    std::lock_guard lock(v.mutex);
    v.keeps[device] = verdict == 1;
    return verdict == 1;
}

}  // namespace

// ---- a folder moved item by item ------------------------------------------------------------

namespace moves {

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int OpenFolder(int dir, const char* name) {
    return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void Step() {
    DiskCalls::Going();
    if (g_moveStep) g_moveStep();
}

void SetStopAsked(bool (*asked)()) { g_stopAsked = asked; }

// One item of a folder moved by items: a folder the same way, anything else renamed whole and
// dated again (a file system may date it anew as it takes its name).
int MoveItem(int fromDir, const char* name, int toDir, dev_t device, int depth) {
    struct stat st;
    if (::fstatat(fromDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (st.st_dev != device) return EBUSY;  // a mount inside the folder cannot be moved
    if (S_ISDIR(st.st_mode)) return MoveFolderByItems(fromDir, name, toDir, name, st, depth + 1);
    const int err = RenameWhole(fromDir, name, toDir, name, false);
    if (err == 0) {
        Step();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(toDir, name, times, AT_SYMLINK_NOFOLLOW);
        Step();
    }
    return err;
}

// The new folder is made (never over an item), gets every item of the old one, then its mode
// and dates; the old one is removed only once empty. On failure, what was moved goes back;
// `split` says when items are left in both folders all the same.
int MoveFolderByItems(int fromDir, const char* from, int toDir, const char* to, const struct stat& st, int depth,
                      bool* split) {
    if (depth >= FolderItem::MaximumDepth) return ELOOP;
    if (::mkdirat(toDir, to, 0700) != 0) return errno;
    Step();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    int err = 0;
    {
        const Fd source(OpenFolder(fromDir, from));
        if (!source.ok()) err = errno;
        const Fd target(OpenFolder(toDir, to));
        if (!target.ok() && err == 0) err = errno;
        std::vector<QByteArray> names, moved;
        if (err == 0) err = ReadFolderNames(source.get(), names);
        // In a steady order, so a failure midway always meets the same items.
        std::sort(names.begin(), names.end());
        for (const QByteArray& name : names) {
            if (err == 0 && StopAsked()) err = ECANCELED;
            if (err != 0) break;
            err = MoveItem(source.get(), name.constData(), target.get(), st.st_dev, depth);
            if (err == 0) moved.push_back(name);
        }
        // Dated before the old folder goes, which a move cut short would need to date it again.
        if (err == 0) {
            ::fchmod(target.get(), st.st_mode & 07777);  // refused where the file system holds no modes
            ::futimens(target.get(), times);
            Step();
        }
        // Never removes an item: a folder that is not empty stays.
        if (err == 0 && ::unlinkat(fromDir, from, AT_REMOVEDIR) == 0) {
            Step();
            return 0;
        }
        if (err == 0) {
            err = errno;
            ::fchmod(target.get(), 0700);  // its items must come out again
        }
        // Stopped: what was moved stays, for the record to settle as it would a move cut short.
        if (err != ECANCELED) {
            for (const QByteArray& name : moved) MoveItem(target.get(), name.constData(), source.get(), st.st_dev, depth);
            if (!moved.empty()) ::futimens(source.get(), times);
        }
    }
    if (::unlinkat(toDir, to, AT_REMOVEDIR) != 0) {
        if (split) *split = true;
    } else {
        Step();
    }
    return err;
}

int OpenHolder(int dir, const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (!slash) return dir == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    const QByteArray folder = slash == name ? QByteArray("/") : QByteArray(name, slash - name);
    return ::openat(dir, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace moves

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    const DiskCalls::Mark call(toDir, to);
    return Rename(fromDir, from, toDir, to, true);
}

int moves::RenameUnrecorded(int fromDir, const char* from, int toDir, const char* to) {
    return Rename(fromDir, from, toDir, to, false);
}

namespace {

int Rename(int fromDir, const char* from, int toDir, const char* to, bool record) {
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return RenameWhole(fromDir, from, toDir, to, false);
    const Fd holder(moves::OpenHolder(toDir, to));
    struct stat dest;
    // Across volumes the rename fails by itself.
    if (holder.ok() && ::fstat(holder.get(), &dest) == 0 && dest.st_dev == st.st_dev &&
        !KeepsRenamedFolders(holder.get(), st.st_dev))
        return record ? MoveRecorded(fromDir, from, toDir, to, st, holder.get())
                      : moves::MoveFolderByItems(fromDir, from, toDir, to, st, 0);
    return RenameWhole(fromDir, from, toDir, to, true);
}

}  // namespace

int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    return RenameNoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

void SetRenameRefusalsForTests(bool refuseFlag, bool refuseLinks) {
    g_refuseFlag = refuseFlag;
    g_refuseLinks = refuseLinks;
}

void SetMoveStepForTests(std::function<void()> step) { g_moveStep = std::move(step); }

void SetFolderRenameStepForTests(std::function<void(int dir, const char* name)> after) {
    g_folderRenameStep = std::move(after);
    Verdicts& v = TheVerdicts();
    std::lock_guard lock(v.mutex);
    v.keeps.clear();
}
