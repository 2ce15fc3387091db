#pragma once

#include "core/FolderItem.h"

#include <cstdint>

// Dates of a folder copy when the two sides' clocks differ by an offset: every item of the
// copy, the folder itself included, has the date it was copied with (its source's at that
// moment) moved by the offset, so the next run finds the copy settled. A link is dated itself;
// nothing is followed.
void ShiftCopyDates(const FolderItem& copy, std::int32_t offset);
