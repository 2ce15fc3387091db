#include "core/DiskCalls.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace DiskCalls {

// A thread's marks. Only its thread writes them, except `reading`, which the watch holds while it
// copies the text a mark names: a mark that goes waits for that copy before its text may go.
struct Slot {
    std::atomic<std::uint64_t> serial{0};  // odd while a call is in hand
    std::atomic<const char*> text{nullptr};  // a path, or a name in the folder open on `fd`
    std::atomic<int> fd{-1};
    std::atomic<std::uint64_t> run{0};
    std::atomic<bool> reading{false};
    std::atomic<bool> taken{false};
    Slot* next = nullptr;
};

namespace {

// Never freed: a thread held by a disk keeps its slot for as long as the program lasts.
std::atomic<Slot*> g_slots{nullptr};
thread_local Slot* t_slot = nullptr;

Slot* Claim() {
    for (Slot* s = g_slots.load(std::memory_order_acquire); s; s = s->next) {
        bool free = false;
        if (s->taken.compare_exchange_strong(free, true)) return s;
    }
    auto* s = new Slot;
    s->taken = true;
    s->next = g_slots.load(std::memory_order_relaxed);
    while (!g_slots.compare_exchange_weak(s->next, s, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return s;
}

// Gives the thread's slot back as it ends.
struct Release {
    ~Release() {
        if (!t_slot) return;
        t_slot->run.store(0);
        t_slot->text.store(nullptr);
        t_slot->fd.store(-1);
        t_slot->serial.store((t_slot->serial.load() + 1) & ~std::uint64_t(1));
        t_slot->taken.store(false);
        t_slot = nullptr;
    }
};
thread_local Release t_release;

void WaitForReader(Slot* s) {
    while (s->reading.load()) std::this_thread::yield();
}

// The mount ID of the open descriptor, from what the kernel shows of it (0: not shown).
std::uint64_t MountOf(int fd) {
    const QByteArray info = "/proc/self/fdinfo/" + QByteArray::number(fd);
    const int in = ::open(info.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    char text[1024];
    const ssize_t n = ::read(in, text, sizeof text - 1);
    ::close(in);
    if (n <= 0) return 0;
    text[n] = '\0';
    const char* at = std::strstr(text, "\nmnt_id:");
    return at ? std::strtoull(at + 8, nullptr, 10) : 0;
}

}  // namespace

Mark::Mark(const QByteArray& path) noexcept : slot_(t_slot) {
    if (slot_) Begin(path.constData(), -1);
}

Mark::Mark(int fd) noexcept : slot_(t_slot) {
    if (slot_) Begin(nullptr, fd);
}

Mark::Mark(int fd, const QByteArray& name) noexcept : slot_(t_slot) {
    if (slot_) Begin(name.isEmpty() ? nullptr : name.constData(), fd);
}

Mark::Mark(int fd, const char* name) noexcept : slot_(t_slot) {
    if (slot_) Begin(name && *name ? name : nullptr, fd);
}

void Mark::Begin(const char* text, int fd) noexcept {
    text_ = slot_->text.load(std::memory_order_relaxed);
    fd_ = slot_->fd.load(std::memory_order_relaxed);
    const std::uint64_t serial = slot_->serial.load(std::memory_order_relaxed);
    nested_ = (serial & 1) != 0;
    slot_->text.store(text, std::memory_order_relaxed);
    slot_->fd.store(fd >= 0 ? fd : -1, std::memory_order_relaxed);  // AT_FDCWD: the text is a path
    slot_->serial.store(nested_ ? serial + 2 : serial + 1, std::memory_order_release);
}

Mark::~Mark() {
    if (!slot_) return;
    const std::uint64_t serial = slot_->serial.load(std::memory_order_relaxed);
    slot_->text.store(text_);
    slot_->fd.store(fd_, std::memory_order_relaxed);
    // Nested: the outer call is in hand again, as a new one. Else (an Aside may have come and
    // gone meanwhile) the thread is out of every call.
    slot_->serial.store(nested_ ? (serial | 1) + 2 : (serial + 1) & ~std::uint64_t(1), std::memory_order_release);
    WaitForReader(slot_);
}

void Mark::Names(const QByteArray& path) noexcept {
    if (!slot_) return;
    slot_->text.store(path.constData());
    WaitForReader(slot_);
}

void Going() noexcept {
    Slot* s = t_slot;
    if (!s) return;
    const std::uint64_t serial = s->serial.load(std::memory_order_relaxed);
    if (serial & 1) s->serial.store(serial + 2, std::memory_order_release);
}

Aside::Aside() noexcept : slot_(t_slot) {
    if (!slot_) return;
    serial_ = slot_->serial.load(std::memory_order_relaxed);
    if (serial_ & 1) slot_->serial.store(serial_ + 1, std::memory_order_release);
}

Aside::~Aside() {
    if (!slot_ || !(serial_ & 1)) return;
    const std::uint64_t serial = slot_->serial.load(std::memory_order_relaxed);
    slot_->serial.store((serial | 1) + 2, std::memory_order_release);
}

void Join(std::uint64_t run) noexcept {
    if (!t_slot) {
        if (run == 0) return;
        t_slot = Claim();
        (void)&t_release;  // its end gives the slot back
    }
    t_slot->run.store(run, std::memory_order_release);
}

int Working(std::uint64_t run) {
    int working = 0;
    for (Slot* s = g_slots.load(std::memory_order_acquire); s; s = s->next) {
        const std::uint64_t of = s->run.load(std::memory_order_acquire);
        if (s->taken.load(std::memory_order_acquire) && of != 0 && of <= run) ++working;
    }
    return working;
}

int WorkingOf(std::uint64_t run) {
    if (run == 0) return 0;
    int working = 0;
    for (Slot* s = g_slots.load(std::memory_order_acquire); s; s = s->next)
        if (s->taken.load(std::memory_order_acquire) && s->run.load(std::memory_order_acquire) == run) ++working;
    return working;
}

std::vector<Call> InHand(std::uint64_t run) {
    std::vector<Call> calls;
    if (run == 0) return calls;
    for (Slot* s = g_slots.load(std::memory_order_acquire); s; s = s->next) {
        if (!s->taken.load(std::memory_order_acquire) || s->run.load(std::memory_order_acquire) != run) continue;
        const std::uint64_t serial = s->serial.load(std::memory_order_acquire);
        if (!(serial & 1)) continue;
        Call call{s, serial, QByteArray(), 0};
        // Held until the descriptor has been named: the mark cannot go meanwhile, nor so can its
        // descriptor close and be given to another folder.
        s->reading.store(true);
        if (const char* text = s->text.load()) call.place = QByteArray(text, qsizetype(::strnlen(text, PATH_MAX)));
        const int fd = s->fd.load();
        if (fd >= 0) {
            // The folder the descriptor was opened on, and its mount, as the kernel names them: no
            // disk is asked.
            char target[PATH_MAX];
            const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            const QByteArray folder = n > 0 ? QByteArray(target, qsizetype(n)) : QByteArray();
            call.place = call.place.isEmpty() ? folder : folder + '/' + call.place;
            call.mount = MountOf(fd);
        }
        s->reading.store(false);
        // A call that returned meanwhile may have left another's place.
        if (s->serial.load(std::memory_order_acquire) == serial) calls.push_back(std::move(call));
    }
    return calls;
}

bool Still(const Call& call) {
    return static_cast<const Slot*>(call.thread)->serial.load(std::memory_order_acquire) == call.serial;
}

}  // namespace DiskCalls
