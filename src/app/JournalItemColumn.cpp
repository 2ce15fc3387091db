/*
 * Splits an item's native path at its last slash into a folder, kept once in a table, and a name,
 * kept in the line, and joins them again on reading. Both sides work on raw bytes, so names that
 * are not UTF-8 survive.
 */
#include "app/JournalItemColumn.h"

#include "framework/NativeName.h"

void JournalItemColumn::clear() {
    lines_.clear();
    folders_.clear();
}

void JournalItemColumn::push_back(const FolderItem& item) {
    if (item.IsNil()) {
        lines_.push_back(JournalNames::kNone);
        return;
    }
    const QByteArray path = ToNative(item.NativePath());
    const qsizetype slash = path.lastIndexOf('/');
    // A folder named again (a trash, a destination) is kept whole, once.
    if (slash <= 0 || folders_.contains(path)) {
        lines_.push_back(folders_.Index(path));
    } else {
        // "/home/a/b.txt" becomes folder "/home/a" and name "b.txt". A path ending in a slash gets
        // an empty name, which still counts as one, so the slash comes back.
        lines_.push_back(folders_.Index(path.left(slash)), QByteArrayView(path).sliced(slash + 1));
    }
}

void JournalItemColumn::assign(std::size_t n, const FolderItem& item) {
    clear();
    for (std::size_t i = 0; i < n; ++i) push_back(item);
}

FolderItem JournalItemColumn::operator[](std::size_t j) const {
    const JournalNames::Entry e = lines_.at(j);
    // Must come before the table lookup: kNone is a marker, not a folder index.
    if (e.folder == JournalNames::kNone) return FolderItem();
    const QByteArray& folder = folders_[e.folder];
    if (!e.hasName) return FolderItem::FromNativeBytes(folder);
    QByteArray path;
    path.reserve(folder.size() + 1 + e.name.size());
    path.append(folder).append('/').append(e.name);
    return FolderItem::FromNativeBytes(path);
}

std::size_t JournalItemColumn::HeapBytes() const {
    return lines_.HeapBytes() + folders_.HeapBytes(1);
}
