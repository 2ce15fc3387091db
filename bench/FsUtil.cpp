/*
 * Wraps the POSIX calls with which the benchmark builds, copies and clears its trees. Errors end
 * in FailErrno, which reads errno, so cleanup that could change errno has to save it first.
 * RemoveTree and CloneLinked recurse over ListDir, which has read the whole folder and closed it
 * before they change anything.
 */
#include "FsUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

void FailErrno(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + strerror(errno));
}

std::vector<DirEntry> ListDir(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        FailErrno("open", dir);
    // On success the stream owns fd and closedir closes it; only when this call fails must fd be
    // closed by hand.
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        FailErrno("fdopendir", dir);
    }
    std::vector<DirEntry> entries;
    // readdir returns null both at the end and on error. Clearing errno before each call is what
    // tells the two apart.
    errno = 0;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        DirEntry entry{e->d_name, {}};
        if (fstatat(fd, e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
            closedir(d);
            FailErrno("lstat", dir + "/" + e->d_name);
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    // Saved because closedir may overwrite it.
    const int err = errno;
    closedir(d);
    if (err != 0) {
        errno = err;
        FailErrno("readdir", dir);
    }
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

void MakeDir(const std::string& path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) != 0)
        FailErrno("mkdir", path);
    if (chmod(path.c_str(), mode) != 0)  // the umask must not change what every run compares
        FailErrno("chmod", path);
}

void FlushFileSystem(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("open", path);
    const int rc = syncfs(fd);
    const int err = errno;
    close(fd);
    if (rc != 0) {
        errno = err;
        FailErrno("syncfs", path);
    }
}

void SetTimes(const std::string& path, const struct timespec& mtime)
{
    // Access and modification time both get the same value.
    const struct timespec times[2] = {mtime, mtime};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        FailErrno("utimensat", path);
}

void RemoveTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        FailErrno("lstat", path);
    }
    if (S_ISDIR(st.st_mode)) {
        // Children go first, since rmdir takes only an empty folder. A link to a folder is not
        // S_ISDIR under lstat, so it is unlinked and its target stays.
        for (const DirEntry& e : ListDir(path))
            RemoveTree(path + "/" + e.name);
        if (rmdir(path.c_str()) != 0)
            FailErrno("rmdir", path);
    } else if (unlink(path.c_str()) != 0) {
        FailErrno("unlink", path);
    }
}

void CloneLinked(const std::string& from, const std::string& to)
{
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        FailErrno("lstat", from);
    // Open to the owner while it is filled, so that a read-only source folder can be cloned too;
    // the real mode follows at the end.
    MakeDir(to, 0700);
    for (const DirEntry& e : ListDir(from)) {
        const std::string f = from + "/" + e.name, t = to + "/" + e.name;
        if (S_ISDIR(e.st.st_mode)) {
            CloneLinked(f, t);
        } else if (S_ISLNK(e.st.st_mode)) {
            // readlink adds no terminator and returns the length, to which the string is then cut.
            std::string target(size_t(e.st.st_size) + 1, '\0');
            const ssize_t n = readlink(f.c_str(), target.data(), target.size());
            if (n < 0)
                FailErrno("readlink", f);
            target.resize(size_t(n));
            if (symlink(target.c_str(), t.c_str()) != 0)
                FailErrno("symlink", t);
        } else if (link(f.c_str(), t.c_str()) != 0) {
            FailErrno("link", t);
        }
    }
    if (chmod(to.c_str(), st.st_mode & 07777) != 0)
        FailErrno("chmod", to);
    // Comes last because each entry created inside changes the folder's modification time.
    SetTimes(to, st.st_mtim);
}
