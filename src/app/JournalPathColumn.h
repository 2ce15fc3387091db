#pragma once

#include "app/JournalTextTable.h"
#include "app/JournalNames.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// A column of the run journal that shows paths (":"-separated texts): a million lines must not keep a
// million path texts. A line keeps the index of the text up to its last ":" (its folder, kept once in a
// table) and the rest (its name), and its text is rebuilt from them when asked for, the same to the last
// character; a text already in the folder table (a destination folder shown again) is kept whole.
class JournalPathColumn {
public:
    qsizetype size() const { return qsizetype(lines_.size()); }
    bool isEmpty() const { return lines_.empty(); }
    void clear();
    void append(const QString& text);
    // A copy, rebuilt: a null text for a line given one. Out of range is a fault of the caller, as for a list.
    QString at(qsizetype j) const;
    QString operator[](qsizetype j) const { return at(j); }
    // Out of range: a null text.
    QString value(qsizetype j) const { return j < 0 || j >= size() ? QString() : at(j); }

    // What the column holds in memory, its folder table included (for the benchmark's account).
    std::size_t HeapBytes() const;

private:
    JournalNames lines_;
    JournalTextTable<QString> folders_;
};
