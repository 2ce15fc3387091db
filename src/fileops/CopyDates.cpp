#include "fileops/CopyDates.h"

#include "core/DiskCalls.h"

#include <QByteArray>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The access date stays (given as it is: a file system through FUSE 2 ignores a modification
// date set alone); the modification date moves by the offset.
struct Shifted {
    struct timespec times[2];
    Shifted(const struct stat& st, std::int32_t offset) {
        times[0] = st.st_atim;
        times[1] = st.st_mtim;
        times[1].tv_sec += offset;
    }
};

void SetShifted(int dirFd, const char* name, const struct stat& st, std::int32_t offset) {
    ::utimensat(dirFd, name, Shifted(st, offset).times, AT_SYMLINK_NOFOLLOW);
}

// A folder's own date is set after its entries', which leave it alone anyway.
void ShiftBelow(int folderFd, std::int32_t offset, int depth) {
    std::vector<QByteArray> names;
    const int listFd = ::dup(folderFd);
    DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const QByteArray& name : names) {
        DiskCalls::Going();
        struct stat st;
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode) && depth < FolderItem::MaximumDepth) {
            const int sub = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                ShiftBelow(sub, offset, depth + 1);
                ::close(sub);
            }
        }
        SetShifted(folderFd, name.constData(), st, offset);
    }
}

}  // namespace

void ShiftCopyDates(const FolderItem& copy, std::int32_t offset) {
    const int fd = ::open(copy.NativeBytes().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat top;
    if (::fstat(fd, &top) == 0) {
        ShiftBelow(fd, offset, 1);
        ::futimens(fd, Shifted(top, offset).times);
    }
    ::close(fd);
}
