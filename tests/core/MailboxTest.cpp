/*
 * Exercises the handover between a worker thread, which posts requests and blocks, and a serving
 * side, played here by the test's own thread. A request wakes the serving side, which takes it
 * with its ticket and replies to that ticket to free the worker. The tests also cover bare waits
 * ended by Release, stop requests and progress values. Results in plain variables are read only
 * after a reply, an atomic flag or Join has ordered them.
 */
#include "core/Mailbox.h"
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Outcome = MailboxCore::Outcome;

// Polls for states that no wake announces, such as a worker having paused.
template <class Pred>
void SpinUntil(Pred pred) {
    while (!pred()) std::this_thread::yield();
}

// Stands for the main thread's queue: counts wakes and lets the serving side wait for one.
struct WakeQueue {
    std::mutex m;
    std::condition_variable cv;
    int wakes = 0;
    void Wake() {
        {
            std::lock_guard l(m);
            ++wakes;
        }
        cv.notify_one();
    }
    void WaitOne() {
        std::unique_lock l(m);
        // Wakes are counted, so one that came before this call is not lost.
        cv.wait(l, [&] { return wakes > 0; });
        --wakes;
    }
};

TEST(Mailbox, ThousandsOfRoundTripsWithStrayReleases) {
    constexpr int kRounds = 20000;
    WakeQueue queue;
    Mailbox<int, std::string> mb([&] { queue.Wake(); });
    int reply = -1;  // written by the serving side before the reply, read by the worker after it
    std::atomic<int> failures{0};
    Thread worker;
    worker.Run = [&] {
        for (int i = 0; i < kRounds; ++i) {
            if (i % 7 == 0) mb.PostProgress(std::to_string(i));
            // The answer is twice the request, so a worker freed too early is caught: at i = 3 it
            // would still find 4, not 6. The initial -1 does the same for round 0, whose answer is
            // 0.
            if (mb.Ask(i) != Outcome::Released || reply != 2 * i) ++failures;
        }
    };
    worker.Start();
    int served = 0;
    // Zero in the first round, so releasing ticket 0 must fail as well.
    MailboxCore::Ticket previous = 0;
    // Counts requests served, not wakes: one pass can take a progress value and the request after
    // it, and the second wake then finds nothing.
    while (served < kRounds) {
        queue.WaitOne();
        mb.TakeProgress();
        auto taken = mb.Take();
        if (!taken) continue;  // a progress wake
        const auto [ticket, request] = *taken;
        ASSERT_EQ(request, served);
        // Releases naming another wait never free the worker.
        EXPECT_FALSE(mb.Release(previous));
        EXPECT_FALSE(mb.Release(ticket + 1));
        EXPECT_EQ(mb.CurrentWait().ticket, ticket);
        EXPECT_FALSE(mb.CurrentWait().released);
        reply = 2 * request;
        ASSERT_TRUE(mb.Reply(ticket));
        EXPECT_FALSE(mb.Reply(ticket)) << "a second reply to the same request";
        previous = ticket;
        ++served;
    }
    worker.Join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Mailbox, WaitingWorkerIsSeenPausedAndOnlyItsOwnTicketReleasesIt) {
    WakeQueue queue;
    Mailbox<int> mb([&] { queue.Wake(); });
    std::atomic<int> phase{0};
    MailboxCore::Ticket copyTicket = 0;
    Thread worker;
    worker.Run = [&] {
        // A copy wait first, whose completion will arrive late.
        copyTicket = mb.BeginWait();
        phase = 1;
        EXPECT_EQ(mb.Wait(copyTicket), Outcome::Released);
        EXPECT_EQ(mb.Ask(5), Outcome::Released);
        phase = 2;
    };
    worker.Start();
    SpinUntil([&] { return phase.load() == 1; });
    SpinUntil([&] { return worker.ThreadState() == Thread::ThreadStates::Paused; });
    // The plain variable is safe to read because the worker wrote it before storing phase 1.
    const MailboxCore::Ticket copy = copyTicket;
    ASSERT_TRUE(mb.Release(copy));
    // This wake comes from Ask, so the copy wait is over and the next Paused state belongs to the
    // reply wait.
    queue.WaitOne();
    auto taken = mb.Take();
    ASSERT_TRUE(taken.has_value());
    SpinUntil([&] { return worker.ThreadState() == Thread::ThreadStates::Paused; });
    // The copy completion delivered a second time, and a framework Resume, release nothing.
    EXPECT_FALSE(mb.Release(copy));
    EXPECT_FALSE(worker.Resume());
    EXPECT_EQ(phase.load(), 1);
    EXPECT_EQ(mb.CurrentWait().kind, MailboxCore::WaitKind::Reply);
    ASSERT_TRUE(mb.Reply(taken->first));
    worker.Join();
    EXPECT_EQ(phase.load(), 2);
}

