/*
 * Holds a moment as milliseconds since the epoch plus a Nil flag, and converts to local time only
 * when a calendar field or a text is asked for. The static makers end in FromMSecsSinceEpoch,
 * which clears the flag. Bad fields throw in the constructor, while unusable text gives Nil in
 * FromSQLDateTime. Readers call RequireValue first; comparison accepts Nil.
 */
#include "core/DateTime.h"

#include "core/Exceptions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace {

QDateTime Local(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime); }

// Medium, Long and Full all give Qt's long format. None must be handled before the call, as
// ToString does.
QLocale::FormatType QtFormat(DateTime::FormatStyles style) {
    return style == DateTime::FormatStyles::Short ? QLocale::ShortFormat : QLocale::LongFormat;
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second) {
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid()) throw OutOfBoundsException(QStringLiteral("Invalid date or time"));
    ms_ = QDateTime(d, t, Qt::LocalTime).toMSecsSinceEpoch();
    nil_ = false;
}

DateTime DateTime::Now() { return FromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch()); }

DateTime DateTime::FromSecondsFrom1970(double seconds) {
    // Rounds to the nearest millisecond, with floor so that times before 1970 round properly too:
    // -1.2346 s becomes -1234.1 after the half is added, then -1235, where a bare cast would give
    // -1234.
    return FromMSecsSinceEpoch(static_cast<qint64>(std::floor(seconds * 1000.0 + 0.5)));
}

DateTime DateTime::FromMSecsSinceEpoch(qint64 msecs) {
    DateTime d;
    d.nil_ = false;
    d.ms_ = msecs;
    return d;
}

DateTime DateTime::FromSQLDateTime(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups that did not take part in the match are empty and convert to 0, so a date alone means
    // midnight and "7:30" means 07:30:00.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid()) return {};  // a local time skipped by a clock change
    return FromMSecsSinceEpoch(local.toMSecsSinceEpoch());
}

// A Nil's ms_ is 0, so without this check it would read as the start of 1970.
void DateTime::RequireValue() const {
    if (nil_) throw NilObjectException(QStringLiteral("DateTime is Nil"));
}

double DateTime::SecondsFrom1970() const {
    RequireValue();
    return static_cast<double>(ms_) / 1000.0;
}

qint64 DateTime::MSecsSinceEpoch() const {
    RequireValue();
    return ms_;
}

QString DateTime::SQLDateTime() const {
    RequireValue();
    return Local(ms_).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateTime::ToString(FormatStyles dateStyle, FormatStyles timeStyle, const QLocale& locale) const {
    RequireValue();
    const QDateTime dt = Local(ms_);
    QString out;
    if (dateStyle != FormatStyles::None) out = locale.toString(dt.date(), QtFormat(dateStyle));
    if (timeStyle != FormatStyles::None) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += locale.toString(dt.time(), QtFormat(timeStyle));
    }
    return out;
}

int DateTime::Year() const { RequireValue(); return Local(ms_).date().year(); }
int DateTime::Month() const { RequireValue(); return Local(ms_).date().month(); }
int DateTime::Day() const { RequireValue(); return Local(ms_).date().day(); }
int DateTime::Hour() const { RequireValue(); return Local(ms_).time().hour(); }
int DateTime::Minute() const { RequireValue(); return Local(ms_).time().minute(); }
int DateTime::Second() const { RequireValue(); return Local(ms_).time().second(); }

int DateTime::DayOfWeek() const {
    RequireValue();
    // The remainder turns Sunday's 7 into 0, hence 1; Monday gives 2 and Saturday 7.
    return Local(ms_).date().dayOfWeek() % 7 + 1;  // Qt: Monday 1 … Sunday 7
}

DateTime DateTime::AddInterval(int years, int months, int days, int hours, int minutes, qint64 seconds) const {
    RequireValue();
    QDateTime dt = Local(ms_);
    // Qt cuts a day the target month lacks to that month's last: 31 January 2023 plus one month
    // and one day passes through 28 February to 1 March. Hours, minutes and seconds are added
    // afterwards as elapsed time, so 24 hours across a clock change may differ from one day.
    dt = dt.addYears(years).addMonths(months).addDays(days);
    dt = dt.addSecs(qint64(hours) * 3600 + qint64(minutes) * 60 + seconds);
    return FromMSecsSinceEpoch(dt.toMSecsSinceEpoch());
}

std::strong_ordering DateTime::operator<=>(const DateTime& other) const {
    // The operands are swapped on purpose: with only this one Nil it compares false with true,
    // which is less. Two Nils are equal.
    if (nil_ || other.nil_) return other.nil_ <=> nil_;
    return ms_ <=> other.ms_;
}
