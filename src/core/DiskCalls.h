#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <vector>

// Which disk each thread of a run is calling, and since when. A thread that works for a run
// (RunLife::Enter) marks each call it makes on a disk and clears the mark when the call returns;
// the run's watch reads the marks from the main thread. A call that does not return names its
// disk, and a disk the run never calls can never be taken for one it waits on. A mark costs a few
// stores to the thread's own slot: no allocation, no lock another thread takes except while the
// watch copies what a mark names.
namespace DiskCalls {

struct Slot;

// The calling thread is inside a call on the disk that holds `path` (absolute), or the folder open
// on `fd`, or `name` in it, until the mark goes; the caller keeps them alive and open meanwhile (a
// descriptor closed first may be given again, to another folder, while the mark still names it).
// Marks nest: the inner one names the disk while it lasts, and the outer one is a new call once it
// has gone. A thread that works for no run marks nothing.
class Mark {
public:
    explicit Mark(const QByteArray& path) noexcept;
    explicit Mark(int fd) noexcept;
    Mark(int fd, const QByteArray& name) noexcept;
    Mark(int fd, const char* name) noexcept;
    ~Mark();
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

    // A mark on a path: the call in hand is found to wait on the disk that holds `path` (absolute)
    // instead, and its clock goes on. The caller keeps `path` alive until the mark names another
    // place or goes; the one it named before may go once this returns.
    void Names(const QByteArray& path) noexcept;

private:
    void Begin(const char* text, int fd) noexcept;
    Slot* slot_;
    const char* text_ = nullptr;
    int fd_ = -1;
    bool nested_ = false;
};

// The call in hand goes on: a copy or a removal that has just taken one more step on its disk is
// not one that waits.
void Going() noexcept;

// The calling thread waits for another thread (which marks its own calls) or for the window, not
// for a disk, while this lasts; a mark it is inside is a new call afterwards.
class Aside {
public:
    Aside() noexcept;
    ~Aside();
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;

private:
    Slot* slot_;
    std::uint64_t serial_ = 0;
};

// The calling thread works for `run` (0: for none). Called by RunLife::Enter.
void Join(std::uint64_t run) noexcept;

// Threads of the runs up to `run` (given up on) that still work: neither ended nor parked.
int Working(std::uint64_t run);
// Threads of that very run that still work.
int WorkingOf(std::uint64_t run);

// A call of a run's thread not returned yet, as the watch reads it.
struct Call {
    const void* thread = nullptr;  // whose (a thread's slot)
    std::uint64_t serial = 0;      // tells this call from the thread's next one
    QByteArray place;              // a path on the disk called
    // The mount the folder of a descriptor's call lies on, as the kernel keeps it (0: a path's
    // call, or not known). Once that disk has been unmounted (lazily), `place` is the path below
    // that mount's top.
    std::uint64_t mount = 0;
};
// The calls of `run`'s threads in hand now; Still tells whether one has not returned since.
std::vector<Call> InHand(std::uint64_t run);
bool Still(const Call& call);

}  // namespace DiskCalls
