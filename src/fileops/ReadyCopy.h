#pragma once

#include "fileops/SourceRecord.h"

#include <QString>

// A copy made ahead of its turn, as the start of a plain copy would make it: the source's state
// recorded, then the copy written under a free temporary name in the destination folder. Its
// judgement and placing stay with whoever takes it.
struct ReadyCopy {
    QString tempName;     // "" when nothing was written
    SourceRecord before;  // the source as it was when the copy started
    QString code;         // "Realise", or the copy's error as RepFitemCp gives it
};
