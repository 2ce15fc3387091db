#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A column of the run journal whose text stays the same over long stretches of lines (a pair's
// root folders, its traversal settings): each stretch is kept once, with the index of its last
// line, instead of one text per line. Reading a line gives a shared copy of its stretch's text.
class JournalRepeatColumn {
public:
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    void clear();
    void append(const QString& text);
    JournalRepeatColumn& operator<<(const QString& text) {
        append(text);
        return *this;
    }
    // Out of range is a fault of the caller, as for a list.
    QString at(qsizetype j) const;
    QString operator[](qsizetype j) const { return at(j); }
    // Out of range: a null text.
    QString value(qsizetype j) const { return j < 0 || j >= size_ ? QString() : at(j); }
    QString back() const { return at(size_ - 1); }

    // What the column holds in memory (for the benchmark's account).
    std::size_t HeapBytes() const;

private:
    struct Stretch {
        QString text;
        qsizetype end = 0;  // one past its last line
    };
    std::vector<Stretch> stretches_;
    qsizetype size_ = 0;
};
