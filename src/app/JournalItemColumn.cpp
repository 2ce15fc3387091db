#include "app/JournalItemColumn.h"

#include "core/NativeName.h"

void JournalItemColumn::clear() {
    lines_.clear();
    names_.clear();
    folders_.clear();
    folderIndex_.clear();
}

std::uint32_t JournalItemColumn::FolderIndex(const QByteArray& path) {
    const auto found = folderIndex_.constFind(path);
    if (found != folderIndex_.constEnd()) return *found;
    const auto index = std::uint32_t(folders_.size());
    folders_.push_back(path);
    folderIndex_.insert(path, index);
    return index;
}

void JournalItemColumn::push_back(const FolderItem& item) {
    Line line;
    if (!item.IsNil()) {
        const QByteArray path = ToNative(item.NativePath());
        const qsizetype slash = path.lastIndexOf('/');
        // A folder named again (a trash, a destination) is kept whole, once.
        const auto whole = folderIndex_.constFind(path);
        if (whole != folderIndex_.constEnd() || slash <= 0) {
            line.folder = FolderIndex(path);
        } else {
            line.folder = FolderIndex(path.left(slash));
            const QByteArrayView name = QByteArrayView(path).sliced(slash + 1);
            line.nameSize = std::uint32_t(name.size());
            // Lines in a row often name one item: they share its name.
            const Line* last = lines_.empty() ? nullptr : &lines_.back();
            if (last != nullptr && last->folder == line.folder && last->nameSize == line.nameSize &&
                QByteArrayView(names_).sliced(qsizetype(last->nameAt), last->nameSize) == name) {
                line.nameAt = last->nameAt;
            } else {
                line.nameAt = std::uint64_t(names_.size());
                names_.append(name);
            }
        }
    }
    lines_.push_back(std::move(line));
}

void JournalItemColumn::assign(std::size_t n, const FolderItem& item) {
    clear();
    lines_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) push_back(item);
}

FolderItem JournalItemColumn::operator[](std::size_t j) const {
    const Line& line = lines_[j];
    if (line.folder == kNone) return FolderItem();
    const QByteArray& folder = folders_[line.folder];
    if (line.nameSize == kNone) return FolderItem::FromNativeBytes(folder);
    QByteArray path;
    path.reserve(folder.size() + 1 + qsizetype(line.nameSize));
    path.append(folder).append('/').append(names_.constData() + line.nameAt, qsizetype(line.nameSize));
    return FolderItem::FromNativeBytes(path);
}

std::size_t JournalItemColumn::HeapBytes() const {
    std::size_t bytes = lines_.capacity() * sizeof(Line) + std::size_t(names_.capacity()) +
                        folders_.capacity() * sizeof(QByteArray);
    for (const QByteArray& f : folders_) bytes += std::size_t(16 + f.capacity() + 1) * 2;  // the table and its index
    return bytes;
}
