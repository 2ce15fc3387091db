#pragma once

#include "app/JournalTextTable.h"

#include <QString>

#include <cstdint>
#include <vector>

// A column of the run journal drawn from few texts (actions, status symbols, extensions, arrows):
// each distinct text is kept once and a line keeps its number in that table, in one byte while
// the table is small, in two or four once it grows.
class JournalCodeColumn {
public:
    qsizetype size() const { return qsizetype(codes_.size() / width_); }
    bool isEmpty() const { return codes_.empty(); }
    void clear();
    void append(const QString& text);
    // Valid until the column next changes. Out of range is a fault of the caller, as for a list.
    const QString& at(qsizetype j) const;
    const QString& operator[](qsizetype j) const { return at(j); }
    // Out of range: a null text.
    QString value(qsizetype j) const { return j < 0 || j >= size() ? QString() : at(j); }
    void set(qsizetype j, const QString& text);

    // What the column holds in memory (for the benchmark's account).
    std::size_t HeapBytes() const;

private:
    std::uint32_t Code(const QString& text);
    std::uint32_t CodeAt(std::size_t j) const;
    // Line j's number, the lines widened first when it needs more bytes.
    void Put(std::size_t j, std::uint32_t code);

    // width_ bytes a line: 0 is the null text, kept apart from the empty one; n the text n - 1.
    std::vector<std::uint8_t> codes_;
    std::size_t width_ = 1;
    JournalTextTable<QString> texts_;
};
