#include "config/WinMain.h"

#include "core/DiskCalls.h"
#include "core/RunLife.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "helpers/Fncts.h"
#include "system/NameRules.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

// Drops the empty entries, returning how many, and of equal entries (case ignored) all but the
// last; `keep` files or drops the others.
template <class Keep>
int Clean(QStringList& entries, Keep keep) {
    int empty = 0;
    qsizetype i = 0;
    while (i < entries.size()) {
        const QString h = entries.at(i);
        if (h.isEmpty()) {
            entries.removeAt(i);
            ++empty;
            continue;
        }
        bool later = false;
        for (qsizetype k = i + 1; k < entries.size() && !later; ++k)
            later = entries.at(k).compare(h, Qt::CaseInsensitive) == 0;
        if (later || !keep(h)) {
            entries.removeAt(i);
            continue;
        }
        ++i;
    }
    return empty;
}

}  // namespace

bool WinMain::EstNomExt(const QString& entry) {
    return !entry.isEmpty() && entry.at(0) == u'.' && entry.indexOf(u'.', 1) < 0;
}

int WinMain::SplitIgnorElts(const QString& list, bool ignoreLists, QStringList& names, QStringList& exts) {
    QString text = list;
    if (text.endsWith(u':')) text.chop(1);
    names = text.isEmpty() ? QStringList() : text.split(u':');
    exts.clear();
    if (!ignoreLists) return Clean(names, [](const QString&) { return true; });
    return Clean(names, [&](const QString& h) {
        // The built-in invisible names are handled by the preparation, never listed here.
        if (TjIgnorEltInvNom.contains(h, Qt::CaseInsensitive) || TjIgnorEltInvExt.contains(h, Qt::CaseInsensitive))
            return false;
        if (EstNomExt(h)) {
            exts.append(h);
            return false;
        }
        return true;
    });
}

void WinMain::TabIgnorElts(const QString& list, bool ignoreLists) {
    QStringList noExts;
    const int empty = ignoreLists ? SplitIgnorElts(list, true, MemIgnorEltNom, MemIgnorEltExt)
                                  : SplitIgnorElts(list, false, MemPasIgnor, noExts);
    const QString field = ignoreLists ? QStringLiteral("EditFieldIgnorElt") : QStringLiteral("EditFieldPasIgnor");
    for (int k = 0; k < empty; ++k)
        MessageBox(kErrHead + QStringLiteral("TabIgnorElts, ") + field +
                   QStringLiteral(" should not begin with ':' or have two ':' following like '::' !"));
}

QString WinMain::IgnorEltsKept(const QString& list, bool ignoreLists) {
    QStringList names, exts;
    SplitIgnorElts(list, ignoreLists, names, exts);
    return (names + exts).join(u':');
}

QString WinMain::TextIgnorElts(bool ignoreLists) {
    if (!ignoreLists) return MemPasIgnor.join(u':');
    QStringList all = MemIgnorEltNom;
    all.append(MemIgnorEltExt);
    return all.join(u':');
}

bool WinMain::TraitComDoss(const FolderItem& folder, const QString& ext, bool stop) {
    if (folder.IsNil()) {
        if (stop) Fncts::ArretUrg = true;
        return false;
    }
    return WalksInto(Fncts::IsPackage_f(folder), ext);
}

bool WinMain::WalksInto(bool package, const QString& ext) const {
    return !(ThDossExtFich && !ext.isEmpty()) && !(ThDossPackFich && package);
}

void WinMain::IgnorNomsPremNiv() {
    if (!ThPremNiv) return;
    MemIgnorEltNom.clear();
    if (ThMngInv) MemIgnorEltNom = TjIgnorEltInvNom.mid(0, Fin_TjIgnorNom + 1);
}

