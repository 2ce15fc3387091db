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

constexpr char16_t kCombiningStart = 0x300;
constexpr char16_t kFoldsLonger = 0xFFFF;

// No character below U+0300 composes with another or decomposes canonically, so a text made
// only of them is its own normal form C. Escaped bytes (lone surrogates) lie above.
bool OwnNormalForm(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= kCombiningStart) return false;
    return true;
}

// The folding of each character below U+0300 as Qt's own folding of a text gives it (no
// character's folding there depends on its neighbours); kFoldsLonger marks one that folds into
// several characters.
const std::array<char16_t, kCombiningStart>& FoldTable() {
    static const std::array<char16_t, kCombiningStart> table = [] {
        std::array<char16_t, kCombiningStart> t{};
        for (char16_t c = 0; c < kCombiningStart; ++c) {
            const QString folded = QString(QChar(c)).toCaseFolded();
            t[c] = folded.size() == 1 ? folded.at(0).unicode() : kFoldsLonger;
        }
        return t;
    }();
    return table;
}

// The case folding of a text made only of characters below U+0300, by table (most names);
// false for any other text.
bool FoldBelowCombining(const QString& s, QString& out) {
    const std::array<char16_t, kCombiningStart>& fold = FoldTable();
    const QChar* p = s.constData();
    const qsizetype n = s.size();
    qsizetype changed = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= kCombiningStart || fold[c] == kFoldsLonger) return false;
        if (changed < 0 && fold[c] != c) changed = i;
    }
    out = s;
    if (changed < 0) return true;
    QChar* q = out.data();
    for (qsizetype i = changed; i < n; ++i) q[i] = QChar(fold[q[i].unicode()]);
    return true;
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
    if (OwnNormalForm(name)) return name;
    return OutsideEscapes(name, [](const QString& s) { return s.normalized(QString::NormalizationForm_C); });
}

QString NameKeyCaseless(const QString& name) {
    if (QString folded; FoldBelowCombining(name, folded)) return folded;
    return OutsideEscapes(name, [](const QString& s) { return s.normalized(QString::NormalizationForm_C).toCaseFolded(); });
}

QString CaselessOfKey(const QString& key) {
    if (QString folded; FoldBelowCombining(key, folded)) return folded;
    return OutsideEscapes(key, [](const QString& s) { return s.toCaseFolded(); });
}

}  // namespace NameRules
