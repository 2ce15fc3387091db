#pragma once

#include <QDate>
#include <QTimeZone>
#include <QtGlobal>
#include <array>
#include <cstdint>

// The batch schedule's arithmetic, apart from any window: when the next batch is due, and what a
// tick of the batch timer does. Moments are milliseconds since 1970; local dates are taken in
// the time zone given (the system's, or a fixed one in tests).
class BatchSchedule {
public:
    // What the schedule reads of the batch window and the application.
    struct Settings {
        bool interval = false;          // run every `tempo` minutes or seconds
        bool programmed = false;        // run at hour:minute on the selected weekdays
        std::array<bool, 7> days{};     // 0 Monday … 6 Sunday
        int hour = 12;
        int minute = 0;
        std::uint16_t tempo = 30;
        bool minutes = true;
    };

    struct Due {
        qint64 dueMs = 0;           // the next due moment
        qint64 delaySeconds = 0;    // whole seconds from the computation to it, never negative
        int periodMs = 0;           // the timer's next period: at most one minute
        bool untickProgrammed = false;  // programmed with no weekday selected
    };

    enum class TickAction {
        StopGuard,  // a stop ended the last run of a short seconds interval: the interval goes off
        Wait,       // not due yet: re-arm for the time left, at most one minute
        Fire,       // due and the application idle: start the batch
        Skip,       // due but busy or late: no batch, the next one counts from now
    };

    struct TickState {
        bool stopped = false;   // a stop was asked (or ended the last run)
        bool syncEnCours = false;
        bool logSEnCours = false;
        bool drapMenu = true;
    };

    static qint64 IntervalSeconds(std::uint16_t tempo, bool minutes);
    // Weekday index of a date: 0 Monday … 6 Sunday.
    static int WeekdayIndex(const QDate& date);
    // Days from weekday d0 to the first selected day, d0 itself first and Sunday before Monday;
    // -1 when no day is selected.
    static int DaysToSelected(int d0, const std::array<bool, 7>& days);
    // The moment hour:minute:00 on that date; a time skipped by a clock change is taken at the
    // moment the clocks jumped to.
    static qint64 LocalMoment(const QDate& date, int hour, int minute, const QTimeZone& zone);

    static Due NextDue(qint64 nowMs, const Settings& s, const QTimeZone& zone);
    static TickAction Tick(qint64 nowMs, qint64 dueMs, const Settings& s, const TickState& state);
    // The period of a not-yet-due tick: the time left, at most one minute.
    static int WaitPeriodMs(qint64 nowMs, qint64 dueMs);

    // Interval bounds of the interval field; hour and minute ranges of the time fields.
    static constexpr int kTempoMin = 1;
    static constexpr int kTempoMax = 34560;
    static constexpr int kLateLimitMs = 10000;
};
