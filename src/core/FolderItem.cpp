/*
 * Works on files and folders through an absolute native path in bytes, path_, whose empty value is
 * the Nil item that RequireValue turns into an exception. Renames, moves and copies open the
 * parent folders first and then work on names relative to those descriptors. Copies go through
 * CopyItem (temporary name, then rename) or CopyItemAs (straight to the given name), and both
 * recurse through CopyEntry. The copying helpers throw an IOException on failure, while the
 * renaming and removing ones return an errno that the caller turns into one with Fail.
 */
#include "core/FolderItem.h"

#include "core/DiskCalls.h"

#include "core/AccessList.h"
#include "core/Exceptions.h"
#include "core/FolderNames.h"
#include "core/ItemState.h"
#include "core/MountId.h"
#include "core/NativeName.h"
#include "core/OwnFiles.h"
#include "core/RecordedMove.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Read by IsAlias on whatever thread tests an item, hence atomic.
std::atomic<bool> g_lnkAliases{false};

// Builds the exception and leaves the throw to the caller. Fail(ENOENT, "open", "/a/b") carries
// the context "open /a/b".
IOException Fail(int err, const char* what, const QByteArray& path) {
    return IOErrorFromErrno(err, QString::fromLatin1(what) + QLatin1Char(' ') + FromNative(path));
}

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // The source is left at -1, so one owner at a time closes the descriptor.
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        // Without this test a self-assignment would close the descriptor and then keep its dead
        // number.
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Hands the descriptor over without closing it; from here on closing is the caller's duty.
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

// Collapses "//", "/./" and a trailing "/"; a relative path is taken from the current folder.
QByteArray NormalisePath(QByteArray p) {
    if (p.isEmpty()) return {};
    if (p.at(0) != '/') {
        std::vector<char> buf(PATH_MAX);
        // With no readable current folder a relative path has no meaning, and the empty result
        // makes the item Nil.
        if (!::getcwd(buf.data(), buf.size())) return {};
        p = QByteArray(buf.data()) + '/' + p;
    }
    QByteArray out;
    out.reserve(p.size());
    // ".." is kept, because dropping it with the part before it would name another folder when
    // that part is a link. "/a/./b//../c/" gives "/a/b/../c".
    for (const QByteArray& part : p.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        out += '/';
        out += part;
    }
    // "/", "//" and "/." leave no parts at all and mean the root.
    if (out.isEmpty()) out = "/";
    return out;
}

// "/a/b" gives "/a" and the name "b"; "/a" gives "/" and "a"; the root gives "/" and an empty
// name, which is why several callers test for the root themselves.
QByteArray SplitParent(const QByteArray& path, QByteArray* name) {
    const qsizetype slash = path.lastIndexOf('/');
    if (name) *name = path.mid(slash + 1);
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The root already ends in a slash, so "/" and "a" must give "/a" and not "//a". The name is
// expected to be a single part, checked by the caller.
QByteArray Join(const QByteArray& folder, const QByteArray& name) {
    // One allocation: every child item of a walk goes through here.
    const bool root = folder == "/";
    QByteArray out;
    out.reserve((root ? 0 : folder.size()) + 1 + name.size());
    if (!root) out.append(folder);
    out.append('/').append(name);
    return out;
}

// Acts when the last part of the path is a link; realpath then resolves links in the parent
// folders as well. A path whose last part is no link comes back unchanged, even if it leads
// through linked folders.
QByteArray ResolveLink(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) return path;  // dangling: the link stays itself
    QByteArray out(real);
    std::free(real);
    return out;
}

