#include "core/Mailbox.h"

#include "core/Thread.h"

MailboxCore::MailboxCore(std::function<void()> wake) : wake_(std::move(wake)) {}

void MailboxCore::SetWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void MailboxCore::CallWake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        wake = wake_;
    }
    if (wake) wake();
}

MailboxCore::Ticket MailboxCore::OpenWaitLocked(WaitKind kind) {
    wait_ = WaitInfo{++next_, kind, false};
    return wait_.ticket;
}

MailboxCore::Ticket MailboxCore::BeginWait() {
    std::lock_guard lock(mutex_);
    return OpenWaitLocked(WaitKind::Other);
}

MailboxCore::Outcome MailboxCore::Wait(Ticket ticket, bool stopWakes) {
    Thread::StateScope parked(Thread::ThreadStates::Paused);
    std::unique_lock lock(mutex_);
    // Never block on a wait that is not the open one: nothing could ever release it.
    if (wait_.ticket != ticket) return Outcome::Stopped;
    const auto stopped = [&] {
        if (!stopWakes || !stop_.load(std::memory_order_acquire)) return false;
        // A request already taken is being served and will be replied.
        return wait_.kind != WaitKind::Reply || pending_ == ticket;
    };
    cv_.wait(lock, [&] { return wait_.released || stopped(); });
    const Outcome outcome = wait_.released ? Outcome::Released : Outcome::Stopped;
    wait_ = WaitInfo{};
    return outcome;
}

bool MailboxCore::Release(Ticket ticket) {
    {
        std::lock_guard lock(mutex_);
        if (ticket == 0 || wait_.ticket != ticket || wait_.released) return false;
        wait_.released = true;
        if (serving_ == ticket) serving_ = 0;
        if (pending_ == ticket) pending_ = 0;
    }
    cv_.notify_all();
    return true;
}

void MailboxCore::RequestStop() {
    stop_.store(true, std::memory_order_release);
    // Taking the lock orders the flag with a waiter that is between its check and its sleep.
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

void MailboxCore::ClearStop() { stop_.store(false, std::memory_order_release); }

MailboxCore::WaitInfo MailboxCore::CurrentWait() const {
    std::lock_guard lock(mutex_);
    return wait_;
}
