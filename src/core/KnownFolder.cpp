#include "core/KnownFolder.h"

#include "core/NativeName.h"

#include <QStandardPaths>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Environment values are taken as bytes, so a path that is not valid UTF-8 stays exact.
QByteArray Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? QByteArray(v) : QByteArray();
}

QByteArray HomeBytes() {
    QByteArray home = Env("HOME");
    if (home.startsWith('/')) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return QByteArray(pw->pw_dir);
    return "/";
}

// XDG base directories must be absolute; any other value is ignored.
QByteArray DataHome() {
    const QByteArray v = Env("XDG_DATA_HOME");
    return v.startsWith('/') ? v : HomeBytes() + "/.local/share";
}

}  // namespace

FolderItem KnownFolder::ApplicationData() { return FolderItem::FromNativeBytes(DataHome()); }

FolderItem KnownFolder::SharedApplicationData() {
    for (const QByteArray& dir : Env("XDG_DATA_DIRS").split(':'))
        if (dir.startsWith('/')) return FolderItem::FromNativeBytes(dir);
    return FolderItem::FromNativeBytes("/usr/local/share");
}

FolderItem KnownFolder::Documents() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return path.isEmpty() ? Home() : FolderItem(path);
}

FolderItem KnownFolder::Home() { return FolderItem::FromNativeBytes(HomeBytes()); }

FolderItem KnownFolder::Trash() { return FolderItem::FromNativeBytes(DataHome() + "/Trash"); }

FolderItem KnownFolder::Preferences() { return {}; }
