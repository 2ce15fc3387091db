/*
 * Hands an item's URL to the desktop, which picks the program.
 */
#include "core/FolderItem.h"

#include <QDesktopServices>
#include <QUrl>

void FolderItem::Open(bool /*activate*/) const {
    RequireValue();
    QDesktopServices::openUrl(QUrl::fromEncoded(URLPath().toLatin1()));
}
