#pragma once

#include <QString>

#include <cstdint>

// What a journal line remembers of one of its items when the line is written, so that a later
// redo of the line can tell whether the item is still the one that was compared. Read with
// lstat (a link is the link itself). A folder that a line deletes also carries a cheap
// fingerprint of its whole tree.
struct LoggedItemState {
    enum class Kind : std::int8_t { Unknown, Missing, File, Folder, Link, Other };

    Kind kind = Kind::Unknown;  // Unknown: never recorded, or the item could not be read
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool hasTree = false;
    std::int64_t treeEntries = 0;     // every entry below the folder
    std::int64_t treeNewestNs = 0;    // the newest modification time below and of the folder
    std::uint64_t treeDigest = 0;     // of every entry's size, date and inode, in any order
    bool treeComplete = false;        // every level could be listed

    // The state of the item at that path now; with `tree`, a folder also gets its tree fingerprint.
    static LoggedItemState Of(const QString& path, bool tree);

    // The same item in the same state (a tree is compared when both carry one). An unknown
    // state never matches.
    bool SameState(const LoggedItemState& now) const;
    // The same item (kind, device, inode), whatever its contents.
    bool SameIdentity(const LoggedItemState& now) const;
};
