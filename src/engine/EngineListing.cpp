#include "engine/EngineListing.h"

#include "framework/NativeName.h"
#include "framework/TemporaryName.h"
#include "helpers/Fncts.h"
#include "helpers/FnctsState.h"
#include "system/CopyHelper.h"
#include "system/NameRules.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Listed {
    EngineEntry e;
    int kind = 0;  // 0 file or folder kept whole, 1 walked folder, 2 alias
};

bool InList(const QStringList* list, const QString& text) {
    return list && !text.isEmpty() && list->contains(text, Qt::CaseInsensitive);
}

}  // namespace

QString FileNameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return QString();
    return name.mid(dot);
}

bool ListLevel(const FolderItem& folder, const ListingRules& rules, std::vector<EngineEntry>& out,
               std::uint32_t* counted, int* rawCount) {
    out.clear();
    if (rawCount) *rawCount = 0;
    const int fd = ::open(folder.NativeBytes().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (rules.expected && rules.expected->present) {
        struct stat self;
        if (::fstat(fd, &self) != 0 || std::uint64_t(self.st_dev) != rules.expected->device ||
            std::uint64_t(self.st_ino) != rules.expected->inode) {
            ::close(fd);
            return false;
        }
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<Listed> kept;
    bool complete = true;
    for (;;) {
        if (Fncts::ArretUrg) {
            complete = false;
            break;
        }
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) {
            if (errno != 0) complete = false;
            break;
        }
        const char* raw = d->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
        if (TemporaryName::Marked(raw)) {
            // A copy not yet in place is left out; one a killed run left behind goes now.
            const TemporaryName::Kind kind = TemporaryName::Judge(raw);
            if (kind == TemporaryName::Kind::Stale) CopyHelper::RemoveTemporaryEntry(::dirfd(dir), QByteArray(raw));
            else if (kind == TemporaryName::Kind::Foreign && rules.reserved) rules.reserved->push_back(FromNative(QByteArray(raw)));
            continue;
        }
        if (rules.progress) rules.progress(rawCount ? *rawCount : 0);
        if (rawCount) ++*rawCount;
        struct stat st;
        if (::fstatat(::dirfd(dir), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since the folder was read
            complete = false;
            break;
        }
        const QString name = FromNative(QByteArray(raw));
        const bool isDir = S_ISDIR(st.st_mode);
        const bool isLink = S_ISLNK(st.st_mode);
        const QString nfc = Fncts::NrmStgEnc(name);
        // The kind is known from the stat above: no further call on the item's whole path
        // (deep trees would pay for it at every level).
        const FolderItem child = isDir ? folder.Child(name, false) : FolderItem();
        const QString ext = isDir ? NameRules::Extension(nfc, true) : FileNameExtension(nfc);
        const QString shown = Fncts::Naff(nfc, true, false);
        const bool dotted = shown.startsWith(u'.');
        if (counted && !(dotted && ext.isEmpty())) ++*counted;

        bool drop;
        if (dotted && ext.isEmpty()) drop = InList(rules.ignorExt, shown);
        else drop = InList(rules.ignorNom, shown) || InList(rules.ignorExt, ext);
        if (!drop && ((!rules.trashA.isEmpty() && nfc.compare(rules.trashA, Qt::CaseInsensitive) == 0) ||
                      (!rules.trashB.isEmpty() && nfc.compare(rules.trashB, Qt::CaseInsensitive) == 0)))
            drop = true;
        if (!drop && !(rules.mngInv || InList(rules.pasIgnor, shown) || !dotted)) drop = true;
        if (!drop && isDir && rules.excluded && rules.excluded(child)) drop = true;
        if (drop) continue;

        Listed l;
        l.e.name = name;
        l.e.key = NameRules::NameKeyCaseless(name);
        l.e.state = ItemState::FromStat(st);
        l.e.isLink = isLink;
        if (isLink || (!ext.isEmpty() && ext.compare(rules.extAliasLnk, Qt::CaseInsensitive) == 0)) {
            l.kind = 2;
            l.e.ext = rules.markAlias;
        } else if (isDir && rules.walkFolder(child, ext)) {
            l.kind = 1;
            l.e.ext = rules.markFolder;
            l.e.isDoss = true;
        } else {
            l.e.ext = ext;
        }
        kept.push_back(std::move(l));
    }
    ::closedir(dir);

    std::sort(kept.begin(), kept.end(), [](const Listed& a, const Listed& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.e.key != b.e.key) return a.e.key < b.e.key;
        return a.e.name < b.e.name;
    });
    out.reserve(kept.size());
    for (Listed& l : kept) out.push_back(std::move(l.e));
    return complete;
}