// An O_PATH descriptor needs no read permission on the folder and serves as the base of the *at
// calls. It cannot be listed; code that needs the names must open the folder again.
Fd OpenFolderOf(const QByteArray& folderPath) {
    return Fd(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Compared as text and not as bytes, so letters beyond ASCII match across case too.
bool SameCaseless(const QByteArray& a, const QByteArray& b) {
    return QString::compare(FromNative(a), FromNative(b), Qt::CaseInsensitive) == 0;
}

// Whether `to` names the item `from` names: the same inode, or, where inode numbers follow the
// name looked up (FAT through FUSE), a listing that holds `from` and nothing named `to` exactly.
bool OneItemUnderBothNames(int dir, const QByteArray& from, const QByteArray& to) {
    struct stat a, b;
    if (::fstatat(dir, from.constData(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(dir, to.constData(), &b, AT_SYMLINK_NOFOLLOW) != 0 || a.st_dev != b.st_dev)
        return false;
    if (a.st_ino == b.st_ino) return true;
    // Opened anew through "." because dir may be an O_PATH descriptor, which cannot be read.
    const Fd listed(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<QByteArray> names;
    if (!listed.ok() || ReadFolderNames(listed.get(), names) != 0) return false;
    // Renaming "Readme" to "README": a listing with just "Readme" means one item answers to both
    // names. If "README" is listed too, it is a separate item and must not be overwritten.
    return std::find(names.begin(), names.end(), to) == names.end() &&
           std::find(names.begin(), names.end(), from) != names.end();
}

// A rename that also changes only the case of a name: on a case-insensitive file system the
// new name finds the item itself, so it goes through a held name.
int RenameInFolder(int dir, const QByteArray& from, const QByteArray& to) {
    // The plain rename is tried first. Only a taken name that differs from the old one by case
    // alone goes on to the costlier check, and a real second item still gives EEXIST.
    const int err = RenameNoReplace(dir, from.constData(), dir, to.constData());
    if (err != EEXIST || !SameCaseless(from, to)) return err;
    if (!OneItemUnderBothNames(dir, from, to)) return EEXIST;
    return RenameThroughHeld(dir, from, to);
}

// This type is local to the file, so callers recognise a stopped copy by its ErrorNumber(),
// ECANCELED.
struct CopyCancelled : IOException {
    CopyCancelled() : IOException(QStringLiteral("Copy stopped"), ECANCELED) {}
};

// Run at the start of each CheckStop. It is a plain function object without a lock, so set it
// while no copy is running.
std::function<void()> g_copyStep;
// Zero leaves the decision to the real system call. Any other value is taken as the errno of a
// refusal, and the call is not made.
std::atomic<int> g_modeRefusal{0};
std::atomic<int> g_listRefusal{0};

// A file system that holds no permissions (FAT and exFAT, a phone, some shares) refuses to set
// them even on the copy it has just made, with one of these: the copy keeps its data and date
// all the same. Any other refusal is a failure of the copy.
void SetCopyMode(int fd, mode_t mode, const char* name) {
    const int refusal = g_modeRefusal.load(std::memory_order_relaxed);
    const int err = refusal != 0 ? refusal : ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (err != 0 && err != ENOSYS && err != EOPNOTSUPP && err != EPERM) throw Fail(err, "chmod", name);
}

// The source's access lists go with the copy, set while the copy is still closed to everyone
// but its owner; gives the mode to set next, which leaves a list as it is (the mode's group bits
// are the list's mask). Where the target keeps no lists, the group keeps only what the list's
// own group entry allowed, never the mask: no one does on the copy what the list kept them from.
mode_t CopyAccessLists(int in, int out, mode_t mode, bool folder, const char* name) {
    bool lost = false;
    for (const char* list : {AccessList::Access, AccessList::Default}) {
        // Default lists belong to folders, so a file is done after its access list.
        if (list == AccessList::Default && !folder) break;
        int err = 0;
        const QByteArray value = AccessList::Read(in, list, err);
        if (err != 0) throw Fail(err, "read access list", name);
        // An empty value means the source has no such list, and nothing needs setting.
        if (value.isEmpty()) continue;
        const int refusal = g_listRefusal.load(std::memory_order_relaxed);
        err = refusal != 0                                                              ? refusal
              : ::fsetxattr(out, list, value.constData(), size_t(value.size()), 0) == 0 ? 0
                                                                                        : errno;
        if (err == 0) continue;
        if (!AccessList::Refused(err)) throw Fail(err, "set access list", name);
        lost = true;
        // Only the access list governs the item itself. A lost default list would have shaped
        // items created later in the folder, so it leaves this mode alone.
        if (list == AccessList::Access) mode = AccessList::Narrowed(mode, value);
    }
    struct stat st;
    // The device noted is that of the copy, not of the source. If fstat fails only the note is
    // lost and the copy goes on.
    if (lost && ::fstat(out, &st) == 0) AccessList::NoteLost(st.st_dev);
    return mode;
}

// One job serves the whole recursion and is passed as const, which is why the flag for created
// items is mutable.
struct CopyJob {
    const std::function<bool()>* shouldStop = nullptr;
    // Device of the top item; CopyFolder compares each folder with it to decide whether to go in.
    dev_t topDevice = 0;
    // The program's own files, left out of a folder copied wherever they lie in it.
    OwnFiles own;
    // Something was created: the top item comes first, so only what the copy made is ever undone.
    mutable bool made = false;
    // Both a null pointer (a move) and an empty function (CopyTo without a callback) mean that
    // nobody can stop the copy. A stop leaves by exception, so the clean-up in CopyItemAs runs as
    // for a failure.
    void CheckStop() const {
        if (g_copyStep) g_copyStep();
        if (shouldStop && *shouldStop && (*shouldStop)()) throw CopyCancelled();
    }
};

// The mount a removal stays on: that of the folder holding the removed item.
struct TreeHome {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

int RemoveTreeBelow(int dir, const char* name, bool force, const TreeHome& home, int depth);

// Removes a tree without following links and without entering another mount (another file
// system or a bind mount). With force, folders of our own partial copy are made writable first.
// Returns 0 or the first errno met.
int RemoveTree(int dir, const char* name, bool force) {
    const DiskCalls::Mark call(dir, name);
    struct stat st;
    TreeHome home;
    if (::fstat(dir, &st) != 0) return errno;
    // Taken from the containing folder and not from the item, so an item that is itself a mount
    // point is refused with EXDEV instead of being emptied.
    home.device = st.st_dev;
    home.mountKnown = MountId::At(dir, "", home.mount);
    return RemoveTreeBelow(dir, name, force, home, 0);
}

// Goes depth first: lists the folder, removes each child, then the emptied folder. A failing child
// does not stop its siblings, so as much as possible goes, and the first errno is the one
// reported.
int RemoveTreeBelow(int dir, const char* name, bool force, const TreeHome& home, int depth) {
    const DiskCalls::Mark call(dir, name);
    struct stat st;
    // An item that has already gone counts as removed.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    // Links land here too, as the look-up does not follow them; the link goes and its target
    // stays.
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name, 0) == 0 ? 0 : errno;
    // CopyFolder makes folders at depths below MaximumDepth, so this limit still reaches
    // everything a partial copy can contain.
    if (depth > FolderItem::MaximumDepth) return ELOOP;
    if (st.st_dev != home.device || !MountId::OnMount(dir, name, home.mount, home.mountKnown)) return EXDEV;
    int first = 0;
    {
        // If the folder was swapped for a link since the look-up, O_NOFOLLOW makes the open fail,
        // and nothing behind the link is removed.
        Fd fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A finished folder of the copy already has its final mode. One without the read bit, such
        // as 0300, cannot be opened for listing until it is made 0700.
        if (!fd.ok() && force && errno == EACCES && ::fchmodat(dir, name, 0700, 0) == 0)
            fd = Fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.ok()) return errno;
        // A folder with mode 0500 opens without trouble, but its entries cannot be unlinked until
        // the owner may write to it.
        if (force) ::fchmod(fd.get(), 0700);
        // closedir closes the descriptor it was given, so it gets a duplicate; the original is
        // still needed for the children below.
        DIR* d = ::fdopendir(::dup(fd.get()));
        if (!d) return errno;
        // All names are collected before the first removal, so deleting entries cannot disturb the
        // reading of the folder.
        std::vector<QByteArray> names;
        errno = 0;
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.emplace_back(e->d_name);
        }
        if (errno != 0) first = errno;
        ::closedir(d);
        for (const QByteArray& n : names) {
            const int err = RemoveTreeBelow(fd.get(), n.constData(), force, home, depth + 1);
            if (err && !first) first = err;
        }
    }
    // When a child stayed behind this fails as well, but the child's own errno is kept because it
    // names the cause.
    if (::unlinkat(dir, name, AT_REMOVEDIR) != 0 && !first) first = errno;
    return first;
}

void CopyEntry(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
               const CopyJob& job, int depth);

// Bytes [from, to) at the same offsets in both files: copy_file_range, or read and write where
// the file systems cannot do it. Gives the offset written up to (short when the source shrank).
off_t CopyRange(int in, int out, off_t from, off_t to, bool& useRange, std::vector<char>& buf, const CopyJob& job) {
    // At most 8 MiB per round, so a stop request is noticed between rounds: a range of 20 MiB goes
    // as 8, 8 and 4 when each call copies all it was asked to.
    constexpr size_t kChunk = 8u << 20;
    // The two offsets are equal at the top of each round. This is what lets the copy change from
    // one method to the other midway.
    off_t inOff = from, outOff = from;
    while (inOff < to) {
        job.CheckStop();
        const size_t want = size_t(std::min<off_t>(to - inOff, off_t(kChunk)));
        if (useRange) {
            const DiskCalls::Mark call(out);
            // Given pointers, the kernel advances both offsets itself and leaves the files' own
            // positions alone, so a partial copy needs no extra bookkeeping.
            const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, want, 0);
            if (n > 0) continue;
            if (n == 0) return outOff;  // the source has become shorter
            const int err = errno;
            if (err == EINTR) continue;
            if (err != EXDEV && err != EINVAL && err != ENOSYS && err != EOPNOTSUPP && err != EBADF)
                throw IOErrorFromErrno(err, QStringLiteral("copy_file_range"));
            // These errnos mean that the call does not work for this pair of files. Copying goes
            // on from the offset reached, and since the flag belongs to the caller, later ranges
            // of the file do not try again.
            useRange = false;
        }
        // The buffer of 1 MiB is allocated when first needed and kept by the caller for the file's
        // other ranges.
        if (buf.empty()) buf.resize(1u << 20);
        ssize_t n;
        {
            const DiskCalls::Mark call(in);
            n = ::pread(in, buf.data(), std::min(want, buf.size()), inOff);
        }
        if (n == 0) return outOff;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IOErrorFromErrno(errno, QStringLiteral("read"));
        }
        const DiskCalls::Mark call(out);
        // pwrite may take fewer bytes than offered, so it is repeated until the block is out. The
        // input offset moves only after that.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buf.data() + done, size_t(n - done), outOff);
            DiskCalls::Going();
            if (w < 0) {
                if (errno == EINTR) continue;
                throw IOErrorFromErrno(errno, QStringLiteral("write"));
            }
            done += w;
            outOff += w;
        }
        inOff += n;
    }
    return outOff;
}

