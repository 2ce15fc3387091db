/*
 * Takes a snapshot of an item's stat fields and compares two of them. Of and At both end in one
 * fstatat that looks at a link itself, and FromStat copies a successful result into plain
 * integers.
 */
#include "core/ItemState.h"

#include "core/DiskCalls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

ItemState ItemState::FromStat(const struct stat& st) {
    ItemState s;
    s.present = true;
    s.kind = std::uint32_t(st.st_mode & S_IFMT);
    s.mode = std::uint32_t(st.st_mode & 07777);
    s.size = std::int64_t(st.st_size);
    s.mtimeSec = std::int64_t(st.st_mtim.tv_sec);
    s.mtimeNsec = std::int64_t(st.st_mtim.tv_nsec);
    s.ctimeSec = std::int64_t(st.st_ctim.tv_sec);
    s.ctimeNsec = std::int64_t(st.st_ctim.tv_nsec);
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    return s;
}

ItemState ItemState::Of(const QByteArray& nativePath) { return At(AT_FDCWD, nativePath.constData()); }

ItemState ItemState::At(int dirFd, const char* name) {
    const DiskCalls::Mark call(dirFd, name);
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return FromStat(st);
    ItemState s;
    s.error = errno;
    return s;
}

bool ItemState::SameItem(const ItemState& o) const {
    // Two failed lookups never match, as both sides must be present. The mode is left out, so
    // after a chmod SameItem still holds while Unchanged fails on the moved change time.
    return present && o.present && kind == o.kind && size == o.size && mtimeSec == o.mtimeSec &&
           mtimeNsec == o.mtimeNsec && device == o.device && inode == o.inode;
}

bool ItemState::Unchanged(const ItemState& o) const {
    return SameItem(o) && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
}
