#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// The waits of a worker thread and the releases that end them, without payload.
// Every wait is named by a ticket; a release names the ticket it ends, so a late or stray
// release (a copy completion, a second resume) can never free a worker that waits for
// something else. A release that comes before the worker starts waiting is kept.
class MailboxCore {
public:
    using Ticket = std::uint64_t;
    enum class Outcome { Released, Stopped };
    enum class WaitKind { None, Reply, Other };
    struct WaitInfo {
        Ticket ticket = 0;
        WaitKind kind = WaitKind::None;
        bool released = false;
    };

    // wake is called on the worker's side, outside every lock, after a request or a progress
    // value was stored; it must be thread-safe (typically a queued call to the main thread).
    explicit MailboxCore(std::function<void()> wake = {});
    MailboxCore(const MailboxCore&) = delete;
    MailboxCore& operator=(const MailboxCore&) = delete;

    void SetWake(std::function<void()> wake);

    // Worker: names a wait before the event that will end it is started, then waits on it.
    Ticket BeginWait();
    // Blocks until Release(ticket); with stopWakes a stop request ends it too.
    Outcome Wait(Ticket ticket, bool stopWakes = true);

    // Any thread: ends the wait named by ticket. False when that wait is not the current one
    // or was already released.
    bool Release(Ticket ticket);

    // Any thread: wakes every stoppable wait, now and until ClearStop.
    void RequestStop();
    void ClearStop();
    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }

    WaitInfo CurrentWait() const;

protected:
    Ticket OpenWaitLocked(WaitKind kind);
    void CallWake();

    mutable std::mutex mutex_;
    std::condition_variable cv_;

    // Request bookkeeping of the typed mailbox, guarded by mutex_.
    Ticket pending_ = 0;  // posted, not yet taken by the serving side
    Ticket serving_ = 0;  // taken, not yet replied

private:
    Ticket next_ = 0;
    WaitInfo wait_;
    std::atomic<bool> stop_{false};
    std::function<void()> wake_;
};

// A request/reply channel between one worker and the main thread.
// The worker's Ask stores a request, wakes the serving side and blocks until that very
// request is replied. A stop withdraws a request the serving side has not taken yet; a
// request being served is always finished first, so the serving side may read the worker's
// data until it replies. Progress is a separate latest-wins slot that never blocks.
template <class Request, class Progress = Request>
class Mailbox : public MailboxCore {
public:
    using MailboxCore::MailboxCore;

    // Worker: posts the request and blocks until it is replied (Released), or until a stop
    // arrives before the serving side took it (Stopped).
    Outcome Ask(Request request);

    // Serving side: takes the pending request, if any.
    std::optional<std::pair<Ticket, Request>> Take();
    bool HasPending() const {
        std::lock_guard lock(mutex_);
        return pending_ != 0;
    }
    // Serving side: the taken request is done; the worker goes on.
    bool Reply(Ticket ticket) { return Release(ticket); }

    // Worker: stores the latest progress value; wakes the serving side only when the slot
    // was empty (later values replace the unread one).
    void PostProgress(Progress value);
    std::optional<Progress> TakeProgress();

private:
    std::optional<Request> request_;
    std::optional<Progress> progress_;
};

template <class Request, class Progress>
MailboxCore::Outcome Mailbox<Request, Progress>::Ask(Request request) {
    Ticket ticket;
    {
        std::lock_guard lock(mutex_);
        request_ = std::move(request);
        ticket = OpenWaitLocked(WaitKind::Reply);
        pending_ = ticket;
    }
    CallWake();
    const Outcome outcome = Wait(ticket, true);
    if (outcome == Outcome::Stopped) {
        std::lock_guard lock(mutex_);
        // Wait only gives up on a request nobody has taken: withdraw it.
        if (pending_ == ticket) {
            pending_ = 0;
            request_.reset();
        }
    }
    return outcome;
}

template <class Request, class Progress>
std::optional<std::pair<MailboxCore::Ticket, Request>> Mailbox<Request, Progress>::Take() {
    std::lock_guard lock(mutex_);
    if (pending_ == 0 || !request_) return std::nullopt;
    serving_ = pending_;
    pending_ = 0;
    std::pair<Ticket, Request> taken{serving_, std::move(*request_)};
    request_.reset();
    return taken;
}

template <class Request, class Progress>
void Mailbox<Request, Progress>::PostProgress(Progress value) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = !progress_.has_value();
        progress_ = std::move(value);
    }
    if (wasEmpty) CallWake();
}

template <class Request, class Progress>
std::optional<Progress> Mailbox<Request, Progress>::TakeProgress() {
    std::lock_guard lock(mutex_);
    std::optional<Progress> value = std::move(progress_);
    progress_.reset();
    return value;
}
