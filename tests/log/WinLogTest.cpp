/*
 * Checks that grouping counts digits from the right, so a short group can only lead.
 */
#include "log/WinLog.h"

#include <gtest/gtest.h>

TEST(WinLogGroupedNumber, GroupsByThree) {
    EXPECT_EQ(WinLog::GroupedNumber(0), QStringLiteral("0"));
    EXPECT_EQ(WinLog::GroupedNumber(999), QStringLiteral("999"));
    // Smallest value needing a separator.
    EXPECT_EQ(WinLog::GroupedNumber(1000), QStringLiteral("1 000"));
    EXPECT_EQ(WinLog::GroupedNumber(1000000), QStringLiteral("1 000 000"));
}
