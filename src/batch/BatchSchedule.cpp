#include "batch/BatchSchedule.h"

#include <QDateTime>
#include <algorithm>

namespace {

qint64 FloorSeconds(qint64 ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

qint64 BatchSchedule::IntervalSeconds(std::uint16_t tempo, bool minutes) {
    return minutes ? qint64(tempo) * 60 : qint64(tempo);
}

// Qt counts Monday 1 … Sunday 7; the weekday buttons count Monday 0 … Sunday 6.
int BatchSchedule::WeekdayIndex(const QDate& date) { return date.dayOfWeek() - 1; }

int BatchSchedule::DaysToSelected(int d0, const std::array<bool, 7>& days) {
    for (int k = d0; k <= 6; ++k)
        if (days[std::size_t(k)]) return k - d0;
    for (int k = 0; k < d0; ++k)
        if (days[std::size_t(k)]) return k - d0 + 7;
    return -1;
}

qint64 BatchSchedule::LocalMoment(const QDate& date, int hour, int minute, const QTimeZone& zone) {
    const QDateTime t(date, QTime(hour, minute), zone);
    if (t.isValid()) return t.toMSecsSinceEpoch();
    // Inside a gap the clock reading does not exist: read it with the offset in force before the
    // gap, which lands just after the jump.
    const int before = QDateTime(date.addDays(-1), QTime(12, 0), zone).offsetFromUtc();
    return QDateTime(date, QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch() - qint64(before) * 1000;
}

BatchSchedule::Due BatchSchedule::NextDue(qint64 nowMs, const Settings& s, const QTimeZone& zone) {
    Due d;
    const qint64 interval = IntervalSeconds(s.tempo, s.minutes);
    qint64 x = interval;
    if (s.programmed) {
        // A damaged value never reaches the date arithmetic.
        const int hour = std::clamp(s.hour, 0, 23);
        const int minute = std::clamp(s.minute, 0, 59);
        QDate date = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
        if (nowMs > LocalMoment(date, hour, minute, zone)) date = date.addDays(1);
        const int w = DaysToSelected(WeekdayIndex(date), s.days);
        if (w < 0) {
            d.untickProgrammed = true;
        } else {
            const qint64 target = LocalMoment(date.addDays(w), hour, minute, zone);
            // Around a clock change the difference could come out below zero: never wait less than nothing.
            x = std::max<qint64>(0, FloorSeconds(target) - FloorSeconds(nowMs));
            if (s.interval) x = std::min(x, interval);
        }
    }
    d.delaySeconds = x;
    d.dueMs = nowMs + x * 1000;
    d.periodMs = int(std::min<qint64>(x, 60) * 1000);
    return d;
}

BatchSchedule::TickAction BatchSchedule::Tick(qint64 nowMs, qint64 dueMs, const Settings& s, const TickState& state) {
    if (state.stopped && !s.minutes && s.tempo < 10) return TickAction::StopGuard;
    if (dueMs > nowMs) return TickAction::Wait;
    const bool idle = !state.syncEnCours && !state.logSEnCours && state.drapMenu;
    return idle && nowMs < dueMs + kLateLimitMs ? TickAction::Fire : TickAction::Skip;
}

int BatchSchedule::WaitPeriodMs(qint64 nowMs, qint64 dueMs) {
    return int(std::clamp<qint64>(dueMs - nowMs, 0, 60000));
}
