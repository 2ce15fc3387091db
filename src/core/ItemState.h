#pragma once

#include <QByteArray>

#include <cstdint>

struct stat;

// What one lstat says of an item, kept to tell later whether it is still the same, unchanged
// item: kind, size, modification and change times to the nanosecond, device and inode.
struct ItemState {
    bool present = false;       // the lstat succeeded
    int error = 0;              // its errno when it did not
    std::uint32_t kind = 0;     // the S_IFMT bits
    std::uint32_t mode = 0;     // the permission bits
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0, mtimeNsec = 0;
    std::int64_t ctimeSec = 0, ctimeNsec = 0;
    std::uint64_t device = 0, inode = 0;

    static ItemState FromStat(const struct stat& st);
    // Never follows a link.
    static ItemState Of(const QByteArray& nativePath);
    static ItemState At(int dirFd, const char* name);

    // The same item as compared: kind, size, modification time, device and inode.
    bool SameItem(const ItemState& other) const;
    // SameItem, and its change time has not moved either (no write, no metadata change).
    bool Unchanged(const ItemState& other) const;
    // The modification time in seconds since 1970, with its fraction.
    double ModificationSeconds() const { return double(mtimeSec) + double(mtimeNsec) / 1e9; }
};
