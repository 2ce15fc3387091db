/*
 * Stores runs of equal texts: append moves the last stretch's end or opens a new stretch, so ends
 * rise strictly up to size_, which lets at find a line by binary search.
 */
#include "app/JournalRepeatColumn.h"

#include <algorithm>
#include <stdexcept>

void JournalRepeatColumn::clear() {
    stretches_.clear();
    size_ = 0;
}

void JournalRepeatColumn::append(const QString& text) {
    // A null text and an empty one compare equal, but a line gives back the one it was given.
    if (!stretches_.empty()) {
        Stretch& last = stretches_.back();
        if (last.text.isNull() == text.isNull() && last.text == text) {
            last.end = ++size_;
            return;
        }
    }
    stretches_.push_back({text, ++size_});
}

QString JournalRepeatColumn::at(qsizetype j) const {
    if (j < 0 || j >= size_) throw std::out_of_range("journal column index");
    const auto found = std::upper_bound(stretches_.begin(), stretches_.end(), j,
                                        [](qsizetype line, const Stretch& s) { return line < s.end; });
    return found->text;
}

std::size_t JournalRepeatColumn::HeapBytes() const {
    std::size_t bytes = stretches_.capacity() * sizeof(Stretch);
    for (const Stretch& s : stretches_) bytes += std::size_t(16 + (s.text.capacity() + 1) * 2);
    return bytes;
}
