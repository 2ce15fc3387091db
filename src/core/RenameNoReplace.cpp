#include "core/RenameNoReplace.h"

#include "core/FolderItem.h"
#include "core/FolderNames.h"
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

// After each change a move makes on disk.
void Step() {
    if (g_moveStep) g_moveStep();
}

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

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

int OpenFolder(int dir, const char* name) {
    return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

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

// ---- a folder moved item by item ------------------------------------------------------------

int MoveFolderByItems(int fromDir, const char* from, int toDir, const char* to, const struct stat& st, int depth,
                      bool* split = nullptr);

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
        for (const QByteArray& name : moved) MoveItem(target.get(), name.constData(), source.get(), st.st_dev, depth);
        if (!moved.empty()) ::futimens(source.get(), times);
    }
    if (::unlinkat(toDir, to, AT_REMOVEDIR) != 0) {
        if (split) *split = true;
    } else {
        Step();
    }
    return err;
}

// The folder that will hold `name` in `dir`, open.
int OpenHolder(int dir, const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (!slash) return dir == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    const QByteArray folder = slash == name ? QByteArray("/") : QByteArray(name, slash - name);
    return ::openat(dir, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// ---- the record of a move of a user's items ---------------------------------------------------
//
// A move that holds a user's items in two places for a while (a folder moved item by item, a
// name changed through a held name) first writes a record beside what it moves, and removes it
// once done. A later run finds the record of a process that ended and finishes the move, so
// items are never left halfway, nor taken for a leftover copy.

// The folder's mode and dates, then each step (from, to): a name in the record's folder or an
// absolute path. Written whole before the move begins: a record without its end was never acted on.
struct Record {
    mode_t mode = 0;
    struct timespec times[2] = {};
    std::vector<std::pair<QByteArray, QByteArray>> steps;
};

constexpr char kRecordEnd[] = "end\n";
constexpr off_t kRecordMost = 1 << 16;

QByteArray Encode(const Record& r) {
    QByteArray out;
    for (const long long n : {(long long)r.mode, (long long)r.times[0].tv_sec, (long long)r.times[0].tv_nsec,
                              (long long)r.times[1].tv_sec, (long long)r.times[1].tv_nsec})
        out += QByteArray::number(n) + '\0';
    for (const auto& [from, to] : r.steps) out += from + '\0' + to + '\0';
    return out + kRecordEnd;
}

bool Decode(const QByteArray& text, Record& r) {
    if (!text.endsWith(kRecordEnd)) return false;
    QList<QByteArray> fields = text.chopped(int(sizeof kRecordEnd) - 1).split('\0');
    if (fields.size() < 8 || !fields.last().isEmpty() || fields.size() % 2 != 0) return false;
    long long n[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        n[i] = fields[i].toLongLong(&ok);
        if (!ok) return false;
    }
    r.mode = mode_t(n[0]);
    r.times[0] = {time_t(n[1]), long(n[2])};
    r.times[1] = {time_t(n[3]), long(n[4])};
    for (qsizetype i = 5; i + 1 < fields.size(); i += 2) {
        if (fields[i].isEmpty() || fields[i + 1].isEmpty()) return false;
        r.steps.emplace_back(fields[i], fields[i + 1]);
    }
    return true;
}

int WriteAll(int fd, const QByteArray& data) {
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, size_t(data.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        at += n;
    }
    return 0;
}

// Written and synced, with its folder, before the move begins.
int WriteRecord(int dir, const Record& r, QByteArray& name) {
    name = TemporaryName::MakeRecord();
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    Step();
    // Some file systems cannot sync: the record is written all the same.
    const auto synced = [](int f) { return ::fsync(f) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    int err = WriteAll(fd, Encode(r));
    if (err == 0 && !synced(fd)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && !synced(dir)) err = errno;
    if (err != 0) ::unlinkat(dir, name.constData(), 0);
    Step();
    return err;
}

void RemoveRecord(int dir, const QByteArray& name) {
    ::unlinkat(dir, name.constData(), 0);
    Step();
}

const char* LastName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The folder open on `dir`, readable from its start whoever read it before.
int Reopen(int dir) { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Whether the folder open on `dir` lists `name` itself: where letter case is ignored, a name looked
// up finds its twin of another case.
bool Listed(int dir, const QByteArray& name) {
    const Fd folder(Reopen(dir));
    std::vector<QByteArray> names;
    return folder.ok() && ReadFolderNames(folder.get(), names) == 0 &&
           std::find(names.begin(), names.end(), name) != names.end();
}

int Rename(int fromDir, const char* from, int toDir, const char* to, bool record);

// What a record names for the folder `to` is to hold (open on `toHolder`): its name when that
// is the record's folder, else its absolute path.
QByteArray RecordedPath(int recordDir, int toHolder, const char* to) {
    struct stat a, b;
    if (::fstat(recordDir, &a) == 0 && ::fstat(toHolder, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return LastName(to);
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(toHolder);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return QByteArray();
    QByteArray folder(path, n);
    if (!folder.endsWith('/')) folder += '/';
    return folder + LastName(to);
}

// A folder moved item by item, with its record in the folder that held it.
int MoveRecorded(int fromDir, const char* from, int toDir, const char* to, const struct stat& st, int toHolder) {
    const Fd fromHolder(OpenHolder(fromDir, from));
    const Fd recordDir(fromHolder.ok() ? Reopen(fromHolder.get()) : -1);
    if (!recordDir.ok()) return errno;
    Record r;
    r.mode = st.st_mode;
    r.times[0] = st.st_atim;
    r.times[1] = st.st_mtim;
    // A name already taken, however it is spelled, needs no record.
    struct stat taken;
    if (::fstatat(toDir, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    const QByteArray target = RecordedPath(recordDir.get(), toHolder, to);
    if (target.isEmpty()) return ENAMETOOLONG;
    r.steps.emplace_back(LastName(from), target);
    QByteArray record;
    if (const int err = WriteRecord(recordDir.get(), r, record)) return err;
    bool split = false;
    const int err = MoveFolderByItems(fromDir, from, toDir, to, st, 0, &split);
    if (!split) RemoveRecord(recordDir.get(), record);
    return err;
}

// ---- finishing a move a record tells of ---------------------------------------------------------

int Merge(int from, int to, dev_t device, int depth);

// `name` in `from` meets `toName` in `to`: a folder is merged into the other, which takes the mode
// and dates of `kept` (else those the folder has now: what it had before is lost where the move
// was cut short), and a second link to one file goes.
int MergeItem(int from, const char* name, int to, const char* toName, dev_t device, int depth,
              const struct stat* kept = nullptr) {
    struct stat a, b;
    if (::fstatat(from, name, &a, AT_SYMLINK_NOFOLLOW) != 0 || ::fstatat(to, toName, &b, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)) {
        const Fd source(OpenFolder(from, name)), target(OpenFolder(to, toName));
        if (!source.ok() || !target.ok()) return errno;
        if (a.st_dev != device) return EBUSY;
        if (const int err = Merge(source.get(), target.get(), device, depth + 1)) return err;
        const struct stat& st = kept ? *kept : a;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::fchmod(target.get(), st.st_mode & 07777);
        ::futimens(target.get(), times);
        Step();
        if (::unlinkat(from, name, AT_REMOVEDIR) != 0) return errno;
        Step();
        return 0;
    }
    // Left by a move through a link cut short; FAT, whose numbers follow names, never links.
    if (!S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_nlink > 1) {
        if (::unlinkat(from, name, 0) != 0) return errno;
        Step();
        return 0;
    }
    return EEXIST;
}

// Every item of `from` into `to`, none over another: whatever cannot go stays where it is.
int Merge(int from, int to, dev_t device, int depth) {
    if (depth >= FolderItem::MaximumDepth) return ELOOP;
    std::vector<QByteArray> names, there;
    if (int err = ReadFolderNames(from, names)) return err;
    if (int err = ReadFolderNames(to, there)) return err;
    std::sort(names.begin(), names.end());
    std::sort(there.begin(), there.end());
    int err = 0;
    for (const QByteArray& name : names) {
        const int e = std::binary_search(there.begin(), there.end(), name)
                          ? MergeItem(from, name.constData(), to, name.constData(), device, depth)
                          : MoveItem(from, name.constData(), to, device, depth);
        if (err == 0) err = e;
    }
    return err;
}

// The folder holding what `path` names, open, and the last name of the path.
int OpenStepFolder(int recordDir, const QByteArray& path, QByteArray& name) {
    if (!path.startsWith('/')) {
        name = path;
        return ::fcntl(recordDir, F_DUPFD_CLOEXEC, 0);
    }
    const qsizetype slash = path.lastIndexOf('/');
    name = path.mid(slash + 1);
    return ::open(slash == 0 ? "/" : path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// One step again, from wherever it stood: nothing when its item has gone on, the rest of its items
// when both folders stand, else the whole move.
int FinishStep(int recordDir, const Record& r, const QByteArray& fromPath, const QByteArray& toPath, bool first) {
    QByteArray from, to;
    const Fd fromDir(OpenStepFolder(recordDir, fromPath, from));
    if (!fromDir.ok()) return errno;
    if (!Listed(fromDir.get(), from)) return 0;
    const Fd toDir(OpenStepFolder(recordDir, toPath, to));
    if (!toDir.ok()) return errno;
    struct stat st;
    if (::fstatat(fromDir.get(), from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!Listed(toDir.get(), to)) {
        // Nothing of it has moved yet: it keeps its own mode and dates.
        const int err = Rename(fromDir.get(), from.constData(), toDir.get(), to.constData(), false);
        // The new name was never made: the first step had not begun, and the item never moved.
        return err == EEXIST && first ? 0 : err;
    }
    struct stat kept = st;
    kept.st_mode = r.mode;
    kept.st_atim = r.times[0];
    kept.st_mtim = r.times[1];
    return MergeItem(fromDir.get(), from.constData(), toDir.get(), to.constData(), st.st_dev, 0, &kept);
}

}  // namespace

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) { return Rename(fromDir, from, toDir, to, true); }

namespace {

int Rename(int fromDir, const char* from, int toDir, const char* to, bool record) {
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return RenameWhole(fromDir, from, toDir, to, false);
    const Fd holder(OpenHolder(toDir, to));
    struct stat dest;
    // Across volumes the rename fails by itself.
    if (holder.ok() && ::fstat(holder.get(), &dest) == 0 && dest.st_dev == st.st_dev &&
        !KeepsRenamedFolders(holder.get(), st.st_dev))
        return record ? MoveRecorded(fromDir, from, toDir, to, st, holder.get())
                      : MoveFolderByItems(fromDir, from, toDir, to, st, 0);
    return RenameWhole(fromDir, from, toDir, to, true);
}

}  // namespace

int RenameThroughHeld(int dir, const QByteArray& from, const QByteArray& to) {
    struct stat st;
    if (::fstatat(dir, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    const Fd recordDir(Reopen(dir));
    if (!recordDir.ok()) return errno;
    const QByteArray held = TemporaryName::MakeHeld();
    Record r;
    r.mode = st.st_mode;
    r.times[0] = st.st_atim;
    r.times[1] = st.st_mtim;
    r.steps = {{from, held}, {held, to}};
    QByteArray record;
    if (const int err = WriteRecord(recordDir.get(), r, record)) return err;
    int err = Rename(dir, from.constData(), dir, held.constData(), false);
    if (err == 0 && (err = Rename(dir, held.constData(), dir, to.constData(), false)) != 0)
        Rename(dir, held.constData(), dir, from.constData(), false);
    // Items left on both sides of a step are for the record to settle.
    if (err == 0 || !Listed(recordDir.get(), held)) RemoveRecord(recordDir.get(), record);
    return err;
}

int FinishInterruptedMove(int dir, const QByteArray& record) {
    const Fd fd(::openat(dir, record.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return errno;
    // Only one of ours says where the user's items go.
    if (!S_ISREG(st.st_mode) || st.st_size > kRecordMost || st.st_uid != ::geteuid()) return EPERM;
    QByteArray text(qsizetype(st.st_size), '\0');
    if (::pread(fd.get(), text.data(), size_t(text.size()), 0) != st.st_size) return EIO;
    Record r;
    if (Decode(text, r)) {
        for (const auto& [from, to] : r.steps)
            if (const int err = FinishStep(dir, r, from, to, from == r.steps.front().first)) return err;
    }
    // A record cut short was written before its move began.
    if (::unlinkat(dir, record.constData(), 0) != 0) return errno;
    Step();
    return 0;
}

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
