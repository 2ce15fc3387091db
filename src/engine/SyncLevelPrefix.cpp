// The delete-prefix cases of a level: an item whose name begins with the delete prefix is
// deleted on its side together with its counterpart on the other side, unless the pairing is
// in doubt (a conflict: nothing is deleted) or the counterpart is only on disk (an anomaly).

#include "engine/SyncLevel.h"

#include <cmath>

#include "helpers/Fncts.h"
#include "system/NameRules.h"

namespace {

const QString kNeRien = QStringLiteral("NeRienFaire");

// The filled square stands for the side whose listing holds the name, the empty one for the
// side where the item was found outside its listing.
const QString kPlainOffTarget = QStringLiteral("1\u25FC\u25FB\uFE0E\uFE0E");
const QString kPrefixedOffTarget = QStringLiteral("2\u25FC\u25FB\uFE0E\uFE0E");
const QString kTwinOffTarget = QStringLiteral("3\u25FC\u25FB\uFE0E\uFE0E");
const QString kPrefixedOffSource = QStringLiteral("7\u25FB\u25FC\uFE0E\uFE0E");
const QString kPlainOffSource = QStringLiteral("8\u25FB\u25FC\uFE0E\uFE0E");

// When `name` begins with the prefix (normal form and letter case aside), `plain` receives the
// rest of the name in its on-disk form. A cut inside a composed character is no match.
bool CutPrefix(const QString& name, const QString& prefix, QString& plain) {
    const QString prefixKey = NameRules::NameKeyCaseless(prefix);
    if (prefixKey.isEmpty() || !NameRules::NameKeyCaseless(name).startsWith(prefixKey)) return false;
    for (qsizetype k = 1; k <= name.size(); ++k) {
        const QString head = NameRules::NameKeyCaseless(name.left(k));
        if (head == prefixKey) {
            plain = name.mid(k);
            return true;
        }
        if (head.size() > prefixKey.size()) break;  // keys of longer heads never get shorter
    }
    return false;
}

// The child of `folder` named `name` when it is on disk (a link counts, never followed); the
// other side may spell the name in another normal form. Nil when there is none.
FolderItem OnDisk(const FolderItem& folder, const QString& name) {
    if (name.isEmpty()) return FolderItem();
    const QString forms[] = {name, name.normalized(QString::NormalizationForm_C),
                             name.normalized(QString::NormalizationForm_D)};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && forms[i] == name) continue;
        FolderItem f = folder.Child(forms[i], false);
        if (f.Exists()) return f;
    }
    return FolderItem();
}

int Kind(const FolderItem& f) { return f.IsAlias() ? 2 : f.IsFolder() ? 1 : 0; }

QString PathOf(const FolderItem& f) { return f.IsNil() ? QString() : Fncts::AbsPath_f(f, true); }

}  // namespace

// Index of the entry of `key` the level has still to treat on a side (past `after`), or -1.
int SyncLevel::Waiting(bool sourceSide, const QString& key, int after) const {
    if (key.isEmpty()) return -1;
    const std::vector<EngineEntry>& list = sourceSide ? S : C;
    const int j = (sourceSide ? keyS : keyC).Value(key, -1);
    return j > after && !list[j].done ? j : -1;
}

// The target item of a listed entry, else the one of that name on disk; Nil when neither.
FolderItem SyncLevel::TargetItem(int index, const QString& name) const {
    if (index >= 0) {
        FolderItem f = Cib.Child(C[index].name, false);
        return f.Exists() ? f : FolderItem();
    }
    return OnDisk(Cib, name);
}

// A plain item goes with its prefixed counterpart only when both are of one kind and the plain
// one is not the newer: otherwise the user marked another item, or the plain one changed since.
// A folder's own date says nothing of its content, so folders are not compared by date.
bool SyncLevel::PlainMayGo(const EngineEntry&, const FolderItem& plainItem, const EngineEntry&,
                           const FolderItem& prefixedItem, bool plainInSource) const {
    const int kind = Kind(plainItem);
    if (kind != Kind(prefixedItem)) return false;
    if (kind == 1) return true;
    // Dates are read now, as for any pair; an unreadable date keeps both items.
    std::int64_t plainDate = 0, prefixedDate = 0;
    try {
        plainDate = std::int64_t(std::floor(plainItem.ModificationDateTime().SecondsFrom1970()));
        prefixedDate = std::int64_t(std::floor(prefixedItem.ModificationDateTime().SecondsFrom1970()));
    } catch (...) {
        return false;
    }
    const std::int64_t M = w.MemMargeTps, D = w.MemDecHor;
    if (plainInSource) return !(prefixedDate + M < plainDate + D);
    return !(prefixedDate + D + M < plainDate);
}

