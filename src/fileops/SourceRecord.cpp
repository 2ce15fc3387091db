#include "fileops/SourceRecord.h"

#include "core/TemporaryName.h"

#include <QCryptographicHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

void AddState(QCryptographicHash& hash, const ItemState& s) {
    const std::int64_t fields[] = {std::int64_t(s.kind),     s.size,         s.mtimeSec,
                                   s.mtimeNsec,              s.ctimeSec,     s.ctimeNsec,
                                   std::int64_t(s.device),   std::int64_t(s.inode)};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
}

// Adds every item below the open folder `dir`, names in byte order, to the digest. Returns 0
// or the errno that kept part of the tree from being read.
int AddFolder(int dir, std::uint64_t topDevice, int depth, QCryptographicHash& hash) {
    if (depth >= FolderItem::MaximumDepth) return ELOOP;
    const int own = ::dup(dir);
    if (own < 0) return errno;
    DIR* d = ::fdopendir(own);
    if (!d) {
        const int err = errno;
        ::close(own);
        return err;
    }
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        // What the copy leaves out, and nothing more: a user's item named like ours is copied.
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && !TemporaryName::Ours(e->d_name))
            names.emplace_back(e->d_name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(d);
    if (readError != 0) return readError;
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const ItemState s = ItemState::At(dir, name.constData());
        if (!s.present) return s.error;
        hash.addData(name);
        hash.addData(QByteArrayView("\0", 1));
        AddState(hash, s);
        if (s.kind != S_IFDIR || s.device != topDevice) continue;
        const int sub = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return errno;
        const int err = AddFolder(sub, topDevice, depth + 1, hash);
        ::close(sub);
        if (err != 0) return err;
    }
    return 0;
}

}  // namespace

SourceRecord SourceRecord::Take(const FolderItem& item) {
    SourceRecord r;
    r.top_ = ItemState::Of(item.NativeBytes());
    if (!r.top_.present) {
        r.error_ = r.top_.error != 0 ? r.top_.error : ENOENT;
        return r;
    }
    if (r.top_.kind != S_IFDIR) return r;
    const int fd = ::open(item.NativeBytes().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        r.error_ = errno;
        return r;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    r.error_ = AddFolder(fd, r.top_.device, 0, hash);
    ::close(fd);
    r.digest_ = hash.result();
    return r;
}

bool SourceRecord::Matches(const SourceRecord& later) const {
    return Valid() && later.Valid() && top_.Unchanged(later.top_) && digest_ == later.digest_;
}
