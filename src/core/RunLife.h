#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// Which run a thread works for, and the runs given up on. A run whose disk stops answering ends
// without its threads that wait on that disk (a thread stuck in the kernel cannot be joined); when
// the disk answers again they must do nothing more, whatever later runs do: each one stops at its
// next step and is parked there for good.
namespace RunLife {

// Main thread: a new run's number.
std::uint64_t Begin();
// The calling thread works for `run` (0: for none). Threads made through ProcessorSpread::Spawn
// work for the run of their maker.
void Enter(std::uint64_t run);
std::uint64_t Mine();
// Main thread: the run is given up.
void GiveUp(std::uint64_t run);
// The last run given up (0: none).
std::uint64_t LastGivenUp();
// Whether the calling thread works for a run given up.
bool GivenUp();
// Thrown by HaltIfGivenUp: a thread of a run given up unwinds to its top, its folders and files
// closed by their owners on the way, and parks there. Derived from nothing a handler of failures
// catches; a handler that catches everything hands it on (or parks) where the thread works for
// a run given up.
struct Halted {};
// When the calling thread works for a run given up (it holds no lock there): throws Halted, or,
// while another exception unwinds, parks at once. Never called from a destructor.
void HaltIfGivenUp();
// Parks the calling thread for good: it no longer counts among its run's threads at work.
[[noreturn]] void Park();
// Threads of runs given up that have reached a step and are parked.
int Parked();

// The calling thread's run's own T (threads of no run share one): a thread of a run given up on
// that wakes late writes only its own run's, never the state of the run that came after it. Kept
// for the process's life, as a parked thread may still hold it.
template <class T>
T& Own() {
    static std::mutex mutex;
    static std::map<std::uint64_t, std::unique_ptr<T>> each;
    thread_local std::uint64_t cachedRun = ~std::uint64_t(0);
    thread_local T* cached = nullptr;
    const std::uint64_t run = Mine();
    if (run != cachedRun || !cached) {
        std::lock_guard lock(mutex);
        std::unique_ptr<T>& own = each[run];
        if (!own) own = std::make_unique<T>();
        cached = own.get();
        cachedRun = run;
    }
    return *cached;
}

}  // namespace RunLife

// A stop flag (Fncts::ArretUrg) that reads as set on every thread of a run given up, so a thread
// that wakes after its run has ended stops at once even though later runs clear the flag.
class StopFlag {
public:
    constexpr explicit StopFlag(bool set) : set_(set) {}
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    bool load() const { return set_.load() || RunLife::GivenUp(); }
    operator bool() const { return load(); }
    void store(bool set) { set_.store(set); }
    StopFlag& operator=(bool set) {
        set_.store(set);
        return *this;
    }

private:
    std::atomic<bool> set_;
};
