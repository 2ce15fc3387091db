#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <vector>

// The lines of a journal column that names items by folder and name: per line, the index of its
// folder in the caller's folder table and the bytes of its name. A line costs its folder index,
// a length byte or two and its name, which lie end to end in one block; a line naming the same
// name as the line before it keeps only a mark. Reading a line walks at most a few lines from the
// last of its stretch whose place is kept, so a million lines keep no per-line offsets.
class JournalNames {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Entry {
        std::uint32_t folder = kNone;
        bool hasName = false;  // false: the line names the folder itself (or nothing, for kNone)
        QByteArrayView name;   // valid until the column next changes
    };

    std::size_t size() const { return folders_.size(); }
    bool empty() const { return folders_.empty(); }
    void clear();
    void push_back(std::uint32_t folder);
    void push_back(std::uint32_t folder, QByteArrayView name);
    // Lines past n are dropped; new lines name nothing.
    void resize(std::size_t n);
    // Out of range is a fault of the caller, as for a vector.
    Entry at(std::size_t j) const;

    std::size_t HeapBytes() const;

private:
    static constexpr std::size_t kStride = 16;  // lines between two kept places
    void Begin();  // the bookkeeping of a new line, before its entry is written
    void Write(std::uint64_t value);

    std::vector<std::uint32_t> folders_;
    QByteArray bytes_;                // per line: 0 no name, 1 the previous line's name, n + 2 then n bytes
    std::vector<std::uint64_t> marks_;  // where every kStride-th line begins in bytes_
    qsizetype lastAt_ = -1;           // the previous line's name in bytes_, -1: it had none
    qsizetype lastSize_ = 0;
};