// Only the data ranges of the source are written, so the holes of a sparse file stay holes;
// the size set at the end keeps a hole that ends the file (or a source that shrank meanwhile).
void CopyFileData(int in, int out, off_t size, dev_t device, const CopyJob& job) {
    // A file system that cannot clone says so for every file: asked once per run of such copies.
    static std::atomic<std::uint64_t> refusing{0};  // the device that refused, plus one
    // Zero means that no device has refused yet, hence the plus one. Only the latest refusing
    // device is remembered; a stale or overwritten value costs one more ioctl and nothing else, so
    // relaxed order is enough.
    if (refusing.load(std::memory_order_relaxed) != std::uint64_t(device) + 1) {
        const DiskCalls::Mark call(out);
        // A clone shares the whole content with the source, so no data is left to write.
        if (::ioctl(out, FICLONE, in) == 0) return;
        // Another mount refuses with EXDEV, which says nothing of the file system.
        if (errno == EOPNOTSUPP || errno == ENOTTY) refusing.store(std::uint64_t(device) + 1, std::memory_order_relaxed);
    }
    bool useRange = true;
    std::vector<char> buf;
    off_t written = 0;
    // Each round finds the next data range. With 12288 bytes and a hole from 4096 to 8192, the
    // first round writes 0 to 4096, and the second seeks from 4096 to the data at 8192 and writes
    // up to 12288.
    for (off_t pos = 0; pos < size;) {
        job.CheckStop();
        const DiskCalls::Mark call(in);
        off_t data = ::lseek(in, pos, SEEK_DATA);
        off_t hole = size;
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole is left
            if (errno != EINVAL && errno != EOPNOTSUPP) throw IOErrorFromErrno(errno, QStringLiteral("seek"));
            // hole still equals size here, so everything that remains is copied as one range.
            data = pos;  // a file system that cannot tell holes: all of it is data
        } else {
            hole = ::lseek(in, data, SEEK_HOLE);
            // A source that grew since its size was taken is cut at that size; a failed search for
            // the hole also means copying up to it.
            if (hole < 0 || hole > size) hole = size;
        }
        if (data >= size) break;
        written = CopyRange(in, out, data, hole, useRange, buf, job);
        pos = hole;
    }
    const DiskCalls::Mark call(out);
    // A file of 12288 bytes with data in the first 4096 alone arrives here with written at 4096,
    // and ftruncate adds the rest as a hole.
    if (written != size && ::ftruncate(out, size) != 0) throw IOErrorFromErrno(errno, QStringLiteral("truncate"));
}

