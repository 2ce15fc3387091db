/*
 * Runs an event on a pthread that is kept between runs and handed the next one. Start either
 * queues a run for the parked thread or creates a new one; Body runs the event, publishes the end
 * of the run and parks again on lifeCv_. Two locks split the state: lifeMutex_ guards whether a
 * run is queued, active or over, and gateMutex_ guards pausing, sleeping and resuming. startMutex_
 * keeps Start and the destructor from replacing the pthread at the same time.
 */
#include "core/Thread.h"

#include "core/Exceptions.h"
#include "core/ProcessorSpread.h"

#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
thread_local Thread* t_current = nullptr;
}

Thread::Thread() = default;

Thread::~Thread() {
    {
        // Set under the gate's lock, so a thread about to wait either sees closing_ or is already
        // waiting when the notification comes.
        std::lock_guard lock(gateMutex_);
        closing_ = true;
    }
    gate_.notify_all();
    if (Current() == this) {
        // A body that destroys its own thread object cannot join itself.
        if (joinable_) pthread_detach(handle_);
        return;
    }
    std::lock_guard lock(startMutex_);
    if (!joinable_) return;
    {
        // The run is waited for, not interrupted: a handler that does not return blocks the
        // destructor here.
        std::unique_lock life(lifeMutex_);
        lifeCv_.wait(life, [this] { return !running_; });
    }
    RetireParked();
}

Thread* Thread::Current() { return t_current; }

void Thread::YieldToNext() { std::this_thread::yield(); }

void Thread::RetireParked() {
    {
        std::lock_guard life(lifeMutex_);
        exit_ = true;
    }
    lifeCv_.notify_all();
    pthread_join(handle_, nullptr);
    joinable_ = false;
    // Cleared after the join, or the next pthread would leave at its first park instead of waiting
    // for work.
    exit_ = false;
}

void Thread::Start() {
    std::lock_guard lock(startMutex_);
    std::size_t size = 0;
    if (stackSize_ > 0) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages: with 4096-byte pages, 100000 becomes 25 pages, 102400.
        // Rounding comes before the comparison with threadStack_, so requests that round alike
        // share a parked thread.
        size = (stackSize_ + page - 1) / page * page;
        if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    }
    {
        std::lock_guard life(lifeMutex_);
        if (running_) throw RuntimeException(QStringLiteral("The thread is already running."));
    }
    {
        std::lock_guard gate(gateMutex_);
        resumeGranted_ = false;
        releasable_ = false;
    }
    if (joinable_ && threadStack_ == size) {
        {
            std::lock_guard life(lifeMutex_);
            running_ = true;
            runQueued_ = true;
            // Running is published before the body can run, so a caller that looks right
            // after Start never sees NotRunning.
            state_.store(ThreadStates::Running, std::memory_order_release);
        }
        lifeCv_.notify_all();
        return;
    }
    if (joinable_) RetireParked();  // made with another stack
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (size > 0) pthread_attr_setstacksize(&attr, size);
    {
        std::lock_guard life(lifeMutex_);
        running_ = true;
        // A new pthread goes straight into its first run; a queued flag left true would make it
        // run twice.
        runQueued_ = false;
        state_.store(ThreadStates::Running, std::memory_order_release);
    }
    // Must exist before pthread_create, since Entry uses it at once, possibly before
    // pthread_create returns here.
    departure_ = std::make_unique<ProcessorSpread::Departure>();
    const int err = pthread_create(&handle_, &attr, &Thread::Entry, this);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        {
            std::lock_guard life(lifeMutex_);
            // Takes back the run announced above, so a Join that began meanwhile wakes up and a
            // later Start is not refused.
            running_ = false;
            state_.store(ThreadStates::NotRunning, std::memory_order_release);
        }
        lifeCv_.notify_all();
        throw IOErrorFromErrno(err, QStringLiteral("start thread"));
    }
    departure_->Hold(handle_);
    threadStack_ = size;
    joinable_ = true;
}

void Thread::Join() {
    if (Current() == this) throw RuntimeException(QStringLiteral("A thread cannot wait for its own end."));
    std::unique_lock life(lifeMutex_);
    // The condition is tested again on waking, so a Start that gets in first keeps the caller
    // waiting for that run too.
    lifeCv_.wait(life, [this] { return !running_; });
}

void* Thread::Entry(void* self) {
    auto* thread = static_cast<Thread*>(self);
    thread->departure_->Arrive();
    thread->Body();
    return nullptr;
}

void Thread::Body() {
    for (;;) {
        t_current = this;
        // Exceptions stop inside the loop, so a failed run ends like any other and the pthread can
        // serve the next Start.
        try {
            Run();
        } catch (const std::exception& e) {
            ReportUnhandledException("thread", &e);
        } catch (...) {
            ReportUnhandledException("thread", nullptr);
        }
        t_current = nullptr;
        std::unique_lock life(lifeMutex_);
        running_ = false;
        state_.store(ThreadStates::NotRunning, std::memory_order_release);
        lifeCv_.notify_all();
        // Parked until the next Start or the end of the object.
        lifeCv_.wait(life, [this] { return runQueued_ || exit_; });
        if (!runQueued_) return;
        runQueued_ = false;
    }
}

void Thread::Pause() {
    if (Current() != this) return;  // only a thread can park itself
    std::unique_lock lock(gateMutex_);
    if (closing_) return;
    // Drops any old grant, so only a Resume that comes after this point ends the pause.
    resumeGranted_ = false;
    releasable_ = true;
    state_.store(ThreadStates::Paused, std::memory_order_release);
    gate_.wait(lock, [this] { return resumeGranted_ || closing_; });
    resumeGranted_ = false;
    releasable_ = false;
    state_.store(ThreadStates::Running, std::memory_order_release);
}

bool Thread::Resume() {
    {
        std::lock_guard lock(gateMutex_);
        // A second Resume before the thread has woken also returns false: the first one's grant is
        // still pending.
        if (!releasable_ || resumeGranted_) return false;
        resumeGranted_ = true;
    }
    gate_.notify_all();
    return true;
}

void Thread::Sleep(int milliseconds, bool wakeEarly) {
    const auto duration = std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    if (Current() != this) {
        std::this_thread::sleep_for(duration);
        return;
    }
    std::unique_lock lock(gateMutex_);
    if (closing_) return;
    resumeGranted_ = false;
    // Without wakeEarly, Resume finds nothing releasable and returns false; then only the time
    // running out or the destructor ends the sleep.
    releasable_ = wakeEarly;
    state_.store(ThreadStates::Sleeping, std::memory_order_release);
    gate_.wait_for(lock, duration, [this] { return closing_ || resumeGranted_; });
    resumeGranted_ = false;
    releasable_ = false;
    state_.store(ThreadStates::Running, std::memory_order_release);
}

Thread::StateScope::StateScope(ThreadStates state) : thread_(Thread::Current()) {
    if (!thread_) return;
    // Keeps the state it replaces, so nested scopes restore each other's states in reverse order.
    previous_ = thread_->state_.exchange(state, std::memory_order_acq_rel);
}

Thread::StateScope::~StateScope() {
    if (thread_) thread_->state_.store(previous_, std::memory_order_release);
}
