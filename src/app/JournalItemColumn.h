#pragma once

#include "app/JournalTextTable.h"
#include "app/JournalNames.h"
#include "framework/FolderItem.h"

#include <QByteArray>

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
    JournalNames lines_;
    JournalTextTable<QByteArray> folders_;
};
