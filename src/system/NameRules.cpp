#include "system/NameRules.h"

#include "core/NativeName.h"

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

// Applies a text transformation to the runs between escaped raw bytes (lone
// surrogates), which Qt's case folding would otherwise turn into U+FFFD.
template <typename F>
QString OutsideEscapes(const QString& name, F transform) {
    const qsizetype n = name.size();
    const QChar* s = name.constData();
    auto isLone = [&](qsizetype i) {
        const char16_t u = s[i].unicode();
        if (QChar::isHighSurrogate(u)) return !(i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode()));
        if (QChar::isLowSurrogate(u)) return !(i > 0 && QChar::isHighSurrogate(s[i - 1].unicode()));
        return false;
    };
    bool any = false;
    for (qsizetype i = 0; i < n && !any; ++i) any = isLone(i);
    if (!any) return transform(name);
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isLone(i)) continue;
        out += transform(name.mid(start, i - start));
        out += s[i];
        start = i + 1;
    }
    out += transform(name.mid(start));
    return out;
}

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

QString NameKey(const QString& name) {
    return OutsideEscapes(name, [](const QString& s) { return s.normalized(QString::NormalizationForm_C); });
}

QString NameKeyCaseless(const QString& name) {
    return OutsideEscapes(name, [](const QString& s) { return s.normalized(QString::NormalizationForm_C).toCaseFolded(); });
}

}  // namespace NameRules
