/*
 * Collects the local paths of a drag and steps through them; past the last one the position stays
 * at the list's size.
 */
#include "framework/DragItem.h"

#include <QMimeData>
#include <QUrl>

DragItem DragItem::FromMimeData(const QMimeData* data) {
    QStringList paths;
    if (data && data->hasUrls()) {
        for (const QUrl& u : data->urls()) {
            if (u.isLocalFile()) paths << u.toLocalFile();
        }
    }
    return DragItem(paths);
}

bool DragItem::NextItem() {
    if (pos_ + 1 >= paths_.size()) {
        pos_ = paths_.size();
        return false;
    }
    ++pos_;
    return true;
}
