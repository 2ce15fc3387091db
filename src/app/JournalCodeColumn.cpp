/*
 * Stores each line as a numeric code into a table of distinct texts, packed at one, two or four
 * bytes a line. Writing goes through Code, which finds or adds the text, then Put, which widens
 * the whole column when the code does not fit; reading goes back through CodeAt to the table. The
 * width grows but returns to one only on clear.
 */
#include "app/JournalCodeColumn.h"

#include <cstring>
#include <stdexcept>

namespace {
const QString kNull;
}

void JournalCodeColumn::clear() {
    codes_.clear();
    width_ = 1;
    texts_.clear();
}

std::uint32_t JournalCodeColumn::CodeAt(std::size_t j) const {
    if (width_ == 1) return codes_[j];
    if (width_ == 2) {
        std::uint16_t c = 0;
        std::memcpy(&c, codes_.data() + j * 2, 2);
        return c;
    }
    std::uint32_t c = 0;
    std::memcpy(&c, codes_.data() + j * 4, 4);
    return c;
}

void JournalCodeColumn::Put(std::size_t j, std::uint32_t code) {
    // Codes up to 255 fit one byte. With 255 distinct texts in the table the next new one gets
    // code 256, so all lines go to two bytes.
    const std::size_t need = code <= 0xFF ? 1 : code <= 0xFFFF ? 2 : 4;
    if (need > width_) {
        const std::size_t n = codes_.size() / width_;
        std::vector<std::uint8_t> wider(n * need);
        for (std::size_t i = 0; i < n; ++i) {
            // CodeAt reads with the old width_, so width_ and codes_ must change only after this
            // loop.
            const std::uint32_t c = CodeAt(i);
            if (need == 2) {
                const auto c16 = std::uint16_t(c);
                std::memcpy(wider.data() + i * 2, &c16, 2);
            } else {
                std::memcpy(wider.data() + i * 4, &c, 4);
            }
        }
        codes_.swap(wider);
        width_ = need;
    }
    if (width_ == 1) {
        codes_[j] = std::uint8_t(code);
    } else if (width_ == 2) {
        const auto c16 = std::uint16_t(code);
        std::memcpy(codes_.data() + j * 2, &c16, 2);
    } else {
        std::memcpy(codes_.data() + j * 4, &code, 4);
    }
}

void JournalCodeColumn::append(const QString& text) {
    const std::uint32_t code = Code(text);
    // The new line is added at the current width first: Put counts it among the lines if it
    // widens, and then writes into its slot.
    codes_.resize(codes_.size() + width_);
    Put(std::size_t(size() - 1), code);
}

std::uint32_t JournalCodeColumn::Code(const QString& text) {
    // A null text and an empty one compare equal, but a line gives back the one it was given.
    if (text.isNull()) return 0;
    return texts_.Index(text) + 1;
}

const QString& JournalCodeColumn::at(qsizetype j) const {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    const std::uint32_t code = CodeAt(std::size_t(j));
    return code == 0 ? kNull : texts_[code - 1];
}

void JournalCodeColumn::set(qsizetype j, const QString& text) {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    Put(std::size_t(j), Code(text));
}

std::size_t JournalCodeColumn::HeapBytes() const {
    return codes_.capacity() + texts_.HeapBytes(sizeof(char16_t));
}
