#include "engine/EngineListing.h"

#include "core/NativeName.h"
#include "core/RunLife.h"
#include "core/TemporaryName.h"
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

// Puts v in the order given (order[i]: the index of the element that goes to i), in place: a
// level of a hundred thousand entries is never held twice.
void ApplyOrder(std::vector<EngineEntry>& v, std::vector<std::uint32_t>& order) {
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) continue;
        EngineEntry held = std::move(v[i]);
        std::uint32_t j = i;
        while (order[j] != i) {
            const std::uint32_t from = order[j];
            v[j] = std::move(v[from]);
            order[j] = j;
            j = from;
        }
        v[j] = std::move(held);
        order[j] = j;
    }
}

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
        // A copy not yet in place is left out; one a killed run left behind goes now, in a real run.
        const TemporaryName::Kind kind = TemporaryName::Judge(name.constData());
        if (kind == TemporaryName::Kind::Stale && rules.removeLeftovers) CopyHelper::RemoveTemporaryEntry(dirFd, name);
        else if (kind == TemporaryName::Kind::Foreign && rules.reserved) rules.reserved->push_back(FromNative(name));
    }
    // A removal answered after the run was given up: the lists and the count are a later run's.
    RunLife::HaltIfGivenUp();
    const FoldedList ignorNom(rules.ignorNom), ignorExt(rules.ignorExt), pasIgnor(rules.pasIgnor);
    // Without a list to ask, no name is folded for one.
    const bool anyList = !ignorNom.Empty() || !ignorExt.Empty() || !pasIgnor.Empty();
    const bool trashNames = !rules.trashA.isEmpty() || !rules.trashB.isEmpty();
    out.reserve(raw.children.size());
    std::vector<std::uint8_t> kinds;  // 0 file or folder kept whole, 1 walked folder, 2 alias
    kinds.reserve(raw.children.size());
    std::size_t ofKind[3] = {0, 0, 0};
    for (RawListing::Child& c : raw.children) {
        const ItemState& st = c.state;
        const bool isDir = S_ISDIR(st.kind);
        const bool isLink = S_ISLNK(st.kind);
        const QString& ext = c.ext;
        // No normal form moves a leading dot, nor does the text shown ('/' and ':' trade places).
        const bool dotted = c.name.startsWith(u'.');
        if (counted && !(dotted && ext.isEmpty())) ++*counted;
        // The normal form is made again only where a rule compares it.
        const QString nfc = anyList || trashNames ? Fncts::NrmStgEnc(c.name) : QString();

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
        if (rules.own.Holds(st.device, st.inode)) drop = true;
        if (drop) continue;

        EngineEntry& e = out.emplace_back();
        e.name = std::move(c.name);
        e.key = std::move(c.key);
        e.state = st;
        e.isLink = isLink;
        std::uint8_t kind = 0;
        if (isLink || (!ext.isEmpty() && ext.compare(rules.extAliasLnk, Qt::CaseInsensitive) == 0)) {
            kind = 2;
            e.ext = rules.markAlias;
        } else if (isDir && rules.walkFolder(e.name, ext)) {
            kind = 1;
            e.ext = rules.markFolder;
            e.isDoss = true;
        } else {
            e.ext = std::move(c.ext);  // shared among the folder's files by its reader
        }
        kinds.push_back(kind);
        ++ofKind[kind];
    }
    std::vector<RawListing::Child>().swap(raw.children);
    const bool complete = raw.opened && raw.complete;

    // The listing came in key order: the kinds are only set apart, in place.
    std::vector<std::uint32_t> order(out.size());
    std::size_t next[3] = {0, ofKind[0], ofKind[0] + ofKind[1]};
    for (std::uint32_t i = 0; i < order.size(); ++i) order[next[kinds[i]]++] = i;
    ApplyOrder(out, order);
    return complete;
}
