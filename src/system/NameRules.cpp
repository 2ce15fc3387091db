#include "system/NameRules.h"

#include "framework/NativeName.h"

#include <sys/stat.h>

#include <array>

namespace {

// Bundle extensions of the systems whose trees we meet on shared disks. Folders with
// these extensions are single documents or programs to their users, so they are kept
// whole; ".lproj" and the like are plain resource folders and are not listed.
constexpr std::array<const char*, 18> kPackageExtensions = {
    "app",  "bundle", "framework", "plugin",      "pkg",        "mpkg",
    "kext", "prefpane", "appex",   "xpc",         "qlgenerator", "mdimporter",
    "saver", "rtfd",  "photoslibrary", "fcpbundle", "xcodeproj", "xcworkspace"};

}  // namespace

namespace NameRules {

bool IsPackageName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return false;
    const QStringView ext = QStringView(name).mid(dot + 1);
    for (const char* e : kPackageExtensions) {
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool IsPackage(const QString& path) {
    struct stat st;
    if (::lstat(ToNative(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    return IsPackageName(slash < 0 ? path : path.mid(slash + 1));
}

bool IsInvisible(const QString& name) { return name.startsWith(u'.'); }

QString Extension(const QString& name, bool isFolder) {
    if (isFolder && !IsPackageName(name)) return QString();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return QString();
    return name.mid(dot);
}

QString NameKey(const QString& name) { return name.normalized(QString::NormalizationForm_C); }

QString NameKeyCaseless(const QString& name) { return NameKey(name).toCaseFolded(); }

}  // namespace NameRules