TEST(Mailbox, ReleaseBeforeTheWaitIsKept) {
    Mailbox<int> mb;
    // One thread is enough, since a kept release lets Wait return at once.
    const auto t = mb.BeginWait();
    EXPECT_TRUE(mb.Release(t));
    EXPECT_EQ(mb.Wait(t), Outcome::Released);
    EXPECT_EQ(mb.Wait(t), Outcome::Stopped) << "a finished wait cannot be waited on again";
}

TEST(Mailbox, StopWithdrawsAnUntakenRequestAndWakesOtherWaits) {
    WakeQueue queue;
    Mailbox<int> mb([&] { queue.Wake(); });
    std::atomic<int> outcomes{0};
    Thread worker;
    worker.Run = [&] {
        if (mb.Ask(1) == Outcome::Stopped) ++outcomes;
        // Begun after the stop took effect, this wait must end too: the stop holds until
        // ClearStop.
        if (mb.Wait(mb.BeginWait()) == Outcome::Stopped) ++outcomes;
    };
    worker.Start();
    // The wake shows that the request is posted; it is left untaken so that the stop can withdraw
    // it.
    queue.WaitOne();
    mb.RequestStop();
    worker.Join();
    EXPECT_EQ(outcomes.load(), 2);
    EXPECT_FALSE(mb.Take().has_value()) << "the withdrawn request must not be served";
    mb.ClearStop();
    EXPECT_FALSE(mb.StopRequested());
}

TEST(Mailbox, StopLetsATakenRequestFinishAndSparesUnstoppableWaits) {
    WakeQueue queue;
    Mailbox<int> mb([&] { queue.Wake(); });
    std::atomic<bool> answered{false};
    std::atomic<MailboxCore::Ticket> copy{0};
    // Starts as the wrong outcome, so the final check passes only if the wait really was released.
    Outcome copyOutcome = Outcome::Stopped;
    Thread worker;
    worker.Run = [&] {
        EXPECT_EQ(mb.Ask(1), Outcome::Released);
        answered = true;
        const auto t = mb.BeginWait();
        copy = t;
        // With false the wait ignores the stop, which is still in force here.
        copyOutcome = mb.Wait(t, false);
    };
    worker.Start();
    queue.WaitOne();
    auto taken = mb.Take();
    ASSERT_TRUE(taken.has_value());
    mb.RequestStop();
    SpinUntil([&] { return worker.ThreadState() == Thread::ThreadStates::Paused; });
    // Gives a wrongly freed worker time to set the flag before it is checked.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(answered.load()) << "a stop must not free a worker whose request is being served";
    ASSERT_TRUE(mb.Reply(taken->first));
    // Paused alone could still be the end of the Ask wait; a nonzero ticket shows the worker has
    // moved past it.
    SpinUntil([&] { return copy.load() != 0 && worker.ThreadState() == Thread::ThreadStates::Paused; });
    ASSERT_TRUE(mb.Release(copy.load()));
    worker.Join();
    EXPECT_EQ(copyOutcome, Outcome::Released);
}

TEST(Mailbox, ProgressIsLatestWinsAndWakesOncePerUnreadValue) {
    int wakes = 0;
    Mailbox<int, std::string> mb([&] { ++wakes; });
    mb.PostProgress("a");
    mb.PostProgress("b");
    mb.PostProgress("c");
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(mb.TakeProgress(), std::optional<std::string>("c"));
    EXPECT_FALSE(mb.TakeProgress().has_value());
    mb.PostProgress("d");
    EXPECT_EQ(wakes, 2);
    // The value d is still unread, so progress does not count as pending.
    EXPECT_FALSE(mb.HasPending());
}

}  // namespace
