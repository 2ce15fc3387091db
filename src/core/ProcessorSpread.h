#pragma once

#include <atomic>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <thread>

// A new thread is usually queued on its creator's processor, and waits there behind its busy
// creator for milliseconds before the scheduler moves it: for the start-up's helper, the run's
// worker and its readers and copiers that is much of their first work. A thread started through
// these helpers is queued on another processor the process may use, and may run anywhere once it
// has started.
namespace ProcessorSpread {

// The two halves of one start: Hold in the creator right after the thread is made, Arrive in the
// new thread before its work. Either may come first; the thread ends free to run anywhere.
class Departure {
public:
    // In the creator, before the thread is made: notes where it stands.
    Departure();
    void Hold(pthread_t thread);
    void Arrive();

private:
    enum : int { kNone = 0, kHeld = 1, kArrived = 2 };
    std::atomic<int> step_{kNone};
    bool spread_ = false;
    cpu_set_t allowed_;
    cpu_set_t away_;
};

// A std::thread running body, started away from the calling thread's processor. It works for the
// run its maker works for: a helper of the run's own work.
std::thread Spawn(std::function<void()> body);
// The same for a thread that outlives its maker's work or serves others (the sounds, a sync to the
// disk after the run): it works for no run, so a run given up never waits for it.
std::thread SpawnApart(std::function<void()> body);

// Called by a helper thread on itself: once woken, it waits for a processor instead of taking the
// one its waker runs on. The scheduler often queues a woken thread on its waker's processor; a
// listing reader woken by the walk then ran first while the walk waited (about 3 ms of a 10 ms
// walk). False where the system refuses.
bool GiveWay();

// Called by a helper thread right after it woke a thread waiting for its result: the woken
// thread is often queued on the helper's own processor, and the helper's next job then kept it
// waiting 0.1-0.3 ms a time (up to 4 ms of a 12 ms walk). The helper lets it run first; where
// the woken thread went to another processor, this costs one system call.
void HandOver();

}  // namespace ProcessorSpread