void CopyRegularFile(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
                     const CopyJob& job) {
    const DiskCalls::Mark call(srcDir, srcName);
    Fd in(::openat(srcDir, srcName, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!in.ok()) throw Fail(errno, "open", srcName);
    struct stat now;
    if (::fstat(in.get(), &now) != 0) throw Fail(errno, "stat", srcName);
    // The name was looked up before it was opened and may lead to another file by now. Device and
    // inode must match the look-up, or the copy fails with EAGAIN.
    if (!S_ISREG(now.st_mode) || now.st_ino != st.st_ino || now.st_dev != st.st_dev)
        throw Fail(EAGAIN, "changed while copied", srcName);
    const DiskCalls::Mark written(dstDir, dstName);
    // O_EXCL refuses a name that somebody took in the meantime. Mode 0600 keeps the data from
    // others until the access lists and the final mode are set.
    Fd out(::openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok()) throw Fail(errno, "create", dstName);
    // Set right after the creation and no sooner: if creating fails because the name is taken, the
    // clean-up must not remove the other item.
    job.made = true;
    CopyFileData(in.get(), out.get(), now.st_size, now.st_dev, job);
    // The inner call runs first, setting the lists and giving the mode that may then be applied.
    // 07777 keeps the set-id and sticky bits along with the permissions.
    SetCopyMode(out.get(), CopyAccessLists(in.get(), out.get(), now.st_mode & 07777, false, dstName), dstName);
    // Dates come after the data, since each write would move the modification date again.
    const struct timespec times[2] = {now.st_atim, now.st_mtim};
    if (::futimens(out.get(), times) != 0) throw Fail(errno, "utimens", dstName);
    // Closed by hand because some file systems, network ones above all, report a failed write only
    // at close, and the destructor drops that result. release() prevents a second close.
    if (::close(out.release()) != 0) throw Fail(errno, "close", dstName);
}

void CopyFolder(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
                const CopyJob& job, int depth) {
    // The top item has depth 0. Hitting the limit fails the whole copy, and what was made so far
    // is removed.
    if (depth >= FolderItem::MaximumDepth) throw StackOverflowException();
    const DiskCalls::Mark call(srcDir, srcName);
    Fd src(::openat(srcDir, srcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!src.ok()) throw Fail(errno, "open", srcName);
    struct stat opened;
    if (::fstat(src.get(), &opened) != 0) throw Fail(errno, "stat", srcName);
    if (opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) throw Fail(EAGAIN, "changed while copied", srcName);
    std::optional<DiskCalls::Mark> written(std::in_place, dstDir, dstName);
    // Owner-only and writable while it is filled; the source's own mode may forbid creating
    // anything inside.
    if (::mkdirat(dstDir, dstName, 0700) != 0) throw Fail(errno, "mkdir", dstName);
    job.made = true;
    Fd dst(::openat(dstDir, dstName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.ok()) throw Fail(errno, "open", dstName);
    written.reset();
    // A file system mounted inside the tree is not entered: its mount point is copied empty.
    if (st.st_dev == job.topDevice) {
        DIR* d = ::fdopendir(::dup(src.get()));
        if (!d) throw Fail(errno, "opendir", srcName);
        std::vector<QByteArray> names;
        errno = 0;
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || TemporaryName::Ours(e->d_name))
                continue;
            names.emplace_back(e->d_name);
            // readdir returns null both at the end and on failure, and only errno tells them
            // apart. It is cleared each round because storing the name may have changed it.
            errno = 0;
        }
        // Saved before closedir, which may overwrite it.
        const int err = errno;
        ::closedir(d);
        if (err != 0) throw Fail(err, "readdir", srcName);
        for (const QByteArray& n : names) {
            job.CheckStop();
            DiskCalls::Going();
            struct stat cst;
            if (::fstatat(src.get(), n.constData(), &cst, AT_SYMLINK_NOFOLLOW) != 0) throw Fail(errno, "stat", n);
            // Matched by device and inode, so the program's files are left out whatever name they
            // have in this folder.
            if (job.own.Holds(std::uint64_t(cst.st_dev), std::uint64_t(cst.st_ino))) continue;
            CopyEntry(src.get(), n.constData(), cst, dst.get(), n.constData(), job, depth + 1);
        }
    }
    const DiskCalls::Mark settled(dstDir, dstName);
    // Mode and dates wait until the children are in place: a read-only mode would block creating
    // them, and each new entry changes the folder's modification date. st predates the listing, so
    // the access date is the one from before this copy read the folder.
    SetCopyMode(dst.get(), CopyAccessLists(src.get(), dst.get(), st.st_mode & 07777, true, dstName), dstName);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(dst.get(), times) != 0) throw Fail(errno, "utimens", dstName);
}

