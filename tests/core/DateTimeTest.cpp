/*
 * Checks DateTime as a value: SQL text in both directions, calendar fields and interval
 * arithmetic, seconds since 1970 with ordering, and short text that depends on the locale. The
 * tests share no state and can run in any order. Unreadable text gives a Nil value, whereas
 * impossible fields and reads of a Nil value raise, so both ways of failing are covered.
 */
#include "core/DateTime.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

TEST(DateTimeTest, SqlTextRoundTrip) {
    const DateTime d(2025, 9, 21, 19, 10, 0);
    EXPECT_EQ(d.SQLDateTime(), "2025-09-21 19:10:00");
    EXPECT_EQ(DateTime::FromSQLDateTime("2025-09-21 19:10:00"), d);
    EXPECT_EQ(DateTime(2001, 2, 3, 4, 5, 6).SQLDateTime(), "2001-02-03 04:05:06");
    EXPECT_EQ(DateTime::FromSQLDateTime("2025-09-21"), DateTime(2025, 9, 21));
    // Parsing must check ranges and not just the pattern: month 13, 30 February and hour 25 are
    // well formed yet give Nil, where the constructor would raise.
    for (const char* bad : {"", "garbage", "2025-13-01 00:00:00", "2025-02-30 10:00:00", "2025-09-21 25:00:00",
                            "21/09/2025"})
        EXPECT_TRUE(DateTime::FromSQLDateTime(bad).IsNil()) << bad;
}

TEST(DateTimeTest, FieldsAndCalendar) {
    const DateTime sunday(2025, 9, 21, 23, 59, 30);
    // Days run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(sunday.DayOfWeek(), 1);
    EXPECT_EQ(DateTime(2025, 9, 22).DayOfWeek(), 2);
    EXPECT_EQ(DateTime(2025, 9, 27).DayOfWeek(), 7);
    const DateTime next = sunday.AddInterval(0, 0, 1);
    EXPECT_EQ(next.SQLDateTime(), "2025-09-22 23:59:30");
    // 45 seconds after 23:59:30 carries through minute, hour and day to 00:00:15.
    EXPECT_EQ(sunday.AddInterval(0, 0, 0, 0, 0, 45).SQLDateTime(), "2025-09-22 00:00:15");
    // 31 January plus a month falls back to February's last day, 29 in leap year 2024.
    EXPECT_EQ(DateTime(2024, 1, 31).AddInterval(0, 1).Day(), 29);
    EXPECT_EQ(sunday.Year(), 2025);
    EXPECT_EQ(sunday.Month(), 9);
    EXPECT_EQ(sunday.Hour(), 23);
    EXPECT_EQ(sunday.Minute(), 59);
    EXPECT_EQ(sunday.Second(), 30);
    EXPECT_THROW(DateTime(2025, 2, 30), OutOfBoundsException);
}

TEST(DateTimeTest, SecondsFrom1970AndOrder) {
    const DateTime epoch = DateTime::FromSecondsFrom1970(0);
    EXPECT_EQ(epoch.SecondsFrom1970(), 0.0);
    const DateTime later = DateTime::FromSecondsFrom1970(1700000000.25);
    EXPECT_DOUBLE_EQ(later.SecondsFrom1970(), 1700000000.25);
    EXPECT_LT(epoch, later);
    EXPECT_LT(DateTime(), epoch);  // Nil first
    EXPECT_EQ(DateTime(), DateTime());
    EXPECT_NE(DateTime(), epoch);
    const double now = DateTime::Now().SecondsFrom1970();
    EXPECT_GT(now, 1700000000.0);
    EXPECT_THROW(DateTime().SecondsFrom1970(), NilObjectException);
    EXPECT_THROW(DateTime().SQLDateTime(), NilObjectException);
}

TEST(DateTimeTest, ShortTextFollowsTheLocale) {
    const DateTime d(2025, 9, 21, 19, 10, 0);
    const QLocale fr(QLocale::French, QLocale::France);
    EXPECT_EQ(d.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None, fr), "21/09/2025");
    EXPECT_EQ(d.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::Short, fr), "21/09/2025 19:10");
    EXPECT_EQ(d.ToString(DateTime::FormatStyles::None, DateTime::FormatStyles::Short, fr), "19:10");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(d.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None, us), "9/21/25");
}
