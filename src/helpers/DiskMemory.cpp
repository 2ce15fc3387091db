#include "helpers/DiskMemory.h"

#include "helpers/FnctsPaths.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsTexts.h"
#include "helpers/FnctsVolumes.h"

#include "core/Exceptions.h"
#include "core/NativeName.h"
#include "core/TextOutputStream.h"
#include "system/MountTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Fncts {

namespace {

// Where each path text's disks are kept, beside the preferences: "id<TAB>path text" a line. A disk
// that nothing tells apart is kept by its name ("name:" and the name its path texts give it), so
// that a yes for it holds and it never stands for a disk known by its id.
FolderItem DiskMemory() {
    return DossierPref ? DossierPref.Child(QStringLiteral("Velutra Disks.txt")) : FolderItem();
}

const QString kNameKey = QStringLiteral("name:");

std::mutex gDiskMemoryMutex;
// The lines this program added: they count whatever the file says (it may not be the program's
// own, or its lock not be taken).
std::vector<std::pair<QString, QString>> gAddedDisks;
std::atomic<bool> gDiskMemorySaid{false};
// A lock this program could not take: what it was told since may be kept nowhere else.
std::atomic<bool> gLockUntaken{false};
std::atomic<bool> gLockSaid{false};

FolderItem DiskLock() {
    const FolderItem memory = DiskMemory();
    return memory ? FolderItem::FromNativeBytes(memory.NativeBytes() + ".lock") : FolderItem();
}

// Whether something other than the program's lock stands where it goes (a link, a folder…).
// Looked at without opening it: a device planted there is never opened.
bool LockInTheWay() {
    const FolderItem lockItem = DiskLock();
    if (!lockItem) return false;
    struct stat st;
    if (::lstat(lockItem.NativeBytes().constData(), &st) != 0) return errno != ENOENT;
    return !S_ISREG(st.st_mode);
}

// The lock, taken: its descriptor, or -1 (then said once; what the program was told stays known
// while it runs).
int TakeDiskLock() {
    const FolderItem lockItem = DiskLock();
    int fd = -1;
    struct stat st;
    // Never through a link, and only a regular file.
    if (!LockInTheWay())
        fd = ::open(lockItem.NativeBytes().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0600);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        // Another copy holds it for as long as it writes a few lines. One that never lets it go (stopped,
        // or its disk silent) holds nobody past a short wait, and none once it has been waited out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(gLockUntaken ? 0 : 2);
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EINTR || errno == EWOULDBLOCK) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (locked != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) gLockUntaken = true;
    return fd;
}

// The file's lines; false when it cannot be read as the program's own (a link, no regular file, a
// file of 1 MiB or more, unreadable). No file is an empty memory.
bool ReadDiskMemory(std::vector<std::pair<QString, QString>>& lines) {
    lines.clear();
    const FolderItem memory = DiskMemory();
    if (!memory) return true;
    // Opened without following a link and without blocking on a FIFO planted there.
    const int fd = ::open(memory.NativeBytes().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st;
    QByteArray text;
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20);
    if (usable) {
        text.resize(st.st_size);
        qsizetype got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        usable = got == text.size();
    }
    ::close(fd);
    if (!usable) return false;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0 && tab + 1 < line.size()) lines.emplace_back(FromNative(line.left(tab)), FromNative(line.mid(tab + 1)));
    }
    return true;
}

void AddToDiskMemory(const QString& pathText, const QString& diskKey) {
    if (pathText.isEmpty() || diskKey.isEmpty() || pathText.contains(u'\n') || diskKey.contains(u'\t') ||
        diskKey.contains(u'\n'))
        return;
    std::lock_guard<std::mutex> lock(gDiskMemoryMutex);
    const std::pair<QString, QString> entry{diskKey, pathText};
    if (std::find(gAddedDisks.begin(), gAddedDisks.end(), entry) == gAddedDisks.end()) gAddedDisks.push_back(entry);
    const FolderItem memory = DiskMemory();
    std::vector<std::pair<QString, QString>> lines;
    if (!memory || (ReadDiskMemory(lines) && std::find(lines.begin(), lines.end(), entry) != lines.end())) return;
    // Another copy of the program may add its own lines meanwhile: each reads and replaces the
    // file only while it holds the lock file beside it, so neither drops the other's.
    const int lockFd = TakeDiskLock();
    if (lockFd < 0) return;
    // A file that is not the program's own is never replaced.
    if (ReadDiskMemory(lines) && std::find(lines.begin(), lines.end(), entry) == lines.end()) {
        lines.push_back(entry);
        try {
            TextOutputStream out = TextOutputStream::Create(memory.NativePath());
            for (const auto& [id, text] : lines) out.WriteBytes(ToNative(id) + '\t' + ToNative(text) + '\n');
            out.Close();
        } catch (const RuntimeException&) {
            // Not kept: the program remembers it while it runs.
        }
    }
    ::close(lockFd);  // lets the lock go
}

}  // namespace

QString DiskKey(const Volume& volume) {
    const QString id = Volumes::DiskId(volume);
    return id.isEmpty() ? kNameKey + Naff(volume.name, true, false) : id;
}

KnownDisks DisksOf(const QString& pathText) {
    KnownDisks known;
    std::lock_guard<std::mutex> lock(gDiskMemoryMutex);
    std::vector<std::pair<QString, QString>> lines;
    // A file or a lock that is not the program's own knows every disk to be another, but those
    // this program was told of since it started, which hold whatever the file says.
    if (!ReadDiskMemory(lines) || LockInTheWay()) known.byId = true;
    for (const auto& added : gAddedDisks)
        if (std::find(lines.begin(), lines.end(), added) == lines.end()) lines.push_back(added);
    for (const auto& [id, stored] : lines)
        if (stored == pathText) {
            known.keys << id;
            known.byId = known.byId || !id.startsWith(kNameKey);
        }
    return known;
}

void RememberDisk(const FolderItem& folder) {
    if (folder.IsNil()) return;
    try {
        const QString text = AbsPath_f(folder, true);
        const QString canonical = CanonicalParentPath(folder.NativePath());
        const std::vector<Volume> volumes = CurrentVolumes();
        if (const Volume* volume = HoldingVolume(volumes, canonical))
            AddToDiskMemory(text, DiskKey(*volume));
    } catch (const RuntimeException&) {
    }
}

void AcceptDisk(const QString& pathText, const QString& diskId) { AddToDiskMemory(pathText, diskId); }

FolderItem DiskMemoryToSay() {
    if (gDiskMemorySaid) return FolderItem();
    std::lock_guard<std::mutex> lock(gDiskMemoryMutex);
    std::vector<std::pair<QString, QString>> lines;
    if (ReadDiskMemory(lines) || gDiskMemorySaid.exchange(true)) return FolderItem();
    return DiskMemory();
}

FolderItem DiskLockToSay() {
    if (gLockSaid || !(gLockUntaken || LockInTheWay()) || gLockSaid.exchange(true)) return FolderItem();
    return DiskLock();
}

}  // namespace Fncts
