#include "batch/BatchSchedule.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

const QTimeZone kParis("Europe/Paris");

// A local moment in Paris; 2026-12-16 is a Wednesday.
qint64 At(int day, int hour, int minute, int second = 0, int ms = 0, int month = 12, int year = 2026) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), kParis).toMSecsSinceEpoch();
}

QString Local(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, kParis).toString(QStringLiteral("ddd yyyy-MM-dd HH:mm:ss.zzz"));
}

BatchSchedule::Settings MondayThursday815(bool interval) {
    BatchSchedule::Settings s;
    s.interval = interval;
    s.tempo = 30;
    s.minutes = true;
    s.programmed = true;
    s.days[0] = s.days[3] = true;
    s.hour = 8;
    s.minute = 15;
    return s;
}

qint64 Next(qint64 now, const BatchSchedule::Settings& s) { return BatchSchedule::NextDue(now, s, kParis).dueMs; }

}  // namespace

// Interval of 30 minutes plus 08:15 on Monday and Thursday, from Wednesday 22:00: the interval
// runs until the programmed time comes first, which then restarts the interval series.
TEST(BatchSchedule, WorkedTimeline) {
    ASSERT_TRUE(kParis.isValid());
    ASSERT_EQ(QDate(2026, 12, 16).dayOfWeek(), 3);  // Wednesday
    const BatchSchedule::Settings s = MondayThursday815(true);
    qint64 now = At(16, 22, 0);
    EXPECT_EQ(Local(Next(now, s)), Local(At(16, 22, 30)));
    while (now < At(17, 7, 30)) {
        const qint64 due = Next(now, s);
        ASSERT_EQ(due - now, 30 * 60 * 1000) << Local(now).toStdString();
        now = due;
    }
    EXPECT_EQ(Local(Next(At(17, 8, 0), s)), Local(At(17, 8, 15)));
    // The tick that ran the 08:15 batch comes a few milliseconds late.
    EXPECT_EQ(Local(Next(At(17, 8, 15, 0, 20), s)), Local(At(17, 8, 45, 0, 20)));
    EXPECT_EQ(Local(Next(At(17, 8, 45, 0, 40), s)), Local(At(17, 9, 15, 0, 40)));

    // Without the interval: Thursday 08:15, then Monday 08:15, the timer ticking at most once a minute.
    const BatchSchedule::Settings p = MondayThursday815(false);
    const BatchSchedule::Due d = BatchSchedule::NextDue(At(16, 22, 0), p, kParis);
    EXPECT_EQ(Local(d.dueMs), Local(At(17, 8, 15)));
    EXPECT_EQ(d.delaySeconds, (10 * 60 + 15) * 60);
    EXPECT_EQ(d.periodMs, 60000);
    EXPECT_EQ(Local(Next(At(17, 8, 15, 0, 20), p)), Local(At(21, 8, 15, 0, 20)));
    // Past today: Thursday 09:00 gives Monday.
    EXPECT_EQ(Local(Next(At(17, 9, 0), p)), Local(At(21, 8, 15)));
}

// Each weekday button stands for its own day, Monday first, whatever the toolkit's numbering.
TEST(BatchSchedule, EachWeekdayFallsOnItsDay) {
    const qint64 now = At(16, 12, 0);  // Wednesday noon
    for (int day = 0; day < 7; ++day) {
        BatchSchedule::Settings s;
        s.programmed = true;
        s.days[std::size_t(day)] = true;
        s.hour = 12;
        s.minute = 1;
        const QDateTime due = QDateTime::fromMSecsSinceEpoch(Next(now, s), kParis);
        EXPECT_EQ(due.date().dayOfWeek() - 1, day);
        EXPECT_EQ(due.time(), QTime(12, 1));
        EXPECT_LT(due.toMSecsSinceEpoch() - now, 7LL * 86400 * 1000);
    }
    EXPECT_EQ(BatchSchedule::WeekdayIndex(QDate(2026, 12, 14)), 0);  // Monday
    EXPECT_EQ(BatchSchedule::WeekdayIndex(QDate(2026, 12, 20)), 6);  // Sunday
}

TEST(BatchSchedule, ProgrammedMinuteEdges) {
    BatchSchedule::Settings thursday;
    thursday.programmed = true;
    thursday.days[3] = true;
    thursday.hour = 8;
    thursday.minute = 15;
    // Reached a fraction of a second ago: next week. Just ahead: today, within the first second.
    EXPECT_EQ(Local(Next(At(17, 8, 15, 0, 300), thursday)), Local(At(24, 8, 15, 0, 300)));
    EXPECT_EQ(Local(Next(At(17, 8, 14, 59, 500), thursday)), Local(At(17, 8, 15, 0, 500)));
    EXPECT_EQ(Next(At(17, 8, 15), thursday), At(17, 8, 15));

    // Week wrap: only Sunday, on Sunday 09:00; only Saturday, on Sunday 07:00.
    BatchSchedule::Settings sunday = thursday;
    sunday.days = {};
    sunday.days[6] = true;
    EXPECT_EQ(Local(Next(At(20, 9, 0), sunday)), Local(At(27, 8, 15)));
    BatchSchedule::Settings saturday = thursday;
    saturday.days = {};
    saturday.days[5] = true;
    EXPECT_EQ(Local(Next(At(20, 7, 0), saturday)), Local(At(26, 8, 15)));

    // A damaged hour or minute never reaches the date arithmetic.
    BatchSchedule::Settings damaged = thursday;
    damaged.hour = 99;
    damaged.minute = 75;
    const BatchSchedule::Due d = BatchSchedule::NextDue(At(17, 9, 0), damaged, kParis);
    EXPECT_GE(d.delaySeconds, 0);
    EXPECT_LE(d.delaySeconds, 7 * 86400);
}

