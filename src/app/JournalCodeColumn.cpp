#include "app/JournalCodeColumn.h"

#include <stdexcept>

namespace {
const QString kNull;
}

void JournalCodeColumn::clear() {
    codes_.clear();
    texts_.clear();
}

std::uint32_t JournalCodeColumn::Code(const QString& text) {
    // A null text and an empty one compare equal, but a line gives back the one it was given.
    if (text.isNull()) return 0;
    return texts_.Index(text) + 1;
}

const QString& JournalCodeColumn::at(qsizetype j) const {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    const std::uint32_t code = codes_[size_t(j)];
    return code == 0 ? kNull : texts_[code - 1];
}

void JournalCodeColumn::set(qsizetype j, const QString& text) {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    codes_[size_t(j)] = Code(text);
}

std::size_t JournalCodeColumn::HeapBytes() const {
    return codes_.capacity() * sizeof(std::uint32_t) + texts_.HeapBytes(sizeof(char16_t));
}
