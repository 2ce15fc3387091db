/*
 * Serves ticks from a replaceable source, else from the monotonic clock, and passes translation
 * requests on to LocalizedStrings.
 */
#include "core/System.h"

#include "core/LocalizedStrings.h"

#include <chrono>

namespace {
std::function<std::int64_t()>& ticksSource() {
    static std::function<std::int64_t()> source;
    return source;
}
}  // namespace

void System::SetTicksSourceForTests(std::function<std::int64_t()> source) { ticksSource() = std::move(source); }

std::int64_t System::Ticks() {
    if (ticksSource()) return ticksSource()();
    // steady_clock is CLOCK_MONOTONIC on Linux, whose epoch is the boot.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Multiplying before dividing keeps the part below a second: 1,500,000 microseconds give 90
    // ticks, where dividing first would give 60.
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 60 / 1000000;
}

QString System::GetLocalizedString(const QString& key, const QString& defaultText, const QString& language) {
    return LocalizedStrings::GetLocalizedString(key, defaultText, language);
}
