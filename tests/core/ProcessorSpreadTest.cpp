#include <gtest/gtest.h>

#include "core/ProcessorSpread.h"

#include <sched.h>

#include <functional>
#include <future>
#include <thread>

namespace {

cpu_set_t Allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

// Runs check on a thread of its own whose affinity is set to `set` first.
void OnThreadWith(const cpu_set_t& set, const std::function<void()>& check) {
    std::thread([&] {
        sched_setaffinity(0, sizeof set, &set);
        check();
    }).join();
}

}  // namespace

// A spawned thread starts on another processor than its creator's, and once started may use
// every processor its creator could.
TEST(ProcessorSpread, ASpawnedThreadStartsAwayFromItsCreatorAndEndsFree) {
    const cpu_set_t all = Allowed();
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor only";
    // The creator may itself move between its look and the spawn: a few tries tell.
    bool away = false;
    for (int attempt = 0; attempt < 5 && !away; ++attempt) {
        const int creator = sched_getcpu();
        std::promise<int> first;
        std::thread t = ProcessorSpread::Spawn([&first] { first.set_value(sched_getcpu()); });
        away = first.get_future().get() != creator;
        t.join();
    }
    EXPECT_TRUE(away);

    std::promise<cpu_set_t> seen;
    std::promise<void> held;
    std::thread t = ProcessorSpread::Spawn([&] {
        held.get_future().wait();
        seen.set_value(Allowed());
    });
    held.set_value();
    const cpu_set_t after = seen.get_future().get();
    t.join();
    EXPECT_TRUE(CPU_EQUAL(&all, &after));
}

// The two halves of a start meet in either order, and the thread always ends with its
// creator's whole set; a creator allowed one processor only leaves its thread there.
TEST(ProcessorSpread, EitherHalfMayComeFirst) {
    const cpu_set_t all = Allowed();
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor only";
    for (const bool arriveFirst : {true, false}) {
        SCOPED_TRACE(arriveFirst ? "arrived first" : "held first");
        ProcessorSpread::Departure departure;
        std::promise<void> arrived, held;
        cpu_set_t after;
        std::thread t([&] {
            if (!arriveFirst) held.get_future().wait();
            departure.Arrive();
            arrived.set_value();
            if (arriveFirst) held.get_future().wait();
            after = Allowed();
        });
        if (arriveFirst) arrived.get_future().wait();
        departure.Hold(t.native_handle());
        held.set_value();
        t.join();
        EXPECT_TRUE(CPU_EQUAL(&all, &after));
    }

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    OnThreadWith(one, [&one] {
        cpu_set_t inside;
        std::thread t = ProcessorSpread::Spawn([&inside] { inside = Allowed(); });
        t.join();
        EXPECT_TRUE(CPU_EQUAL(&one, &inside));
    });
}

// Giving way changes the calling thread alone: the thread that started it keeps its policy.
TEST(ProcessorSpread, GivingWayIsTheCallersAlone) {
    const int before = sched_getscheduler(0);
    int helper = -1;
    std::thread([&helper] {
        if (ProcessorSpread::GiveWay()) helper = sched_getscheduler(0);
    }).join();
    if (helper == -1) GTEST_SKIP() << "the system refuses the batch policy";
    EXPECT_EQ(helper, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), before);
}
