// Stands for a file system that holds no permissions (FAT through FUSE, a phone, some shares),
// preloaded into a copy program a test starts: setting the mode, the owner or an access list of
// anything under $VELUTRA_REFUSE_UNDER fails with the error number $VELUTRA_REFUSE_ERRNO. With
// $VELUTRA_REFUSE_ONLY_ACCESS_LISTS set, it stands for one that keeps modes and owners but no
// access lists (ramfs, some shares): only the lists are refused.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Refusal() {
    const char* e = std::getenv("VELUTRA_REFUSE_ERRNO");
    return e ? std::atoi(e) : 0;
}

bool Under(const char* path) {
    const char* under = std::getenv("VELUTRA_REFUSE_UNDER");
    return under && *under && std::strncmp(path, under, std::strlen(under)) == 0;
}

// The path dirFd names, or the current folder for AT_FDCWD.
bool FolderPath(int dirFd, char* out, size_t size) {
    if (dirFd == AT_FDCWD) return ::getcwd(out, size) != nullptr;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    const ssize_t n = ::readlink(link, out, size - 1);
    if (n < 0) return false;
    out[n] = '\0';
    return true;
}

bool RefusedAt(int dirFd, const char* name) {
    if (Refusal() == 0) return false;
    if (name && name[0] == '/') return Under(name);
    char path[PATH_MAX];
    return FolderPath(dirFd, path, sizeof path) && Under(path);
}

bool AccessList(const char* name) { return std::strncmp(name, "system.posix_acl", 16) == 0; }

// A mode or an owner set at (dirFd, name).
bool ModeRefusedAt(int dirFd, const char* name) {
    const char* only = std::getenv("VELUTRA_REFUSE_ONLY_ACCESS_LISTS");
    return !(only && *only) && RefusedAt(dirFd, name);
}

template <typename F>
F Next(const char* symbol) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

int Refuse() {
    errno = Refusal();
    return -1;
}

}  // namespace

extern "C" {

int chmod(const char* path, mode_t mode) noexcept {
    if (ModeRefusedAt(AT_FDCWD, path)) return Refuse();
    return Next<int (*)(const char*, mode_t)>("chmod")(path, mode);
}

int fchmod(int fd, mode_t mode) noexcept {
    if (ModeRefusedAt(fd, nullptr)) return Refuse();
    return Next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchmodat(int dirFd, const char* path, mode_t mode, int flags) noexcept {
    if (ModeRefusedAt(dirFd, path)) return Refuse();
    return Next<int (*)(int, const char*, mode_t, int)>("fchmodat")(dirFd, path, mode, flags);
}

int chown(const char* path, uid_t uid, gid_t gid) noexcept {
    if (ModeRefusedAt(AT_FDCWD, path)) return Refuse();
    return Next<int (*)(const char*, uid_t, gid_t)>("chown")(path, uid, gid);
}

int lchown(const char* path, uid_t uid, gid_t gid) noexcept {
    if (ModeRefusedAt(AT_FDCWD, path)) return Refuse();
    return Next<int (*)(const char*, uid_t, gid_t)>("lchown")(path, uid, gid);
}

int fchown(int fd, uid_t uid, gid_t gid) noexcept {
    if (ModeRefusedAt(fd, nullptr)) return Refuse();
    return Next<int (*)(int, uid_t, gid_t)>("fchown")(fd, uid, gid);
}

int fchownat(int dirFd, const char* path, uid_t uid, gid_t gid, int flags) noexcept {
    if (ModeRefusedAt(dirFd, path)) return Refuse();
    return Next<int (*)(int, const char*, uid_t, gid_t, int)>("fchownat")(dirFd, path, uid, gid, flags);
}

int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
    if (AccessList(name) && RefusedAt(AT_FDCWD, path)) return Refuse();
    return Next<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr")(path, name, value, size,
                                                                                          flags);
}

int lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags) noexcept {
    if (AccessList(name) && RefusedAt(AT_FDCWD, path)) return Refuse();
    return Next<int (*)(const char*, const char*, const void*, size_t, int)>("lsetxattr")(path, name, value, size,
                                                                                           flags);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    if (AccessList(name) && RefusedAt(fd, nullptr)) return Refuse();
    return Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

}  // extern "C"
