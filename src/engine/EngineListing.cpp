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
#include <iterator>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {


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
    // Files and folders kept whole, walked folders, aliases: each already in name order.
    std::vector<EngineEntry> kinds[3];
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

        EngineEntry e;
        e.name = std::move(c.name);
        e.native = std::move(c.native);
        e.key = std::move(c.key);
        e.state = st;
        e.isLink = isLink;
        int kind = 0;
        if (isLink || (!ext.isEmpty() && ext.compare(rules.extAliasLnk, Qt::CaseInsensitive) == 0)) {
            kind = 2;
            e.ext = rules.markAlias;
        } else if (isDir && rules.walkFolder(e.name, ext)) {
            kind = 1;
            e.ext = rules.markFolder;
            e.isDoss = true;
        } else {
            e.ext = std::move(c.ext);
        }
        kinds[kind].push_back(std::move(e));
    }
    std::vector<RawListing::Child>().swap(raw.children);
    const bool complete = raw.opened && raw.complete;

    out = std::move(kinds[0]);
    out.reserve(out.size() + kinds[1].size() + kinds[2].size());
    for (int k = 1; k < 3; ++k) std::move(kinds[k].begin(), kinds[k].end(), std::back_inserter(out));
    return complete;
}
