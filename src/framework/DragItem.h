#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// The data of a drag: the native paths of the dropped files and folders, in the order the file
// manager gave them, walked with NextItem.
class DragItem {
public:
    DragItem() = default;
    explicit DragItem(QStringList paths) : paths_(std::move(paths)) {}
    // Local files and folders of a drag; other URLs are left out.
    static DragItem FromMimeData(const QMimeData* data);

    // True when the current item is a file or folder.
    bool FolderItemAvailable() const { return pos_ < paths_.size(); }
    // Native path of the current item ("" past the end).
    QString FolderItem() const { return FolderItemAvailable() ? paths_.at(pos_) : QString(); }
    // Moves to the next item; False when there is none.
    bool NextItem();
    int Count() const { return static_cast<int>(paths_.size()); }
    const QStringList& Paths() const { return paths_; }

private:
    QStringList paths_;
    qsizetype pos_ = 0;
};
