#include "system/LoggedItemState.h"

#include "core/DiskCalls.h"
#include "core/FolderItem.h"
#include "core/NativeName.h"
#include "core/TemporaryName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::int64_t Nanoseconds(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

LoggedItemState::Kind KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return LoggedItemState::Kind::File;
    case S_IFDIR: return LoggedItemState::Kind::Folder;
    case S_IFLNK: return LoggedItemState::Kind::Link;
    default: return LoggedItemState::Kind::Other;
    }
}

// Counts the entries below an open folder and keeps the newest date; false when a level could
// not be listed or the depth limit was reached. Walks by descriptors, never following a link.
// One entry's share of the tree digest: a file edited to an older date, or swapped for another
// of the same count, still changes the sum.
std::uint64_t EntryDigest(const struct stat& st) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t v : {std::uint64_t(st.st_size), std::uint64_t(Nanoseconds(st.st_mtim)), std::uint64_t(st.st_ino)}) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    }
    return h;
}

bool Walk(int fd, int depth, std::int64_t& entries, std::int64_t& newest, std::uint64_t& digest) {
    if (depth > FolderItem::MaximumDepth) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool complete = true;
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // The program's own items come and go on their own.
        if (TemporaryName::Marked(name)) continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            complete = false;
            continue;
        }
        // A long walk of a tree that answers is no disk that waits.
        DiskCalls::Going();
        ++entries;
        newest = std::max(newest, Nanoseconds(st.st_mtim));
        digest += EntryDigest(st);
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !Walk(sub, depth + 1, entries, newest, digest)) complete = false;
        }
        errno = 0;
    }
    if (errno != 0) complete = false;
    ::closedir(dir);
    return complete;
}

}  // namespace

LoggedItemState LoggedItemState::Of(const QString& path, bool tree) {
    LoggedItemState s;
    if (path.isEmpty()) return s;
    const QByteArray native = ToNative(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) s.kind = Kind::Missing;
        return s;
    }
    s.kind = KindOf(st.st_mode);
    s.size = std::int64_t(st.st_size);
    s.mtimeNs = Nanoseconds(st.st_mtim);
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    if (tree && s.kind == Kind::Folder) {
        s.hasTree = true;
        s.treeNewestNs = s.mtimeNs;
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        s.treeComplete = fd >= 0 && Walk(fd, 0, s.treeEntries, s.treeNewestNs, s.treeDigest);
    }
    return s;
}

bool LoggedItemState::SameIdentity(const LoggedItemState& now) const {
    if (kind == Kind::Unknown || kind == Kind::Missing) return false;
    return kind == now.kind && device == now.device && inode == now.inode;
}

bool LoggedItemState::SameState(const LoggedItemState& now) const {
    if (!SameIdentity(now) || size != now.size || mtimeNs != now.mtimeNs) return false;
    if (hasTree) {
        // A tree that could not be read whole at either time cannot be vouched for.
        if (!now.hasTree || !treeComplete || !now.treeComplete) return false;
        return treeEntries == now.treeEntries && treeNewestNs == now.treeNewestNs && treeDigest == now.treeDigest;
    }
    return true;
}
