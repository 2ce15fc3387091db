#pragma once

#include "core/Event.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace ProcessorSpread {
class Departure;
}

// A real OS thread running its Run event once per Start.
// The pause gate and the sleeps are the only places where the thread waits on its own;
// their state is published so other threads can see whether it is parked.
// Between runs the OS thread stays parked and serves the next Start, so a thread started once
// per copied file costs no thread creation; it reads NotRunning meanwhile.
class Thread {
public:
    // Numbered as the framework numbers them.
    enum class ThreadStates { Running = 0, Waiting = 1, Paused = 2, Sleeping = 3, NotRunning = 4 };
    enum class Types { Cooperative = 0, Preemptive = 1 };

    Thread();
    // Releases a pause or sleep and waits for the body to end.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Bytes of stack for the next Start; 0 keeps the system's default.
    std::size_t StackSize() const { return stackSize_; }
    void SetStackSize(std::size_t bytes) { stackSize_ = bytes; }
    // Accepted for compatibility; every thread runs at the normal priority.
    int Priority() const { return priority_; }
    void SetPriority(int p) { priority_ = p; }
    // Both kinds are real, preemptive threads; the value is only kept.
    Types Type() const { return type_; }
    void SetType(Types t) { type_ = t; }

    // The body; it receives nothing, handlers capture what they need. An exception
    // escaping it is reported, never propagated.
    Event<void()> Run;

    // Starts a new run of the body; starting while the body still runs raises
    // RuntimeException.
    void Start();
    // Blocks until the current run has ended (at once when none). Not from the thread itself.
    void Join();

    // Called by the thread on itself: parks at the gate until Resume.
    void Pause();
    // Releases the gate (and an early-waking sleep). Returns whether a parked thread was
    // released; a Resume that finds nothing parked is not remembered.
    bool Resume();
    // Called by the thread on itself; with wakeEarly a Resume ends the sleep.
    void Sleep(int milliseconds, bool wakeEarly = false);

    ThreadStates ThreadState() const { return state_.load(std::memory_order_acquire); }

    // Lets other threads run.
    static void YieldToNext();
    // The framework thread running the caller, or nullptr (the main thread, foreign threads).
    static Thread* Current();

    // Publishes a parked state of the current framework thread for the lifetime of the guard,
    // for waits that happen outside the gate (the request channel). No-op on other threads.
    class StateScope {
    public:
        explicit StateScope(ThreadStates state);
        ~StateScope();
        StateScope(const StateScope&) = delete;
        StateScope& operator=(const StateScope&) = delete;

    private:
        Thread* thread_;
        ThreadStates previous_ = ThreadStates::Running;
    };

private:
    static void* Entry(void* self);
    void Body();

    std::size_t stackSize_ = 0;
    int priority_ = 5;
    Types type_ = Types::Preemptive;

    // Ends the parked OS thread (no run in progress).
    void RetireParked();

    std::atomic<ThreadStates> state_{ThreadStates::NotRunning};
    std::mutex startMutex_;  // serialises Start/Join
    pthread_t handle_{};
    std::unique_ptr<ProcessorSpread::Departure> departure_;  // of the OS thread last made
    bool joinable_ = false;        // an OS thread exists (running a body or parked)
    std::size_t threadStack_ = 0;  // the stack that OS thread was made with

    std::mutex lifeMutex_;
    std::condition_variable lifeCv_;
    bool running_ = false;    // a run has started and not yet ended
    bool runQueued_ = false;  // a Start handed a run to the parked thread
    bool exit_ = false;       // the parked thread is to end

    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool resumeGranted_ = false;
    bool releasable_ = false;  // parked where Resume may release it
    bool closing_ = false;
};
