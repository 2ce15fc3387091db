#pragma once

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <vector>

// The texts a journal column names (folders, actions, symbols), each kept once, by number (Text: the
// column's kind of text).
template <typename Text>
class JournalTextTable {
public:
    void clear() {
        texts_.clear();
        index_.clear();
    }
    bool contains(const Text& text) const { return index_.contains(text); }
    // Its number, the text added when new.
    std::uint32_t Index(const Text& text) {
        const auto found = index_.constFind(text);
        if (found != index_.constEnd()) return *found;
        const auto index = std::uint32_t(texts_.size());
        texts_.push_back(text);
        index_.insert(text, index);
        return index;
    }
    const Text& operator[](std::uint32_t index) const { return texts_[index]; }

    // The table and its index, for the benchmark's account (unitBytes: the size of one unit of a Text).
    std::size_t HeapBytes(std::size_t unitBytes) const {
        std::size_t bytes = texts_.capacity() * sizeof(Text);
        for (const Text& t : texts_) bytes += (16 + std::size_t(t.capacity() + 1) * unitBytes) * 2;
        return bytes;
    }

private:
    std::vector<Text> texts_;
    QHash<Text, std::uint32_t> index_;
};
