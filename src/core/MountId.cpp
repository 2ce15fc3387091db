/*
 * Asks the kernel which mount a name lies on: statx first, the file-handle call where that gives
 * no mount ID. OnMount compares the answer with a known top mount. A replacement answer can be
 * installed under a mutex, and an atomic flag lets ordinary lookups skip that lock.
 */
#include "core/MountId.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex g_mutex;
std::function<bool(int, const char*, std::uint64_t&)> g_override;
std::atomic<bool> g_overridden{false};

bool FromKernel(int dirFd, const char* name, std::uint64_t& id) {
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    struct statx sx;
    // statx can succeed without filling in the mount ID, so the returned mask is checked too.
    if (::statx(dirFd, name, flags, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
        id = sx.stx_mnt_id;
        return true;
    }
    // Kernels before statx gave the mount ID: the file-handle call reports it too.
    struct {
        struct file_handle h;
        unsigned char room[MAX_HANDLE_SZ];
    } handle;
    handle.h.handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(dirFd, name, &handle.h, &mount, *name ? 0 : AT_EMPTY_PATH) != 0) return false;
    id = std::uint64_t(mount);
    return true;
}

}  // namespace

namespace MountId {

bool At(int dirFd, const char* name, std::uint64_t& id) {
    if (g_overridden.load(std::memory_order_acquire)) {
        std::function<bool(int, const char*, std::uint64_t&)> answer;
        {
            std::lock_guard lock(g_mutex);
            // Copied under the lock but called outside it, so an answer may itself call
            // SetOverride without deadlock.
            answer = g_override;
        }
        // Empty when the override was cleared after the flag was read: the kernel then answers.
        if (answer) return answer(dirFd, name, id);
    }
    return FromKernel(dirFd, name, id);
}

bool OnMount(int dirFd, const char* name, std::uint64_t top, bool known) {
    if (!known) return true;
    std::uint64_t id = 0;
    // Known for the top but not here: taken as another mount, never entered.
    return At(dirFd, name, id) && id == top;
}

void SetOverride(std::function<bool(int dirFd, const char* name, std::uint64_t& id)> answer) {
    std::lock_guard lock(g_mutex);
    g_overridden.store(bool(answer), std::memory_order_release);
    g_override = std::move(answer);
}

}  // namespace MountId