void CopyLink(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
              const CopyJob& job) {
    // One byte more than the reported size makes growth visible: for a size of 10 the buffer holds
    // 11, and a result of 11 means that the target text is now longer. A reported size of 0 gives
    // no measure, so PATH_MAX is used.
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const DiskCalls::Mark call(dstDir, dstName);
    const ssize_t n = ::readlinkat(srcDir, srcName, target.data(), target.size());
    if (n < 0) throw Fail(errno, "readlink", srcName);
    if (size_t(n) >= target.size()) throw Fail(EAGAIN, "changed while copied", srcName);
    // readlinkat does not end the text with a zero byte, and symlinkat needs one.
    target[size_t(n)] = '\0';
    // The target text is taken over unchanged, so a relative link is read from its new place.
    if (::symlinkat(target.data(), dstDir, dstName) != 0) throw Fail(errno, "symlink", dstName);
    job.made = true;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW) != 0) throw Fail(errno, "utimens", dstName);
}

// Picks the way of copying by the type in st, which must come from a look-up that does not follow
// links; otherwise a link would be copied as the thing it points to.
void CopyEntry(int srcDir, const char* srcName, const struct stat& st, int dstDir, const char* dstName,
               const CopyJob& job, int depth) {
    job.CheckStop();
    if (S_ISREG(st.st_mode)) {
        CopyRegularFile(srcDir, srcName, st, dstDir, dstName, job);
    } else if (S_ISDIR(st.st_mode)) {
        CopyFolder(srcDir, srcName, st, dstDir, dstName, job, depth);
    } else if (S_ISLNK(st.st_mode)) {
        CopyLink(srcDir, srcName, st, dstDir, dstName, job);
    } else {
        // Pipes, sockets and devices are made anew, as an archive copy does.
        const DiskCalls::Mark call(dstDir, dstName);
        // Making a device node takes privilege. Without it the whole copy fails here and is
        // undone.
        if (::mknodat(dstDir, dstName, st.st_mode, st.st_rdev) != 0) throw Fail(errno, "mknod", dstName);
        job.made = true;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW) != 0) throw Fail(errno, "utimens", dstName);
    }
}