void SyncLevel::DeletionLine(bool sourceSide, const FolderItem& item, const QString& ext, const ItemState& listed) {
    const QString path = Fncts::AbsPath_f(item, true);  // before the item is gone
    const FolderItem& trash = sourceSide ? w.DossSrcTrash : w.DossCibTrash;
    const JournalItems it{sourceSide ? item : FolderItem(), sourceSide ? FolderItem() : item, trash, w.ThUseCopy,
                          false, 0, false};
    QString status;
    if (w.ThSimul) {
        Action = sourceSide ? QStringLiteral("Effacer_Src") : QStringLiteral("Effacer_Cib");
        status = Sym(0);
    } else {
        Action = kNeRien;
        const bool failed = DeleteListed(item, listed, trash);
        // Left for the next run to finish, like what the stop leaves after it: no line.
        if (failed && app().Cp().SupprArretee) {
            Action.clear();
            return;
        }
        status = failed ? (++w.NbErrRemplAnc, Sym(2)) : Sym(1);
    }
    if (sourceSide) Line(status + Sym(7), ext, path, Sym(14), QString(), it);
    else Line(status + Sym(7), ext, QString(), Sym(13), path, it);
}

void SyncLevel::ConflictLine(const QString& ext, const FolderItem& s, const FolderItem& c) {
    ++w.NbErrRemplAnc;
    Action = kNeRien;
    Line(Sym(0) + Sym(2), ext, PathOf(s), Sym(2), PathOf(c), Finding(s, c));
}

void SyncLevel::AnomalyLine(bool sourceSide, const FolderItem& item, const QString& code, JournalNote note) {
    ++w.NbErrRemplAnc;
    Action = kNeRien;
    const QString path = Fncts::AbsPath_f(item, true);
    const QString ext = Fncts::Extension_f(item, true);
    JournalItems found = sourceSide ? Finding(item, FolderItem()) : Finding(FolderItem(), item);
    found.Note = note;
    if (sourceSide) Line(Sym(0) + Sym(2), ext, path, Sym(2) + code, QString(), found);
    else Line(Sym(0) + Sym(2), ext, QString(), Sym(2) + code, path, found);
}

bool SyncLevel::PrefixCasesSource() {
    if (Ambiguous(S[is].key)) return false;  // case twins: the walk reports them
    QString plain;
    if (CutPrefix(NomS, w.GTextTrash, plain)) return PrefixedSource(plain);
    return TwinOfSource();
}

// The current source entry is P+Y (`plain` is Y).
bool SyncLevel::PrefixedSource(const QString& plain) {
    const EngineEntry& e = S[is];
    const QString keyY = plain.isEmpty() ? QString() : NameRules::NameKeyCaseless(plain);
    if (Ambiguous(keyY)) {  // which Y is meant is unclear: nothing is deleted
        Conflict(true, is);
        return true;
    }
    const int jPY = Waiting(false, e.key, -1);
    const int jYs = Waiting(true, keyY, is);
    const int jYc = Waiting(false, keyY, -1);

    if (jYs >= 0) {  // the source holds both names
        ConflictLine(jPY >= 0 ? ExtRule(e.ext, C[jPY].ext) : e.ext, FitemS, TargetItem(jPY, NomS));
        const EngineEntry& y = S[jYs];
        ConflictLine(jYc >= 0 ? ExtRule(y.ext, C[jYc].ext) : y.ext, Src.Child(y.name, false), TargetItem(jYc, plain));
        S[jYs].done = true;
        if (jPY >= 0) C[jPY].done = true;
        if (jYc >= 0) C[jYc].done = true;
        return true;
    }
    if (jPY >= 0 && jYc >= 0) {  // the target holds both names
        ConflictLine(ExtRule(e.ext, C[jPY].ext), FitemS, Cib.Child(C[jPY].name, false));
        ConflictLine(C[jYc].ext, FolderItem(), Cib.Child(C[jYc].name, false));
        C[jPY].done = true;
        C[jYc].done = true;
        return true;
    }

    const FolderItem offPY = jPY >= 0 ? FolderItem() : OnDisk(Cib, NomS);
    const bool plainGoes = jPY < 0 && offPY.IsNil() && jYc >= 0;
    if (plainGoes) {
        const FolderItem y = Cib.Child(C[jYc].name, false);
        if (!PlainMayGo(C[jYc], y, e, FitemS, false)) {
            ConflictLine(e.ext, FitemS, FolderItem());
            ConflictLine(C[jYc].ext, FolderItem(), y);
            C[jYc].done = true;
            return true;
        }
    }

    DeletionLine(true, FitemS, e.ext, e.state);
    if (jPY >= 0) {
        DeletionLine(false, Cib.Child(C[jPY].name, false), C[jPY].ext, C[jPY].state);
        C[jPY].done = true;
    } else if (!offPY.IsNil()) {
        AnomalyLine(false, offPY, kPrefixedOffTarget);
    } else if (plainGoes) {
        DeletionLine(false, Cib.Child(C[jYc].name, false), C[jYc].ext, C[jYc].state);
        C[jYc].done = true;
    } else if (const FolderItem offY = OnDisk(Cib, plain); !offY.IsNil()) {
        AnomalyLine(false, offY, kPlainOffTarget);
    }
    return true;
}

