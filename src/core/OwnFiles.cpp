/*
 * Notes the device and inode of three files in Now, then compares items with that snapshot without
 * looking at the disk again. MayBe is the loose test for a listing's entry, Holds the exact one. A
 * slot of files_ and its name share one index in kNames.
 */
#include "core/OwnFiles.h"

#include "core/RecordedMove.h"
#include "core/TemporaryName.h"

#include <sys/stat.h>
#include <cstring>

namespace {

constexpr std::array<const char*, 3> kNames{TemporaryName::KeyName, TemporaryName::RunMarkName,
                                            TemporaryName::FinishedRunMarkName};

// {0, 0}, which no item bears, for anything but a regular file: a link or a folder of that name
// planted there is not ours.
OwnFiles::Identity IdentityOf(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {0, 0};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

}  // namespace

OwnFiles OwnFiles::Now() {
    OwnFiles own;
    // The key can be found even while no data folder is named, so it is filled in before the early
    // return.
    own.files_[0] = MoveRecordKeyIdentity();
    const QByteArray data = NamedMoveRecordKeyFolder();
    if (data.isEmpty()) return own;
    for (std::size_t i = 1; i < kNames.size(); ++i) own.files_[i] = IdentityOf(data + '/' + kNames[i]);
    return own;
}

bool OwnFiles::Holds(std::uint64_t device, std::uint64_t inode) const {
    // Absent files are stored as {0, 0}, which must match nothing.
    if (inode == 0) return false;
    for (const Identity& id : files_)
        if (id.second == inode && id.first == device) return true;
    return false;
}

bool OwnFiles::MayBe(std::uint64_t device, std::uint64_t listedInode, const char* name) const {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const Identity& id = files_[i];
        if (id.second != 0 && id.first == device && (id.second == listedInode || std::strcmp(name, kNames[i]) == 0))
            return true;
    }
    return false;
}
