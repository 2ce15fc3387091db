#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Process-wide services of the framework that have no object of their own.
class System {
public:
    // Sixtieths of a second on the monotonic clock, counted from the computer's start.
    // Never goes back when the wall clock is changed.
    static std::int64_t Ticks();
    // For tests: Ticks() answers from this source (empty = the monotonic clock again).
    static void SetTicksSourceForTests(std::function<std::int64_t()> source);

    // The translation of key for the language (empty = the user's), or defaultText.
    static QString GetLocalizedString(const QString& key, const QString& defaultText,
                                      const QString& language = QString());

    // The desktop's alert sound (the sound theme's bell, else the display's bell). Main thread.
    // Defined by the windows framework (framework/SystemBeep.cpp): the display's bell is a widget call.
    static void Beep();
};
