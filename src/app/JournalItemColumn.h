#pragma once

#include "core/FolderItem.h"

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <cstdint>
#include <vector>

// One item column of the run journal (a line's source, target or trash item). A million lines
// must not keep a million full paths: a line keeps the index of its folder, whose path is kept
// once, and its own name; the item is rebuilt from them when asked for, byte for byte the same.
class JournalItemColumn {
public:
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    void clear();
    void push_back(const FolderItem& item);
    void emplace_back() { push_back(FolderItem()); }
    void resize(std::size_t n) { lines_.resize(n); }
    void assign(std::size_t n, const FolderItem& item);
    // A copy, rebuilt: Nil for a line without an item.
    FolderItem operator[](std::size_t j) const;

    // What the column holds in memory, its folder table included (for the benchmark's account).
    std::size_t HeapBytes() const;

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // The names lie end to end in one block: a line costs no allocation of its own.
    struct Line {
        std::uint32_t folder = kNone;   // kNone: Nil
        std::uint32_t nameSize = kNone;  // kNone: the item is the folder itself
        std::uint64_t nameAt = 0;       // in names_
    };
    std::uint32_t FolderIndex(const QByteArray& path);

    std::vector<Line> lines_;
    QByteArray names_;
    std::vector<QByteArray> folders_;
    QHash<QByteArray, std::uint32_t> folderIndex_;
};
