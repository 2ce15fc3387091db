#include "app/JournalCodeColumn.h"

#include <stdexcept>

void JournalCodeColumn::clear() {
    codes_.clear();
    texts_.clear();
    index_.clear();
}

std::uint32_t JournalCodeColumn::Code(const QString& text) {
    if (texts_.empty()) texts_.emplace_back();
    // A null text and an empty one compare equal, but a line gives back the one it was given.
    if (text.isNull()) return 0;
    const auto found = index_.constFind(text);
    if (found != index_.constEnd()) return *found;
    const auto code = std::uint32_t(texts_.size());
    texts_.push_back(text);
    index_.insert(text, code);
    return code;
}

const QString& JournalCodeColumn::at(qsizetype j) const {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    return texts_[codes_[size_t(j)]];
}

void JournalCodeColumn::set(qsizetype j, const QString& text) {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    codes_[size_t(j)] = Code(text);
}

std::size_t JournalCodeColumn::HeapBytes() const {
    std::size_t bytes = codes_.capacity() * sizeof(std::uint32_t) + texts_.capacity() * sizeof(QString);
    for (const QString& t : texts_) bytes += std::size_t(16 + (t.capacity() + 1) * 2) * 2;  // the table and its index
    return bytes;
}
