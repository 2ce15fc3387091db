#include "engine/EngineListing.h"

#include "framework/NativeName.h"
#include "framework/TemporaryName.h"
#include "helpers/Fncts.h"
#include "helpers/FnctsState.h"
#include "system/CopyHelper.h"
#include "system/NameRules.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

struct Listed {
    EngineEntry e;
    int kind = 0;  // 0 file or folder kept whole, 1 walked folder, 2 alias
};

// A list of names compared without regard to case, folded once: the level asks it for every
// child, so each question costs a lookup instead of a pass over the list.
class FoldedList {
public:
    explicit FoldedList(const QStringList* list) {
        if (!list) return;
        folded_.reserve(list->size());
        for (const QString& name : *list) folded_.insert(name.toCaseFolded());
    }
    // `text` already folded.
    bool Holds(const QString& text) const { return !text.isEmpty() && folded_.contains(text); }
    bool Empty() const { return folded_.isEmpty(); }

private:
    QSet<QString> folded_;
};

}  // namespace

QString FileNameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return QString();
    return name.mid(dot);
}

bool ListLevel(int dirFd, RawListing& raw, const ListingRules& rules, std::vector<EngineEntry>& out,
               std::uint32_t* counted, int* rawCount) {
    out.clear();
    if (rawCount) *rawCount = raw.raw;
    for (const QByteArray& name : raw.marked) {
        // A copy not yet in place is left out; one a killed run left behind goes now.
        const TemporaryName::Kind kind = TemporaryName::Judge(name.constData());
        if (kind == TemporaryName::Kind::Stale) CopyHelper::RemoveTemporaryEntry(dirFd, name);
        else if (kind == TemporaryName::Kind::Foreign && rules.reserved) rules.reserved->push_back(FromNative(name));
    }
    const FoldedList ignorNom(rules.ignorNom), ignorExt(rules.ignorExt), pasIgnor(rules.pasIgnor);
    // Without a list to ask, no name is folded for one.
    const bool anyList = !ignorNom.Empty() || !ignorExt.Empty() || !pasIgnor.Empty();
    std::vector<Listed> kept;
    kept.reserve(raw.children.size());
    for (RawListing::Child& c : raw.children) {
        const ItemState& st = c.state;
        const bool isDir = S_ISDIR(st.kind);
        const bool isLink = S_ISLNK(st.kind);
        const QString& nfc = c.nfc;
        const QString& ext = c.ext;
        const bool dotted = nfc.startsWith(u'.');  // as shown: only ':' and '/' trade places there
        if (counted && !(dotted && ext.isEmpty())) ++*counted;

        const QString shownFolded = anyList ? Fncts::Naff(nfc, true, false).toCaseFolded() : QString();
        bool drop = false;
        if (anyList && dotted && ext.isEmpty()) drop = ignorExt.Holds(shownFolded);
        else if (anyList) drop = ignorNom.Holds(shownFolded) || (!ignorExt.Empty() && ignorExt.Holds(ext.toCaseFolded()));
        if (!drop && ((!rules.trashA.isEmpty() && nfc.compare(rules.trashA, Qt::CaseInsensitive) == 0) ||
                      (!rules.trashB.isEmpty() && nfc.compare(rules.trashB, Qt::CaseInsensitive) == 0)))
            drop = true;
        if (!drop && !(rules.mngInv || !dotted || pasIgnor.Holds(shownFolded))) drop = true;
        if (!drop && isDir && rules.excluded && rules.excluded(st.device, st.inode))
            drop = true;
        if (drop) continue;

        Listed l;
        l.e.name = std::move(c.name);
        l.e.native = std::move(c.native);
        l.e.key = std::move(c.key);
        l.e.state = st;
        l.e.isLink = isLink;
        if (isLink || (!ext.isEmpty() && ext.compare(rules.extAliasLnk, Qt::CaseInsensitive) == 0)) {
            l.kind = 2;
            l.e.ext = rules.markAlias;
        } else if (isDir && rules.walkFolder(l.e.name, ext)) {
            l.kind = 1;
            l.e.ext = rules.markFolder;
            l.e.isDoss = true;
        } else {
            l.e.ext = std::move(c.ext);
        }
        kept.push_back(std::move(l));
    }
    std::vector<RawListing::Child>().swap(raw.children);  // freed before the level is sorted
    const bool complete = raw.opened && raw.complete;

    std::sort(kept.begin(), kept.end(), [](const Listed& a, const Listed& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.e.key != b.e.key) return a.e.key < b.e.key;
        return a.e.name < b.e.name;
    });
    out.reserve(kept.size());
    for (Listed& l : kept) out.push_back(std::move(l.e));
    return complete;
}
