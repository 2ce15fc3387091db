#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <compare>

// A moment in time, shown in the local time zone. Default-constructed it is Nil;
// any member but IsNil used on Nil raises NilObjectException.
// The moment is kept to the millisecond; callers that want whole seconds floor SecondsFrom1970.
class DateTime {
public:
    enum class FormatStyles { None, Short, Medium, Long, Full };

    DateTime() = default;
    // Local date and time; out-of-range fields raise OutOfBoundsException.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static DateTime Now();
    static DateTime FromSecondsFrom1970(double seconds);
    static DateTime FromMSecsSinceEpoch(qint64 msecs);
    // "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD", midnight) in local time; Nil when the text is no such date.
    static DateTime FromSQLDateTime(const QString& text);

    bool IsNil() const { return nil_; }
    explicit operator bool() const { return !nil_; }

    double SecondsFrom1970() const;
    qint64 MSecsSinceEpoch() const;
    QString SQLDateTime() const;
    // The date and/or time in the locale's formats; a style None leaves that part out.
    QString ToString(FormatStyles dateStyle = FormatStyles::Short, FormatStyles timeStyle = FormatStyles::None,
                     const QLocale& locale = QLocale::system()) const;

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // 1 = Sunday … 7 = Saturday.
    int DayOfWeek() const;
    // Calendar arithmetic in local time (a day is a calendar day, not 86400 s).
    DateTime AddInterval(int years, int months = 0, int days = 0, int hours = 0, int minutes = 0,
                         qint64 seconds = 0) const;

    // Nil sorts first and equals only Nil.
    bool operator==(const DateTime& other) const { return nil_ == other.nil_ && (nil_ || ms_ == other.ms_); }
    std::strong_ordering operator<=>(const DateTime& other) const;

private:
    void RequireValue() const;
    bool nil_ = true;
    qint64 ms_ = 0;
};
