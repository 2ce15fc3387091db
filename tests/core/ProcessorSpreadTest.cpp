#include <gtest/gtest.h>

#include "core/ProcessorSpread.h"

#include <sched.h>

#include <thread>

namespace {

cpu_set_t Allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

}  // namespace

// A thread standing on the processor it is told to leave moves, and keeps every processor it
// was allowed; told of another processor, it stays where it is.
TEST(ProcessorSpread, AThreadLeavesOnlyTheProcessorItStandsOnAndKeepsItsAllowedSet) {
    std::thread([] {
        const cpu_set_t before = Allowed();
        const int here = ProcessorSpread::Current();
        ASSERT_GE(here, 0);
        if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";

        const int other = here == 0 ? 1 : 0;
        ProcessorSpread::Leave(other);
        ProcessorSpread::Leave(-1);
        cpu_set_t after = Allowed();
        EXPECT_TRUE(CPU_EQUAL(&before, &after));

        // The scheduler may move the thread on its own between two looks: a few tries tell.
        bool left = false;
        for (int attempt = 0; attempt < 5 && !left; ++attempt) {
            const int now = ProcessorSpread::Current();
            ProcessorSpread::Leave(now);
            left = ProcessorSpread::Current() != now;
        }
        EXPECT_TRUE(left);
        after = Allowed();
        EXPECT_TRUE(CPU_EQUAL(&before, &after));
    }).join();
}