// The whole copy of (srcDir, name) as (dstDir, target), which must be free; what the copy
// wrote goes when it fails or is stopped.
void CopyItemAs(int srcDir, const QByteArray& name, int dstDir, const QByteArray& target,
                const std::function<bool()>* shouldStop, const ItemState* expected = nullptr) {
    struct stat st;
    std::optional<DiskCalls::Mark> call(std::in_place, srcDir, name);
    if (::fstatat(srcDir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw Fail(errno, "stat", name);
    call.emplace(dstDir, target);
    // What is opened below is checked to be this very item, so nothing else is read.
    if (expected && expected->present &&
        (std::uint64_t(st.st_dev) != expected->device || std::uint64_t(st.st_ino) != expected->inode))
        throw Fail(EAGAIN, "changed while copied", name);
    // Besides refusing early, the look-up leaves the free name known to the system, so creating
    // it holds the folder's lock for less time (measured: a folder of many files fills faster).
    struct stat existing;
    // Only a successful look-up proves the name taken. If it is taken after this point, the
    // creating call itself refuses.
    if (::fstatat(dstDir, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        throw Fail(EEXIST, "copy to", target);
    CopyJob job;
    job.shouldStop = shouldStop;
    job.topDevice = st.st_dev;
    // The program's own files matter only while walking a folder, so a single file is spared the
    // query.
    if (S_ISDIR(st.st_mode)) job.own = OwnFiles::Now();
    call.reset();
    try {
        CopyEntry(srcDir, name.constData(), st, dstDir, target.constData(), job, 0);
        // Catches a stop requested during the last entry, so the copy is undone instead of being
        // reported as complete.
        job.CheckStop();
    } catch (...) {
        // Forced, because finished folders may already be read-only. The result is ignored so that
        // the caller gets the error that ended the copy and not one from the clean-up.
        if (job.made) RemoveTree(dstDir, target.constData(), true);
        throw;
    }
}

// The whole copy of (srcDir, name) into dstDir under the same name, through a temporary name.
void CopyItem(int srcDir, const QByteArray& name, int dstDir, const std::function<bool()>* shouldStop) {
    const DiskCalls::Mark call(dstDir, name);
    struct stat existing;
    // Refuses before any data is copied; the rename at the end checks again.
    if (::fstatat(dstDir, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) throw Fail(EEXIST, "copy to", name);
    QByteArray temp;
    // A name counts as free as soon as its look-up fails. Attempts 0 to 1000 may meet taken names;
    // one more gives up with EEXIST.
    for (int attempt = 0;; ++attempt) {
        temp = TemporaryName::Make();
        struct stat t;
        if (::fstatat(dstDir, temp.constData(), &t, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (attempt > 1000) throw Fail(EEXIST, "temporary name", temp);
    }
    // Built under the temporary name, so an unfinished copy does not appear under the final one.
    CopyItemAs(srcDir, name, dstDir, temp, shouldStop);
    // If the final name was taken while the copy ran, the item there stays and the finished copy
    // is dropped.
    if (const int err = RenameNoReplace(dstDir, temp.constData(), dstDir, name.constData())) {
        RemoveTree(dstDir, temp.constData(), true);
        throw Fail(err, "rename", name);
    }
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

FolderItem::FolderItem(const QString& path, PathModes mode, bool resolve) {
    // Input that cannot be used leaves path_ empty, giving a Nil item and not an exception.
    QByteArray bytes;
    if (mode == PathModes::Native) {
        bytes = ToNative(path);
    } else {
        const QString lower = path.left(7).toLower();
        if (lower != QLatin1String("file://")) return;
        QString rest = path.mid(7);
        if (!rest.startsWith(QLatin1Char('/'))) {
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            const QString host = rest.left(slash < 0 ? rest.size() : slash);
            if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return;
            rest = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
        }
        bytes = QByteArray::fromPercentEncoding(ToNative(rest));
    }
    // Checked after decoding, since "%00" turns into a zero byte only then. C calls would end the
    // path there and act on another item.
    if (bytes.contains('\0')) return;
    path_ = NormalisePath(bytes);
    if (resolve && !path_.isEmpty()) path_ = ResolveLink(path_);
}

// Follows the constructor's rules for a native path but takes the bytes as they are, without a
// detour through text.
FolderItem FolderItem::FromNativeBytes(const QByteArray& path, bool resolve) {
    FolderItem f;
    if (path.contains('\0')) return f;
    f.path_ = NormalisePath(path);
    if (resolve && !f.path_.isEmpty()) f.path_ = ResolveLink(f.path_);
    return f;
}

void FolderItem::SetLnkFilesAreAliases(bool on) { g_lnkAliases = on; }
bool FolderItem::LnkFilesAreAliases() { return g_lnkAliases; }

// Called before path_ reaches a system call, where an empty path would fail with a misleading
// error.
void FolderItem::RequireValue() const {
    if (path_.isEmpty()) throw NilObjectException(QStringLiteral("FolderItem is Nil"));
}

// ---- names and paths ----------------------------------------------------------------------

QByteArray FolderItem::NameBytes() const {
    RequireValue();
    // Nothing follows the root's slash, so the root is its own name.
    if (path_ == "/") return path_;
    return path_.mid(path_.lastIndexOf('/') + 1);
}

QByteArray FolderItem::ParentBytes() const { return SplitParent(path_, nullptr); }

QString FolderItem::Name() const { return FromNative(NameBytes()); }

void FolderItem::SetName(const QString& name) {
    RequireValue();
    const QByteArray newName = ToNative(name);
    // The new name must be a single part: a slash would turn the renaming into a move, and "." and
    // ".." name folders that exist already.
    if (newName.isEmpty() || newName.contains('/') || newName.contains('\0') || newName == "." || newName == "..")
        throw IOErrorFromErrno(EINVAL, QStringLiteral("rename to ") + name);
    if (path_ == "/") throw IOErrorFromErrno(EBUSY, QStringLiteral("rename /"));
    QByteArray oldName;
    const QByteArray folder = SplitParent(path_, &oldName);
    // An unchanged name succeeds without touching the disk, even for an item that does not exist.
    if (oldName == newName) return;
    // A copy, because path_ is assigned below while the mark is still in scope.
    const QByteArray at = path_;
    const DiskCalls::Mark call(at);
    Fd dir = OpenFolderOf(folder);
    if (!dir.ok()) throw Fail(errno, "open", folder);
    if (const int err = RenameInFolder(dir.get(), oldName, newName)) throw Fail(err, "rename", path_);
    // Reached only after the rename succeeded, so a failure leaves the item at its old path. Other
    // FolderItem objects for this item or its children keep their old paths.
    path_ = Join(folder, newName);
    listing_.reset();
}

QString FolderItem::NativePath() const {
    RequireValue();
    return FromNative(path_);
}

// The reference points into this item, so it must not outlive the item or be held across SetName.
const QByteArray& FolderItem::NativeBytes() const {
    RequireValue();
    return path_;
}

QString FolderItem::ShellPath() const {
    RequireValue();
    QString text = FromNative(path_);
    // Inside single quotes the shell treats every other character literally, so only the quote
    // itself needs work: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString FolderItem::URLPath() const {
    RequireValue();
    QByteArray url = "file://" + path_.toPercentEncoding("/");
    if (path_ != "/" && IsFolder()) url += '/';
    return QString::fromLatin1(url);
}

QString FolderItem::Extension() const {
    const QByteArray name = NameBytes();
    // "a.tar.gz" gives "gz", ".profile" gives "profile", and a name without a dot or with a final
    // one gives an empty text.
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : FromNative(name.mid(dot + 1));
}

bool FolderItem::Visible() const { return !NameBytes().startsWith('.'); }

// ---- kind tests ---------------------------------------------------------------------------

bool FolderItem::Exists() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    struct stat st;
    // The link itself is tested, so a dangling one exists. Any failure of lstat, a denied folder
    // on the way included, reads as false.
    return ::lstat(path_.constData(), &st) == 0;
}

bool FolderItem::IsFolder() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    struct stat st;
    // A link to a folder is not a folder here.
    return ::lstat(path_.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderItem::IsAlias() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    struct stat st;
    if (::lstat(path_.constData(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
    return g_lnkAliases && S_ISREG(st.st_mode) && path_.size() > 4 && path_.right(4).toLower() == ".lnk";
}

bool FolderItem::IsReadable() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    // AT_EACCESS tests with the effective user and group, the ones that opening a file uses;
    // without it the real ones would count.
    return ::faccessat(AT_FDCWD, path_.constData(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- hierarchy ----------------------------------------------------------------------------

FolderItem FolderItem::Parent() const {
    // The root and the top folder of a mounted file system have no parent: with a disk mounted at
    // "/media/disk", that folder gives Nil. If either look-up fails, as for an item that does not
    // exist, the parent is taken from the path alone.
    RequireValue();
    if (path_ == "/") return {};
    const QByteArray parent = ParentBytes();
    const DiskCalls::Mark call(path_);
    struct statx self, up;
    if (::statx(AT_FDCWD, path_.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &self) == 0 &&
        ::statx(AT_FDCWD, parent.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &up) == 0) {
        // Kernels that do not know the mount id leave its bit out of the mask, and then the device
        // numbers decide alone. A bind mount of the same file system differs in nothing but the
        // mount id.
        const bool haveMount = (self.stx_mask & STATX_MNT_ID) && (up.stx_mask & STATX_MNT_ID);
        if (self.stx_dev_major != up.stx_dev_major || self.stx_dev_minor != up.stx_dev_minor ||
            (haveMount && self.stx_mnt_id != up.stx_mnt_id))
            return {};
    }
    FolderItem f;
    f.path_ = parent;
    return f;
}

std::shared_ptr<const std::vector<QByteArray>> FolderItem::ReadListing() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    auto names = std::make_shared<std::vector<QByteArray>>();
    Fd fd(::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) {
        if (errno == ENOTDIR || errno == ELOOP) return names;  // a file or a link: no children
        throw Fail(errno, "list", path_);
    }
    // The stream takes over the descriptor, and closedir closes it.
    DIR* d = ::fdopendir(fd.release());
    if (!d) throw Fail(errno, "list", path_);
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && !TemporaryName::Marked(e->d_name))
            names->emplace_back(e->d_name);
        errno = 0;
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0) throw Fail(err, "list", path_);
    // Sorted by byte value, so an index does not depend on the order on disk; "B" comes before
    // "a".
    std::sort(names->begin(), names->end());
    return names;
}

// Reads the folder anew each time and stores the result for ChildAt. A loop that calls Count once
// and then ChildAt for 0 to Count - 1 works on one fixed list, even if the folder changes
// meanwhile.
int FolderItem::Count() const {
    listing_ = ReadListing();
    return int(listing_->size());
}

FolderItem FolderItem::ChildAt(int index, bool resolve) const {
    // An existing listing is used as it is, so call Count to see later changes. A child given here
    // may have gone from the disk.
    if (!listing_) listing_ = ReadListing();
    if (index < 0 || size_t(index) >= listing_->size())
        throw OutOfBoundsException(QStringLiteral("ChildAt %1 of %2").arg(index).arg(listing_->size()));
    return ChildFromBytes((*listing_)[size_t(index)], resolve);
}

FolderItem FolderItem::ChildFromBytes(const QByteArray& name, bool resolve) const {
    RequireValue();
    // Only the form of the name is checked, not the disk, so a child can be named before it is
    // created. A slash or ".." would lead out of this folder.
    if (name.isEmpty() || name.contains('/') || name.contains('\0') || name == "." || name == "..")
        throw IOErrorFromErrno(EINVAL, QStringLiteral("child ") + FromNative(name));
    FolderItem f;
    f.path_ = Join(path_, name);
    if (resolve) f.path_ = ResolveLink(f.path_);
    return f;
}

FolderItem FolderItem::Child(const QString& name, bool resolve) const { return ChildFromBytes(ToNative(name), resolve); }

// ---- dates and modes ----------------------------------------------------------------------

DateTime FolderItem::ModificationDateTime() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    struct stat st;
    if (::lstat(path_.constData(), &st) != 0) throw Fail(errno, "stat", path_);
    // The nanoseconds count forward even before 1970: half a second before it is stored as -1 s
    // and 500000000 ns, giving -1000 + 500 = -500.
    return DateTime::FromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

void FolderItem::SetModificationDateTime(const DateTime& date) {
    RequireValue();
    const DiskCalls::Mark call(path_);
    const qint64 ms = date.MSecsSinceEpoch();
    struct stat st;
    if (::lstat(path_.constData(), &st) != 0) throw Fail(errno, "set date", path_);
    struct timespec times[2];
    // The access date given as it is: a file system through FUSE 2 ignores a modification date set alone.
    times[0] = st.st_atim;
    // Rounds down, also below zero, since the nanoseconds must not be negative. For -1500 ms it
    // gives -((1500 + 999) / 1000) = -2 s, and the next line gives (-1500 + 2000) * 1000000 =
    // 500000000 ns.
    times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
    if (::utimensat(AT_FDCWD, path_.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) throw Fail(errno, "set date", path_);
}

int FolderItem::Permissions() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    struct stat st;
    if (::lstat(path_.constData(), &st) != 0) throw Fail(errno, "stat", path_);
    return int(st.st_mode & 07777);
}

void FolderItem::SetPermissions(int mode) {
    RequireValue();
    const DiskCalls::Mark call(path_);
    // Refused for a link (EOPNOTSUPP): its target is never changed.
    if (::fchmodat(AT_FDCWD, path_.constData(), mode_t(mode & 07777), AT_SYMLINK_NOFOLLOW) != 0)
        throw Fail(errno, "chmod", path_);
}

// ---- changes ------------------------------------------------------------------------------

void FolderItem::CreateFolder() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    // The process's umask is taken off 0777. Missing parent folders are not made, and an existing
    // item gives EEXIST.
    if (::mkdir(path_.constData(), 0777) != 0) throw Fail(errno, "mkdir", path_);
}

void FolderItem::Remove() const {
    RequireValue();
    const DiskCalls::Mark call(path_);
    struct stat st;
    if (::lstat(path_.constData(), &st) != 0) throw Fail(errno, "remove", path_);
    // rmdir refuses a folder that still has entries, so a whole tree cannot go this way. A link is
    // unlinked without touching its target.
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path_.constData()) : ::unlink(path_.constData());
    if (rc != 0) throw Fail(errno, "remove", path_);
}

void FolderItem::MoveTo(const FolderItem& folder) const {
    RequireValue();
    folder.RequireValue();
    QByteArray name;
    const QByteArray from = SplitParent(path_, &name);
    const DiskCalls::Mark call(path_);
    Fd src = OpenFolderOf(from);
    if (!src.ok()) throw Fail(errno, "open", from);
    // O_NOFOLLOW refuses a target folder that is itself a link.
    Fd dst(::open(folder.path_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.ok()) throw Fail(errno, "open", folder.path_);
    const int err = RenameNoReplace(src.get(), name.constData(), dst.get(), name.constData());
    if (err == 0) return;
    // Only a rename across file systems or mounts goes on to copying; a taken name or any other
    // error ends the move with the source untouched.
    if (err != EXDEV) throw Fail(err, "move", path_);
    // The copy is complete and under its final name before anything of the source is removed. A
    // failure here throws and leaves the source whole.
    CopyItem(src.get(), name, dst.get(), nullptr);
    // Not forced, so permissions in the source are not changed to get it removed. On failure the
    // finished copy stays, along with whatever remains of the source.
    if (const int e = RemoveTree(src.get(), name.constData(), false)) throw Fail(e, "remove after move", path_);
}

void FolderItem::CopyTo(const FolderItem& folder) const { CopyTo(folder, {}); }

void FolderItem::SetCopyStepForTests(std::function<void()> step) { g_copyStep = std::move(step); }

void FolderItem::RefuseCopyModesForTests(int err) { g_modeRefusal = err; }

void FolderItem::RefuseCopyAccessListsForTests(int err) { g_listRefusal = err; }

void FolderItem::CopyTo(const FolderItem& folder, const std::function<bool()>& shouldStop) const {
    RequireValue();
    folder.RequireValue();
    QByteArray name;
    const QByteArray from = SplitParent(path_, &name);
    // The root has no name that the copy could take.
    if (path_ == "/") throw Fail(EINVAL, "copy", path_);
    const DiskCalls::Mark call(path_);
    Fd src = OpenFolderOf(from);
    if (!src.ok()) throw Fail(errno, "open", from);
    Fd dst(::open(folder.path_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.ok()) throw Fail(errno, "open", folder.path_);
    // A pointer to the caller's function is enough, as the copy ends before this call returns.
    CopyItem(src.get(), name, dst.get(), &shouldStop);
}

// Writes straight to the target's name without a temporary one, so the growing copy is visible
// there until it is done or undone. With expected given, an item of another device or inode is
// refused.
void FolderItem::CopyAs(const FolderItem& target, const std::function<bool()>& shouldStop,
                        const ItemState* expected) const {
    RequireValue();
    target.RequireValue();
    if (path_ == "/" || target.path_ == "/") throw Fail(EINVAL, "copy", path_);
    QByteArray name, targetName;
    const QByteArray from = SplitParent(path_, &name);
    const QByteArray to = SplitParent(target.path_, &targetName);
    const DiskCalls::Mark call(path_);
    Fd src = OpenFolderOf(from);
    if (!src.ok()) throw Fail(errno, "open", from);
    Fd dst(::open(to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dst.ok()) throw Fail(errno, "open", to);
    CopyItemAs(src.get(), name, dst.get(), targetName, &shouldStop, expected);
}

void FolderItem::CopyInto(int folderFd, const QByteArray& name, const std::function<bool()>& shouldStop,
                          const ItemState* expected) const {
    RequireValue();
    // Checked here because the folder comes as a bare descriptor, with no FolderItem to vouch for
    // it.
    if (path_ == "/" || folderFd < 0 || name.isEmpty()) throw Fail(EINVAL, "copy", path_);
    QByteArray sourceName;
    const QByteArray from = SplitParent(path_, &sourceName);
    const DiskCalls::Mark call(path_);
    Fd src = OpenFolderOf(from);
    if (!src.ok()) throw Fail(errno, "open", from);
    // folderFd stays the caller's: it is not wrapped in Fd, so it is still open after the copy,
    // whether that worked or threw.
    CopyItemAs(src.get(), sourceName, folderFd, name, &shouldStop, expected);
}
