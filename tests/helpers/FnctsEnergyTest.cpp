/*
 * Drives the high-CPU switch through a fake clock and fake begin and end hooks, counting how often
 * an activity really starts and stops. A second test clears the hooks and makes the same calls
 * with no system bus, where they must not throw.
 */
#include <gtest/gtest.h>

#include "helpers/FnctsEnergy.h"

#include <cstdlib>

namespace {
struct Energy : ::testing::Test {
    std::int64_t now = 1000;
    int begun = 0, ended = 0;
    void SetUp() override {
        Fncts::SetEnergyHooksForTests([this] { return now; }, [this] { return 100 + begun++; },
                                      [this](int fd) {
                                          // begun has already been incremented, so the newest
                                          // descriptor is 100 + begun - 1: 100 after the first
                                          // begin.
                                          EXPECT_EQ(fd, 100 + begun - 1);
                                          ++ended;
                                      });
    }
    // The hooks capture this fixture, so they must be cleared before it is destroyed.
    void TearDown() override { Fncts::SetEnergyHooksForTests(nullptr, nullptr, nullptr); }
};
}  // namespace

TEST_F(Energy, OneActivityAtATimeAndNoneWithinSixTicksOfTheLastBegin) {
    Fncts::AppliHighCpu(false);  // nothing in progress: nothing to end
    EXPECT_EQ(ended, 0);

    Fncts::AppliHighCpu(true);
    Fncts::AppliHighCpu(true);
    EXPECT_EQ(begun, 1);
    Fncts::AppliHighCpu(false);
    Fncts::AppliHighCpu(false);
    EXPECT_EQ(ended, 1);

    const std::int64_t first = now;
    // After the begin at 1000, requests at 1005 and 1006 are ignored; 1007 starts the second
    // activity.
    for (int gap : {5, 6}) {
        now = first + gap;
        Fncts::AppliHighCpu(true);
        EXPECT_EQ(begun, 1) << gap;
    }
    now = first + 7;
    Fncts::AppliHighCpu(true);
    EXPECT_EQ(begun, 2);
    Fncts::AppliHighCpu(false);
    EXPECT_EQ(ended, 2);
}

TEST(EnergyWithoutBus, EveryCallIsSilent) {
    // No system bus at this address: the real inhibitor and profile query find nothing.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velutra-test-bus", 1);
    Fncts::SetEnergyHooksForTests(nullptr, nullptr, nullptr);
    EXPECT_NO_THROW(Fncts::AppliHighCpu(true));
    EXPECT_NO_THROW(Fncts::AppliHighCpu(false));
    EXPECT_FALSE(Fncts::IsOrdiModeEco());
}
