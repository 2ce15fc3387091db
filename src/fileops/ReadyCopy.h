#pragma once

#include "fileops/SourceRecord.h"

#include <QString>

#include <memory>

namespace moves {
class Fd;
}

// The destination folder a temporary copy is made in, held open from before the copy begins: the
// copy is written and removed there, never by a path that may lead elsewhere meanwhile (the
// folder renamed away and another put in its place). Empty when the folder could not be opened.
using CopyFolder = std::shared_ptr<const moves::Fd>;
CopyFolder OpenCopyFolder(const FolderItem& folder);
int FdOf(const CopyFolder& folder);
// The temporary item `name` of that very folder removed, whatever lies below it; without the
// folder nothing is removed (the next run clears it).
void RemoveTemporaryThere(const CopyFolder& folder, const QString& name);

// A copy made ahead of its turn, as the start of a plain copy would make it: the source's state
// recorded, then the copy written under a free temporary name in the destination folder. Its
// judgement and placing stay with whoever takes it.
struct ReadyCopy {
    QString tempName;     // "" when nothing was written
    SourceRecord before;  // the source as it was when the copy started
    QString code;         // "Realise", or the copy's error as RepFitemCp gives it
    CopyFolder folder;    // where it was written
};
