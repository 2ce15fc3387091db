#include "fileops/SourceRecord.h"

#include "core/DiskCalls.h"
#include "core/FolderNames.h"
#include "core/OwnFiles.h"
#include "core/TemporaryName.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

void AddState(QCryptographicHash& hash, const ItemState& s) {
    const std::int64_t fields[] = {std::int64_t(s.kind),     s.size,         s.mtimeSec,
                                   s.mtimeNsec,              s.ctimeSec,     s.ctimeNsec,
                                   std::int64_t(s.device),   std::int64_t(s.inode)};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
}

// What a copy must hold alike: the kind and, but for a folder (whose size is its file
// system's own), the size.
void AddShape(QCryptographicHash& hash, const ItemState& s) {
    const std::int64_t fields[] = {std::int64_t(s.kind), s.kind == S_IFDIR ? 0 : s.size};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
}

// Adds every item below the open folder `dir`, names in byte order, to the digests, but for the
// program's own files, which copies leave out (`holdsOwnFile` then set). Returns 0 or the errno
// that kept part of the tree from being read.
int AddFolder(int dir, std::uint64_t topDevice, const OwnFiles& own, int depth, QCryptographicHash& hash,
              QCryptographicHash& shape, bool& holdsOwnFile) {
    if (depth >= FolderItem::MaximumDepth) return ELOOP;
    std::vector<QByteArray> names;
    if (const int err = ReadFolderNames(dir, names)) return err;
    // What the copy leaves out, and nothing more: a user's item named like ours is copied.
    const auto ours = [](const QByteArray& n) { return TemporaryName::Ours(n.constData()); };
    names.erase(std::remove_if(names.begin(), names.end(), ours), names.end());
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        DiskCalls::Going();
        const ItemState s = ItemState::At(dir, name.constData());
        if (!s.present) return s.error;
        if (own.Holds(s.device, s.inode)) {
            holdsOwnFile = true;
            continue;
        }
        hash.addData(name);
        hash.addData(QByteArrayView("\0", 1));
        AddState(hash, s);
        shape.addData(name);
        shape.addData(QByteArrayView("\0", 1));
        AddShape(shape, s);
        if (s.kind != S_IFDIR || s.device != topDevice) continue;
        const int sub = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) return errno;
        const int err = AddFolder(sub, topDevice, own, depth + 1, hash, shape, holdsOwnFile);
        ::close(sub);
        if (err != 0) return err;
    }
    return 0;
}

}  // namespace

SourceRecord SourceRecord::Take(const FolderItem& item) {
    const DiskCalls::Mark call(item.NativeBytes());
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
    QCryptographicHash hash(QCryptographicHash::Sha256), shape(QCryptographicHash::Sha256);
    r.error_ = AddFolder(fd, r.top_.device, OwnFiles::Now(), 0, hash, shape, r.holdsOwnFile_);
    ::close(fd);
    r.digest_ = hash.result();
    r.shape_ = shape.result();
    return r;
}

bool SourceRecord::Matches(const SourceRecord& later) const {
    return Valid() && later.Valid() && top_.Unchanged(later.top_) && digest_ == later.digest_;
}

bool SourceRecord::SameShape(const SourceRecord& copy) const {
    return Valid() && copy.Valid() && top_.kind == copy.top_.kind &&
           (top_.kind == S_IFDIR || top_.size == copy.top_.size) && shape_ == copy.shape_;
}

bool SourceRecord::Listed(const SourceRecord& record, const ItemState& listed) {
    // An item gone is no other item: its copy fails by itself.
    if (!listed.present || !record.top_.present) return true;
    return record.top_.present && record.top_.device == listed.device && record.top_.inode == listed.inode;
}
