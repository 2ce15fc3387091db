#pragma once

#include <cstdint>

// Why a copy of a journal line failed, as far as the error it met tells: the line's words then
// say which side refused it and what to do. Kept in memory beside the journal, never saved.
enum class CopyFailure : std::uint8_t { Unknown, SourceUnreadable, TargetNotWritable, DiskFull };
