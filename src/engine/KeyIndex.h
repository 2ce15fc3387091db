#pragma once

#include <QString>

#include <utility>
#include <vector>

struct EngineEntry;

// The caseless keys of one side of a level, each with the index of its entry, or -1 when the
// side holds the key twice. A sorted array: a level holds few names, and a hash table per
// level and side costs more to make and free than all its look-ups.
class KeyIndex {
public:
    void Build(const std::vector<EngineEntry>& entries);
    // The entry of `key`, -1 when held twice, `missing` when the side does not hold it.
    int Value(const QString& key, int missing) const;
    // Whether some key is held twice.
    bool AnyTwice() const { return twice_; }
    // The keys in order, each with its entry (or -1).
    const std::vector<std::pair<QString, int>>& Sorted() const { return keys_; }

private:
    std::vector<std::pair<QString, int>> keys_;
    bool twice_ = false;
};
