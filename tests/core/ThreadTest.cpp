/*
 * Checks a restartable thread object: its body is set in Run, started with Start and waited for
 * with Join, and may park itself with Pause or Sleep until another thread calls Resume. The tests
 * poll ThreadState to learn when the worker has parked, because a Resume that finds nothing parked
 * returns false and is not kept for later. Plain variables shared with a body are read only after
 * a Join or while the worker is parked; the others are atomic.
 */
#include "core/Event.h"
#include "core/Exceptions.h"
#include "core/Thread.h"

#include <gtest/gtest.h>

#include <alloca.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using States = Thread::ThreadStates;

// Polls without a time limit, so a state that never comes shows as a hang. The condition runs on
// the calling thread and may read only what is safe to read while the worker runs.
template <class Pred>
void SpinUntil(Pred pred) {
    while (!pred()) std::this_thread::yield();
}

TEST(Thread, RunsOnItsOwnThreadAndIsRestartableAfterJoin) {
    Thread t;
    std::atomic<int> runs{0};
    std::thread::id bodyId;
    t.Run = [&] {
        bodyId = std::this_thread::get_id();
        EXPECT_EQ(Thread::Current(), &t);
        ++runs;
    };
    EXPECT_EQ(t.ThreadState(), States::NotRunning);
    t.Start();
    t.Join();
    EXPECT_NE(bodyId, std::this_thread::get_id());
    EXPECT_EQ(t.ThreadState(), States::NotRunning);
    t.Start();  // a second run after the first ended
    t.Join();
    // Also proves that the body ran: an id never assigned would differ from this thread's too.
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(Thread::Current(), nullptr);
}

TEST(Thread, StartWhileRunningRaises) {
    Thread t;
    t.Run = [&] { t.Pause(); };
    t.Start();
    // Resuming before the worker has parked would be lost, and the Join below would then wait for
    // good.
    SpinUntil([&] { return t.ThreadState() == States::Paused; });
    EXPECT_THROW(t.Start(), RuntimeException);
    EXPECT_TRUE(t.Resume());
    t.Join();
}

TEST(Thread, PauseResumeRoundTripsAreNeitherLostNorDoubled) {
    constexpr int kRounds = 20000;
    Thread t;
    std::atomic<int> passes{0};
    int shared = 0;  // written by the worker, read by this thread only while the worker is parked
    t.Run = [&] {
        for (int i = 0; i < kRounds; ++i) {
            shared = i;
            passes.fetch_add(1);
            t.Pause();
        }
    };
    t.Start();
    for (int i = 0; i < kRounds; ++i) {
        // Both conditions are needed: the count goes up before the Pause, so a Resume sent on the
        // count alone could come too early and be dropped.
        SpinUntil([&] { return passes.load() == i + 1 && t.ThreadState() == States::Paused; });
        ASSERT_EQ(shared, i);
        ASSERT_TRUE(t.Resume());
    }
    t.Join();
    EXPECT_EQ(passes.load(), kRounds);
    EXPECT_FALSE(t.Resume()) << "a resume with nothing parked must not be kept";
}

TEST(Thread, SleepStateAndEarlyWake) {
    Thread t;
    std::atomic<int> step{0};
    t.Run = [&] {
        t.Sleep(600000, true);  // only a Resume can end this in time
        step = 1;
        t.Sleep(1, false);
        step = 2;
    };
    t.Start();
    SpinUntil([&] { return t.ThreadState() == States::Sleeping; });
    EXPECT_TRUE(t.Resume());
    t.Join();
    EXPECT_EQ(step.load(), 2);
}

TEST(Thread, SleepWithoutEarlyWakeIgnoresResume) {
    Thread t;
    t.Run = [&] { t.Sleep(30, false); };
    t.Start();
    // Waits for any state but Running, since a short sleep may be over before it is seen. Resume
    // must return false either way.
    SpinUntil([&] { return t.ThreadState() != States::Running; });
    EXPECT_FALSE(t.Resume());
    t.Join();
}

TEST(Thread, ExceptionLeavingTheBodyIsReported) {
    std::atomic<int> reports{0};
    std::string message;
    // The handler holds references to this test's locals, so it is removed before they go, and
    // only after the Join, when the worker can no longer call it.
    SetUnhandledExceptionHandler([&](const char*, const std::exception* e) {
        message = e ? e->what() : "";
        ++reports;
    });
    Thread t;
    t.Run = [] { throw RuntimeException(QStringLiteral("boom")); };
    t.Start();
    t.Join();
    SetUnhandledExceptionHandler(nullptr);
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(message, "boom");
    EXPECT_EQ(t.ThreadState(), States::NotRunning);
}

TEST(Thread, LargeStackIsGiven) {
    Thread t;
    t.SetStackSize(64u << 20);
    bool done = false;
    t.Run = [&] {
        // Far more than a default 8 MiB stack holds.
        constexpr std::size_t kBytes = 40u << 20;
        auto* p = static_cast<volatile char*>(alloca(kBytes));
        // One write in each 4096-byte step makes the stack really be used, not just reserved;
        // volatile keeps the compiler from dropping the writes.
        for (std::size_t i = 0; i < kBytes; i += 4096) p[i] = 1;
        done = p[kBytes - 4096] == 1;
    };
    t.Start();
    t.Join();
    EXPECT_TRUE(done);
}

// Runs follow each other at once, every Start runs the body exactly once, and a larger stack
// asked for between runs is given.
TEST(Thread, BackToBackRunsEachRunOnceAndAStackChangeIsHonoured) {
    Thread t;
    std::atomic<int> runs{0};
    t.Run = [&] { ++runs; };
    for (int i = 0; i < 2000; ++i) {
        t.Start();
        t.Join();
        ASSERT_EQ(t.ThreadState(), States::NotRunning);
        ASSERT_EQ(runs.load(), i + 1);
    }

    bool done = false;
    // Asked for after 2000 runs on the earlier size: a worker kept from those runs could not hold
    // the 40 MiB taken below.
    t.SetStackSize(64u << 20);
    t.Run = [&] {
        constexpr std::size_t kBytes = 40u << 20;
        auto* p = static_cast<volatile char*>(alloca(kBytes));
        for (std::size_t i = 0; i < kBytes; i += 4096) p[i] = 1;
        done = p[kBytes - 4096] == 1;
    };
    t.Start();
    t.Join();
    EXPECT_TRUE(done);
}

TEST(Thread, DestroyingReleasesAParkedThread) {
    // Outlives the Thread, whose body writes to it during the destruction.
    std::atomic<bool> ended{false};
    {
        Thread t;
        t.Run = [&] {
            t.Pause();
            ended = true;
        };
        t.Start();
        SpinUntil([&] { return t.ThreadState() == States::Paused; });
    }
    // True only if the destructor both woke the parked body and waited for it to finish.
    EXPECT_TRUE(ended.load());
}

}  // namespace
