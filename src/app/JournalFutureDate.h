#pragma once

#include <cstdint>

// A modification date later than tomorrow that kept a two-way pair from being compared (a clock
// set wrong wrote it), or one the other side cannot hold: the line's words name the side and the date. Kept in memory beside the
// journal, never saved.
struct FutureDate {
    bool target = false;  // else the source's
    std::int64_t seconds = 0;
    // Not in the future: a date the other side's file system cannot hold, on a changed pair.
    bool unheld = false;
};
