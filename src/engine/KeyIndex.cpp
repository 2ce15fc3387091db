/*
 * Maps each entry's key to its index in the list given to Build, as a sorted vector that Value
 * searches by halves, so Build must run again whenever that list changes.
 */
#include "engine/KeyIndex.h"

#include "engine/EngineListing.h"

#include <algorithm>

void KeyIndex::Build(const std::vector<EngineEntry>& entries) {
    keys_.clear();
    twice_ = false;
    keys_.reserve(entries.size());
    for (int i = 0; i < int(entries.size()); ++i) keys_.emplace_back(entries[size_t(i)].key, i);
    // A level's entries come in a few runs already in key order (one per kind of item): merged,
    // not sorted again.
    const auto less = [](const std::pair<QString, int>& a, const std::pair<QString, int>& b) { return a.first < b.first; };
    std::size_t sorted = 0;
    // Each pass finds the next ordered run and merges it into the sorted front: a c | b d gives a
    // b c d.
    while (sorted < keys_.size()) {
        std::size_t end = sorted + 1;
        while (end < keys_.size() && !less(keys_[end], keys_[end - 1])) ++end;
        if (sorted > 0) std::inplace_merge(keys_.begin(), keys_.begin() + std::ptrdiff_t(sorted), keys_.begin() + std::ptrdiff_t(end), less);
        sorted = end;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // Equal keys now lie side by side; a a b becomes a with -1, then b with 2, so a repeated
        // key never yields one entry's index.
        if (out > 0 && keys_[out - 1].first == keys_[i].first) {
            keys_[out - 1].second = -1;
            twice_ = true;
            continue;
        }
        if (out != i) keys_[out] = std::move(keys_[i]);
        ++out;
    }
    keys_.resize(out);
}

int KeyIndex::Value(const QString& key, int missing) const {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                                     [](const std::pair<QString, int>& e, const QString& k) { return e.first < k; });
    // The search stops at the first key not below the one asked, which may be a different key.
    return it != keys_.end() && it->first == key ? it->second : missing;
}
