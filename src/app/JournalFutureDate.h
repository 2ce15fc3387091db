#pragma once

#include <cstdint>

// A modification date later than tomorrow that kept a two-way pair from being compared (a clock
// set wrong wrote it): the line's words name the side and the date. Kept in memory beside the
// journal, never saved.
struct FutureDate {
    bool target = false;  // else the source's
    std::int64_t seconds = 0;
};
