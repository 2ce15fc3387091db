#include "core/Thread.h"
#include "core/Timer.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

using Modes = Timer::RunModes;
using testsupport::waitFor;

TEST(Timer, SingleFiresOnceAndReadsOffInItsAction) {
    Timer t;
    t.SetPeriod(5);
    int fired = 0;
    Modes modeInAction = Modes::Single;
    t.Action = [&] {
        ++fired;
        modeInAction = t.RunMode();
    };
    t.SetRunMode(Modes::Single);
    EXPECT_EQ(t.RunMode(), Modes::Single);
    ASSERT_TRUE(waitFor([&] { return fired == 1; }));
    EXPECT_EQ(modeInAction, Modes::Off);
    // A later marker timer proves that no second shot came in the meantime.
    Timer marker;
    bool markerFired = false;
    marker.Action = [&] { markerFired = true; };
    marker.SetPeriod(50);
    marker.SetRunMode(Modes::Single);
    ASSERT_TRUE(waitFor([&] { return markerFired; }));
    EXPECT_EQ(fired, 1);
}

TEST(Timer, MultipleRepeatsUntilOffAndPeriodZeroFires) {
    Timer t;
    t.SetPeriod(0);
    int fired = 0;
    t.Action = [&] {
        if (++fired == 3) t.SetRunMode(Modes::Off);
    };
    t.SetRunMode(Modes::Multiple);
    ASSERT_TRUE(waitFor([&] { return fired >= 3; }));
    EXPECT_EQ(t.RunMode(), Modes::Off);
    Timer marker;
    bool markerFired = false;
    marker.Action = [&] { markerFired = true; };
    marker.SetPeriod(30);
    marker.SetRunMode(Modes::Single);
    ASSERT_TRUE(waitFor([&] { return markerFired; }));
    EXPECT_EQ(fired, 3);
}

TEST(Timer, ResetAndOffBeforeFiring) {
    Timer t;
    int fired = 0;
    t.Action = [&] { ++fired; };
    t.SetPeriod(20);
    t.SetRunMode(Modes::Single);
    t.SetRunMode(Modes::Off);
    t.Reset();  // nothing to restart when Off
    Timer marker;
    bool markerFired = false;
    marker.Action = [&] { markerFired = true; };
    marker.SetPeriod(80);
    marker.SetRunMode(Modes::Single);
    ASSERT_TRUE(waitFor([&] { return markerFired; }));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(t.RunMode(), Modes::Off);
}

// A worker arms the timer and waits for the main thread's answer, many times over: the
// armed state is visible at once on the worker (or the round is already being served), the action runs on the main thread and sees
// what the worker wrote before arming.
TEST(Timer, ArmingFromAnotherThreadRunsTheActionOnTheMainThread) {
    constexpr int kRounds = 300;
    Timer t;
    t.SetPeriod(0);
    int posted = -1;  // written by the worker before arming
    std::atomic<int> served{-1};
    std::atomic<int> wrongThread{0};
    std::atomic<int> notArmed{0};
    t.Action = [&] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++wrongThread;
        served = posted;
    };
    Thread worker;
    worker.Run = [&] {
        for (int i = 0; i < kRounds; ++i) {
            posted = i;
            t.SetRunMode(Modes::Single);
            // Off may only be read once the main thread has taken this round, whose action
            // then follows; a lost arming reads Off with no action to come.
            const bool readOff = t.RunMode() == Modes::Off;
            QElapsedTimer waited;
            waited.start();
            while (served.load() != i) {
                if (readOff && waited.elapsed() > 5000) {
                    ++notArmed;
                    return;
                }
                Thread::YieldToNext();
            }
        }
    };
    worker.Start();
    ASSERT_TRUE(waitFor([&] { return served.load() == kRounds - 1; }));
    worker.Join();
    EXPECT_EQ(wrongThread.load(), 0);
    EXPECT_EQ(notArmed.load(), 0);
}

}  // namespace
