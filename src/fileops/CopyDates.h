#pragma once

#include "framework/FolderItem.h"

#include <cstdint>

// Dates of a folder copy when the two sides' clocks differ by an offset: every item of the
// copy, the folder itself included, takes its source item's date moved by the offset, so the
// next run finds the copy settled. A link is dated itself; nothing is followed.
void ShiftCopyDates(const FolderItem& source, const FolderItem& copy, std::int32_t offset);