namespace {

struct IgnoreRules {
    std::function<bool(const QString&, const QString&)> ignored;  // (name as shown, extension)
    std::function<bool(bool, const QString&)> walk;               // (package, extension): enter it?
};

// The extension the ignore lists compare: none for a plain folder, nor for a name that is only
// a dotted word such as ".profile".
QString IgnoreExtension(const QString& name, bool plainFolder) {
    if (plainFolder) return QString();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return QString();
    const QString dotted = name.mid(dot);
    return dotted.compare(name, Qt::CaseInsensitive) == 0 ? QString() : dotted;
}

// Through open folders, so neither the path length nor a link can lead the walk astray.
void EffIgnor(int folderFd, const QString& path, int depth, const IgnoreRules& rules) {
    if (depth > FolderItem::MaximumDepth) throw StackOverflowException(QStringLiteral("FitemEffIgnor: ") + path);
    // An unlistable folder raises: the caller hears of it.
    const int listFd = ::dup(folderFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        const int err = errno;
        if (listFd >= 0) ::close(listFd);
        throw IOErrorFromErrno(err, QStringLiteral("list ") + path);
    }
    std::vector<QByteArray> toDelete, toVisit;
    const std::size_t markerLength = std::strlen(FolderItem::TemporaryMarker);
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const char* raw = e->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0 ||
            std::strncmp(raw, FolderItem::TemporaryMarker, markerLength) == 0)
            continue;
        struct stat st;
        if (::fstatat(folderFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        DiskCalls::Going();
        const QString onDisk = FromNative(QByteArray(raw));
        const bool isFolder = S_ISDIR(st.st_mode);  // a link is never a folder here
        const bool package = isFolder && NameRules::IsPackageName(onDisk);
        const QString ext = IgnoreExtension(onDisk, isFolder && !package);
        if (rules.ignored(Fncts::Naff(onDisk, true, true), ext))
            toDelete.emplace_back(raw);
        else if (isFolder && rules.walk(package, ext))
            toVisit.emplace_back(raw);
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) throw IOErrorFromErrno(err, QStringLiteral("list ") + path);
    // A run given up while this folder was read deletes nothing more.
    RunLife::HaltIfGivenUp();
    for (const QByteArray& name : toDelete) Fncts::RemoveFileOrFolderAt(folderFd, name, false);
    for (const QByteArray& name : toVisit) {
        RunLife::HaltIfGivenUp();
        const QString subPath = path + u'/' + FromNative(name);
        const int sub = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) throw IOErrorFromErrno(errno, QStringLiteral("open ") + subPath);
        try {
            EffIgnor(sub, subPath, depth + 1, rules);
        } catch (...) {
            ::close(sub);
            throw;
        }
        ::close(sub);
    }
}

}  // namespace

void WinMain::FitemEffIgnor(const FolderItem& folder) { FitemEffIgnor(folder, MemIgnorEltNom, MemIgnorEltExt); }

void WinMain::FitemEffIgnor(const FolderItem& folder, const QStringList& ignorEltNomIn,
                            const QStringList& ignorEltExtIn) {
    if (folder.IsNil()) throw NilObjectException(QStringLiteral("FitemEffIgnor"));
    // Taken now, before any call on the disk: a worker answered late must not judge its copy by
    // the lists of a run that began meanwhile.
    RunLife::HaltIfGivenUp();
    const QStringList ignorEltNom = ignorEltNomIn, ignorEltExt = ignorEltExtIn;
    const auto ignored = [&ignorEltNom, &ignorEltExt](const QString& name, const QString& ext) {
        if (name.startsWith(u'.') && ext.isEmpty()) return ignorEltExt.contains(name, Qt::CaseInsensitive);
        return ignorEltNom.contains(name, Qt::CaseInsensitive) ||
               (!ext.isEmpty() && ignorEltExt.contains(ext, Qt::CaseInsensitive));
    };
    // As TraitComDoss decides, from what the listing already knows.
    const auto walk = [this](bool package, const QString& ext) { return WalksInto(package, ext); };
    const DiskCalls::Mark call(folder.NativeBytes());
    const int fd = ::open(folder.NativeBytes().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw IOErrorFromErrno(errno, QStringLiteral("open ") + folder.NativePath());
    try {
        RunLife::HaltIfGivenUp();
        EffIgnor(fd, folder.NativePath(), 0, IgnoreRules{ignored, walk});
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}
