/*
 * Reads an item's access list as raw attribute bytes, narrows a mode by such a list, and remembers
 * the devices on which a list was lost. Read and ReadAt share ReadWith, which gives a missing or
 * unsupported list as empty with err 0. The noted devices are one process-wide list behind a
 * mutex: NoteLost adds to it and TakeLost removes.
 */
#include "core/AccessList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace AccessList {

namespace {

constexpr std::uint32_t kVersion = 2;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr int kHeader = 4, kEntry = 8;

// Builds the value from the highest byte down, so the host's byte order does not matter: 02 00 00
// 00 gives 2.
std::uint32_t Little(const QByteArray& bytes, qsizetype at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

// get (a getxattr on whatever names the item) asked for the size first, then for the bytes; the
// list may grow in between.
template <typename Get>
QByteArray ReadWith(const Get& get, int& err) {
    err = 0;
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size <= 0) {
            if (size < 0 && errno != ENODATA && errno != EOPNOTSUPP) err = errno;
            return {};
        }
        QByteArray value(qsizetype(size), '\0');
        const ssize_t n = get(value.data(), size_t(size));
        if (n >= 0) return value.left(qsizetype(n));
        // ERANGE means the list outgrew the buffer since its size was asked, so the loop asks
        // again.
        if (errno != ERANGE) {
            if (errno != ENODATA && errno != EOPNOTSUPP) err = errno;
            return {};
        }
    }
}

std::mutex g_lostMutex;
std::vector<dev_t> g_lost;

}  // namespace

QByteArray Read(int fd, const char* list, int& err) {
    return ReadWith([&](char* buf, size_t size) { return ::fgetxattr(fd, list, buf, size); }, err);
}

QByteArray ReadAt(int dirFd, const char* name, const char* list, int& err) {
    // A descriptor that only names the item: its permissions need not let us open it.
    const int fd = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return {};
    }
    char path[40];
    // fgetxattr refuses an O_PATH descriptor, so the item is reached through its /proc link, which
    // still names the very item opened.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    QByteArray value = ReadWith([&](char* buf, size_t size) { return ::getxattr(path, list, buf, size); }, err);
    ::close(fd);
    return value;
}

mode_t Narrowed(mode_t mode, const QByteArray& list) {
    mode_t group = 0;
    if (list.size() >= kHeader && (list.size() - kHeader) % kEntry == 0 && Little(list, 0, 4) == kVersion) {
        for (qsizetype at = kHeader; at < list.size(); at += kEntry)
            if (Little(list, at, 2) == kGroupObj) group = mode_t(Little(list, at + 2, 2) & 07);
    }
    // Only group bits can be cleared, none added: mode 0664 with an owning-group entry of 4 clears
    // 030 and gives 0644.
    return mode & ~(S_IRWXG & ~(group << 3));
}

bool Refused(int err) { return err == EOPNOTSUPP; }

void NoteLost(dev_t device) {
    std::lock_guard lock(g_lostMutex);
    // A device is held once at most, so the single erase in TakeLost forgets it entirely.
    if (std::find(g_lost.begin(), g_lost.end(), device) == g_lost.end()) g_lost.push_back(device);
}

bool TakeLost(dev_t device) {
    std::lock_guard lock(g_lostMutex);
    const auto it = std::find(g_lost.begin(), g_lost.end(), device);
    if (it == g_lost.end()) return false;
    g_lost.erase(it);
    return true;
}

}  // namespace AccessList
