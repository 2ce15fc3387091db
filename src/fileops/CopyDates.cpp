#include "fileops/CopyDates.h"

#include <QByteArray>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

void SetShifted(int dirFd, const char* name, const struct stat& source, std::int32_t offset) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = source.st_mtim;
    times[1].tv_sec += offset;
    ::utimensat(dirFd, name, times, AT_SYMLINK_NOFOLLOW);
}

int OpenFolder(int dirFd, const char* name) {
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The copy's entries are walked (not the source's): an item the source gained meanwhile was not copied.
void ShiftBelow(int srcFd, int copyFd, std::int32_t offset, int depth) {
    std::vector<QByteArray> names;
    const int listFd = ::dup(copyFd);
    DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (std::strncmp(e->d_name, FolderItem::TemporaryMarker, std::strlen(FolderItem::TemporaryMarker)) == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const QByteArray& name : names) {
        struct stat s, c;
        if (::fstatat(srcFd, name.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(copyFd, name.constData(), &c, AT_SYMLINK_NOFOLLOW) != 0 || (s.st_mode & S_IFMT) != (c.st_mode & S_IFMT))
            continue;
        if (S_ISDIR(s.st_mode) && depth < FolderItem::MaximumDepth) {
            const int subSrc = OpenFolder(srcFd, name.constData());
            const int subCopy = subSrc < 0 ? -1 : OpenFolder(copyFd, name.constData());
            if (subCopy >= 0) ShiftBelow(subSrc, subCopy, offset, depth + 1);
            if (subCopy >= 0) ::close(subCopy);
            if (subSrc >= 0) ::close(subSrc);
        }
        SetShifted(copyFd, name.constData(), s, offset);
    }
}

}  // namespace

void ShiftCopyDates(const FolderItem& source, const FolderItem& copy, std::int32_t offset) {
    const int srcFd = OpenFolder(AT_FDCWD, source.NativeBytes().constData());
    if (srcFd < 0) return;
    const int copyFd = OpenFolder(AT_FDCWD, copy.NativeBytes().constData());
    struct stat top;
    if (copyFd >= 0 && ::fstat(srcFd, &top) == 0) {
        ShiftBelow(srcFd, copyFd, offset, 1);
        SetShifted(AT_FDCWD, copy.NativeBytes().constData(), top, offset);
    }
    if (copyFd >= 0) ::close(copyFd);
    ::close(srcFd);
}