// The current source entry is a plain name Y: its prefixed twin P+Y may be listed somewhere.
bool SyncLevel::TwinOfSource() {
    const EngineEntry& e = S[is];
    const QString twin = w.GTextTrash + NomS;
    const QString keyT = NameRules::NameKeyCaseless(twin);
    if (Ambiguous(keyT)) {
        Conflict(true, is);
        return true;
    }
    const int idxC = Waiting(false, e.key, -1);
    const int jTs = Waiting(true, keyT, is);
    const int jTc = Waiting(false, keyT, -1);

    if (jTs >= 0) {  // the source holds both names
        ConflictLine(idxC >= 0 ? ExtRule(e.ext, C[idxC].ext) : e.ext, FitemS, TargetItem(idxC, NomS));
        const EngineEntry& t = S[jTs];
        ConflictLine(jTc >= 0 ? ExtRule(t.ext, C[jTc].ext) : t.ext, Src.Child(t.name, false), TargetItem(jTc, twin));
        S[jTs].done = true;
        if (idxC >= 0) C[idxC].done = true;
        if (jTc >= 0) C[jTc].done = true;
        return true;
    }
    if (jTc >= 0 && idxC >= 0) {  // the target holds both names
        ConflictLine(C[jTc].ext, FolderItem(), Cib.Child(C[jTc].name, false));
        ConflictLine(ExtRule(e.ext, C[idxC].ext), FitemS, Cib.Child(C[idxC].name, false));
        C[jTc].done = true;
        C[idxC].done = true;
        return true;
    }
    if (jTc >= 0) {  // the user marked the target copy
        const FolderItem t = Cib.Child(C[jTc].name, false);
        if (!PlainMayGo(e, FitemS, C[jTc], t, true)) {
            ConflictLine(C[jTc].ext, FolderItem(), t);
            ConflictLine(e.ext, FitemS, FolderItem());
        } else {
            DeletionLine(true, FitemS, e.ext, e.state);
            DeletionLine(false, t, C[jTc].ext, C[jTc].state);
        }
        C[jTc].done = true;
        return true;
    }
    if (const FolderItem off = OnDisk(Cib, twin); !off.IsNil()) AnomalyLine(false, off, kTwinOffTarget);
    return false;  // Y goes on to the ordinary cases
}

bool SyncLevel::PrefixCasesTarget() {
    const EngineEntry& e = C[ic];
    if (Ambiguous(e.key)) return false;  // case twins: the walk reports them
    QString plain;
    if (CutPrefix(NomC, w.GTextTrash, plain)) {
        const QString keyY = plain.isEmpty() ? QString() : NameRules::NameKeyCaseless(plain);
        if (Ambiguous(keyY)) {
            Conflict(false, ic);
            return true;
        }
        const int jY = Waiting(false, keyY, ic);
        if (jY >= 0) {  // the target holds both names
            ConflictLine(e.ext, FolderItem(), FitemC);
            ConflictLine(C[jY].ext, FolderItem(), Cib.Child(C[jY].name, false));
            C[jY].done = true;
            return true;
        }
        DeletionLine(false, FitemC, e.ext, e.state);
        if (const FolderItem off = OnDisk(Src, NomC); !off.IsNil()) AnomalyLine(true, off, kPrefixedOffSource);
        else if (const FolderItem offY = OnDisk(Src, plain); !offY.IsNil()) AnomalyLine(true, offY, kPlainOffSource);
        return true;
    }
    const QString keyT = NameRules::NameKeyCaseless(w.GTextTrash + NomC);
    if (Ambiguous(keyT)) {
        Conflict(false, ic);
        return true;
    }
    const int jT = Waiting(false, keyT, ic);
    if (jT < 0) return false;  // an ordinary target item
    ConflictLine(e.ext, FolderItem(), FitemC);
    ConflictLine(C[jT].ext, FolderItem(), Cib.Child(C[jT].name, false));
    C[jT].done = true;
    return true;
}
