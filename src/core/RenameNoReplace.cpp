#include "core/RenameNoReplace.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_refuseFlag{false};
std::atomic<bool> g_refuseLinks{false};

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

}  // namespace

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    int err = RenameWithFlag(fromDir, from, toDir, to);
    if (!FlagRefused(err)) return err;
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        err = HardLink(fromDir, from, toDir, to);
        if (err == 0) {
            if (::unlinkat(fromDir, from, 0) == 0) return 0;
            err = errno;
            ::unlinkat(toDir, to, 0);
            return err;
        }
        if (!LinksRefused(err)) return err;
    }
    // The short race between the check and the rename is accepted only on such file systems.
    struct stat existing;
    if (::fstatat(toDir, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    return RenameNoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

void SetRenameRefusalsForTests(bool refuseFlag, bool refuseLinks) {
    g_refuseFlag = refuseFlag;
    g_refuseLinks = refuseLinks;
}
