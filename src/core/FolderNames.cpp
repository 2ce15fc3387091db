#include "core/FolderNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

int ReadFolderNames(int dir, std::vector<QByteArray>& names) {
    // The descriptor given stays open and unmoved: the listing reads a copy of it.
    const int own = ::dup(dir);
    if (own < 0) return errno;
    DIR* d = ::fdopendir(own);
    if (!d) {
        const int err = errno;
        ::close(own);
        return err;
    }
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
    }
    const int err = errno;
    ::closedir(d);
    return err;
}
