/*
 * Packs the names end to end, each behind a variable-length number that says whether the line has
 * no name, repeats the previous one or brings its own. Reading starts at the kept place at or
 * before the line and walks forward, so the writer must never let a repeat mark reach back across
 * a kept place or a line without a name; resetting lastAt_ ensures that.
 */
#include "app/JournalNames.h"

#include <stdexcept>

namespace {

// One number in seven-bit groups, low group first: names are short, most take one byte.
std::uint64_t ReadNumber(const QByteArray& bytes, qsizetype& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = std::uint8_t(bytes[at++]);
        // The high bit says another byte follows: 300 is stored as 0xAC 0x02 and read as 44 + (2
        // << 7).
        value |= std::uint64_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return value;
    }
}

}  // namespace

void JournalNames::clear() {
    folders_.clear();
    bytes_.clear();
    marks_.clear();
    lastAt_ = -1;
    lastSize_ = 0;
}

void JournalNames::Write(std::uint64_t value) {
    while (value >= 0x80) {
        bytes_.append(char(std::uint8_t(value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes_.append(char(value));
}

void JournalNames::Begin() {
    if (folders_.size() % kStride == 0) {
        marks_.push_back(std::uint64_t(bytes_.size()));
        lastAt_ = -1;  // a kept place never refers back
    }
}

void JournalNames::push_back(std::uint32_t folder) {
    Begin();
    folders_.push_back(folder);
    Write(0);
    lastAt_ = -1;
}

void JournalNames::push_back(std::uint32_t folder, QByteArrayView name) {
    Begin();
    folders_.push_back(folder);
    // lastAt_ stays put after a repeat, so a run of equal names compares with the one stored copy.
    if (lastAt_ >= 0 && lastSize_ == name.size() && QByteArrayView(bytes_).sliced(lastAt_, lastSize_) == name) {
        Write(1);
        return;
    }
    // 0 and 1 are taken as marks, so a five-byte name is written as 7.
    Write(std::uint64_t(name.size()) + 2);
    lastAt_ = bytes_.size();
    lastSize_ = name.size();
    bytes_.append(name);
}

void JournalNames::resize(std::size_t n) {
    if (n >= size()) {
        while (size() < n) push_back(kNone);
        return;
    }
    // Where line n begins: the walk of at() one line further.
    qsizetype at = qsizetype(marks_[n / kStride]);
    for (std::size_t i = n / kStride * kStride; i < n; ++i) {
        const std::uint64_t v = ReadNumber(bytes_, at);
        if (v >= 2) at += qsizetype(v - 2);
    }
    folders_.resize(n);
    bytes_.truncate(at);
    marks_.resize((n + kStride - 1) / kStride);
    // The remembered name may have been cut off, so the next one is written in full.
    lastAt_ = -1;
}

JournalNames::Entry JournalNames::at(std::size_t j) const {
    if (j >= size()) throw std::out_of_range("journal column index");
    Entry e;
    e.folder = folders_[j];
    qsizetype at = qsizetype(marks_[j / kStride]);
    qsizetype nameAt = -1, nameSize = 0;
    for (std::size_t i = j / kStride * kStride;; ++i) {
        const std::uint64_t v = ReadNumber(bytes_, at);
        if (v == 0) {
            nameAt = -1;
        } else if (v >= 2) {
            nameAt = at;
            nameSize = qsizetype(v - 2);
            at += nameSize;
        }  // 1: the name before stays
        if (i == j) break;
    }
    if (nameAt >= 0) {
        e.hasName = true;
        e.name = QByteArrayView(bytes_).sliced(nameAt, nameSize);
    }
    return e;
}

std::size_t JournalNames::HeapBytes() const {
    return folders_.capacity() * sizeof(std::uint32_t) + std::size_t(bytes_.capacity()) +
           marks_.capacity() * sizeof(std::uint64_t);
}
