#pragma once

#include "core/FolderItem.h"
#include "core/ItemState.h"

#include <QByteArray>

#include <functional>

// The state of a copy's source taken before the copy, to be compared with one taken after it:
// a source that changed meanwhile would be placed as a whole, dated copy of content it never
// held. For a folder copied whole, besides its own state, a digest of every name and state
// below it (what the copy reads) is kept, so an edit anywhere inside is seen; a file system
// mounted inside is left out, as the copy leaves it out.
class SourceRecord {
public:
    static SourceRecord Take(const FolderItem& item);

    // The item and everything below it could be read.
    bool Valid() const { return error_ == 0; }
    const ItemState& Top() const { return top_; }
    // One of the program's own files lies in the folder (core/OwnFiles.h): the record leaves it
    // out, as every copy must.
    bool HoldsOwnFile() const { return holdsOwnFile_; }
    // Both records are valid and nothing recorded differs.
    bool Matches(const SourceRecord& later) const;
    // Both records are valid and hold the same names, kinds and sizes (a folder's own size
    // aside): a copy is checked against its source's record with it.
    bool SameShape(const SourceRecord& copy) const;

    // Whether the record's item is the one the walk listed (device and inode; a listing not
    // given, not present, tells nothing, nor an item no longer there): a path that leads elsewhere
    // since (another disk or folder mounted over the item's folder) is not.
    static bool Listed(const SourceRecord& record, const ItemState& listed);

    // Runs once a copy has been written, before its source is checked and the copy placed;
    // empty in the program. Tests change the world at that point through it.
    static inline std::function<void(const FolderItem& source)> OnCopyWritten;

private:
    ItemState top_;
    QByteArray digest_;
    QByteArray shape_;
    int error_ = 0;
    bool holdsOwnFile_ = false;
};