// No weekday: the programmed box is to be unticked and the interval alone counts; with neither
// box the due date is still now plus the interval.
TEST(BatchSchedule, WithoutWeekdaysTheIntervalCounts) {
    BatchSchedule::Settings s;
    s.programmed = true;
    s.tempo = 45;
    s.minutes = false;
    BatchSchedule::Due d = BatchSchedule::NextDue(At(16, 10, 0, 0, 250), s, kParis);
    EXPECT_TRUE(d.untickProgrammed);
    EXPECT_EQ(d.dueMs, At(16, 10, 0, 45, 250));
    EXPECT_EQ(d.periodMs, 45000);
    s.programmed = false;
    d = BatchSchedule::NextDue(At(16, 10, 0), s, kParis);
    EXPECT_FALSE(d.untickProgrammed);
    EXPECT_EQ(d.dueMs, At(16, 10, 0, 45));
    EXPECT_EQ(BatchSchedule::IntervalSeconds(34560, true), 34560LL * 60);
}

// Around clock changes the delay is never negative and lands on a moment that exists.
TEST(BatchSchedule, ClockChanges) {
    BatchSchedule::Settings s;
    s.programmed = true;
    s.days.fill(true);
    s.hour = 2;
    s.minute = 30;
    // 2027-03-28: 02:00 jumps to 03:00, so 02:30 does not exist.
    const qint64 spring = At(28, 1, 0, 0, 0, 3, 2027);
    const BatchSchedule::Due d = BatchSchedule::NextDue(spring, s, kParis);
    EXPECT_GT(d.dueMs, spring);
    EXPECT_LE(d.dueMs, At(28, 4, 0, 0, 0, 3, 2027));
    // 2027-10-31: 03:00 summer time goes back to 02:00 winter time, so 02:30 comes twice, at
    // 00:30 and 01:30 UTC. The second one is taken, from before the first and from between the
    // two, and the batch that ran then is next due the following night: one batch that night.
    const auto utc = [](int day, int hour, int minute, int ms = 0) {
        return QDateTime(QDate(2027, 10, day), QTime(hour, minute, 0, ms), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    const qint64 second = utc(31, 1, 30);
    const BatchSchedule::Due e = BatchSchedule::NextDue(At(31, 1, 0, 0, 0, 10, 2027), s, kParis);
    EXPECT_EQ(e.dueMs, second);
    EXPECT_EQ(e.delaySeconds, 9000);
    EXPECT_EQ(Next(utc(31, 0, 30, 500), s), second + 500);
    EXPECT_EQ(Local(Next(second + 20, s)), Local(At(1, 2, 30, 0, 20, 11, 2027)));
}

TEST(BatchSchedule, TickDecisions) {
    using A = BatchSchedule::TickAction;
    BatchSchedule::Settings minutes;
    BatchSchedule::Settings fiveSeconds;
    fiveSeconds.minutes = false;
    fiveSeconds.tempo = 5;
    BatchSchedule::Settings tenSeconds = fiveSeconds;
    tenSeconds.tempo = 10;
    const BatchSchedule::TickState idle;
    BatchSchedule::TickState running = idle;
    running.syncEnCours = true;
    BatchSchedule::TickState logSync = idle;
    logSync.logSEnCours = true;
    BatchSchedule::TickState modal = idle;
    modal.drapMenu = false;
    BatchSchedule::TickState stopped = idle;
    stopped.stopped = true;

    const qint64 due = At(16, 12, 0);
    struct Case {
        const char* label;
        qint64 now;
        BatchSchedule::Settings s;
        BatchSchedule::TickState state;
        A expected;
    } cases[] = {
        {"before", At(16, 11, 59, 59, 900), minutes, idle, A::Wait},
        {"on time", due, minutes, idle, A::Fire},
        {"9.9 s late", At(16, 12, 0, 9, 900), minutes, idle, A::Fire},
        {"10 s late", At(16, 12, 0, 10), minutes, idle, A::Skip},
        {"after a sleep", At(16, 12, 30), minutes, idle, A::Skip},
        {"during a run", due, minutes, running, A::Skip},
        {"during a log re-sync", due, minutes, logSync, A::Skip},
        {"under a dialog", due, minutes, modal, A::Skip},
        {"stop, 5 s", due, fiveSeconds, stopped, A::StopGuard},
        {"stop, 10 s", due, tenSeconds, stopped, A::Fire},
        {"stop, 5 minutes", due, [] { BatchSchedule::Settings m; m.tempo = 5; return m; }(), stopped, A::Fire},
    };
    for (const Case& c : cases) EXPECT_EQ(BatchSchedule::Tick(c.now, due, c.s, c.state), c.expected) << c.label;
    EXPECT_EQ(BatchSchedule::WaitPeriodMs(At(16, 11, 59, 59, 900), due), 100);
    EXPECT_EQ(BatchSchedule::WaitPeriodMs(At(16, 9, 0), due), 60000);
}
