#include "engine/SyncLevel.h"

#include "framework/Exceptions.h"
#include "framework/MainThread.h"
#include "helpers/Fncts.h"
#include "framework/System.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <QVariantList>

#include <algorithm>
#include <memory>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

// An empty source facing a full target in mode "source replaces target" most often means a
// disk that is not mounted: nothing is deleted.
const QString kEmptySourceRefused = QStringLiteral(
    "The source folder is empty while the target folder is not.\n"
    "The source disk may not be mounted: nothing was deleted in the target folder.\n");

}  // namespace

QString WinMain::SynchroRcs(const FolderItem& src, const FolderItem& cib, const ItemState* srcState,
                            const ItemState* cibState) {
    if (SyncDepth == 0) {
        SyncTooDeepSrc = FolderItem();
        SyncTooDeepCib = FolderItem();
    }
    if (SyncDepth >= SyncMaxDepth) {
        SyncTooDeepSrc = src;
        SyncTooDeepCib = cib;
        return QStringLiteral("O");
    }
    ++SyncDepth;
    QString result;
    try {
        // On the heap: a level's state would otherwise weigh on the worker's stack at every depth.
        const auto level = std::make_unique<SyncLevel>(*this, src, cib, srcState, cibState);
        result = level->Run();
    } catch (const StackOverflowException&) {
        result = QStringLiteral("O");
        if (SyncTooDeepSrc.IsNil()) {
            SyncTooDeepSrc = src;
            SyncTooDeepCib = cib;
        }
    } catch (...) {
        result = QStringLiteral("?");
    }
    --SyncDepth;
    return result;
}

void SyncLevel::PostMessage(const QString& text) {
    // The worker waits until the main thread has shown it; a walk made directly on the main
    // thread (tests) shows nothing.
    if (!IsMainThread()) w.PostThr(0, 0, text);
}

QString SyncLevel::Run() {
    if (Src.IsNil() || Cib.IsNil()) throw NilObjectException(QStringLiteral("SynchroRcs"));
    if (OnLevelStart) OnLevelStart(Src);
    const bool topLevel = w.SyncDepth == 1;
    bool bStop = Fncts::ArretUrg;
    const int prefixLength = int(w.GTextTrash.size());

    ListingRules rules;
    rules.ignorNom = &w.MemIgnorEltNom;
    rules.ignorExt = &w.MemIgnorEltExt;
    rules.pasIgnor = &w.MemPasIgnor;
    rules.trashA = w.NomIgnrTrash.section(u':', 0, 0);
    rules.trashB = w.NomIgnrTrash.section(u':', 1, 1);
    rules.mngInv = w.ThMngInv;
    rules.extAliasLnk = app().ExtAliasLnk;
    rules.markFolder = Sym(15);
    rules.markAlias = Sym(16);
    rules.walkFolder = [this](const FolderItem& f, const QString& ext) {
        return w.TraitComDoss(f, ext, true);
    };
    // The pair's own folders and trash folders met again deeper in the tree (a bind mount, a
    // trash inside the other folder) are neither walked nor copied.
    rules.excluded = [this](const FolderItem& f) { return w.EstExcluDuParcours(f); };
    // Progress of the listing: the folder being listed and the running count, paced by TicksEvent.
    QString listingText = ListingText(Src);
    rules.progress = [this, &listingText](int i) {
        if (app().TicksEvent < System::Ticks()) {
            w.SynchroAa(listingText + QString::number(i), true);
            app().TicksEvent = System::Ticks() + 6;
        }
    };
    int rawS = 0, rawC = 0;
    if (!ListSides(rules, listingText, &rawS, &rawC)) bStop = true;

    if (!bStop && topLevel && w.ThRdGrpSyncMode == 2 && rawS == 0 && rawC > 0) {
        PostMessage(kEmptySourceRefused + Fncts::AbsPath_f(Src, true));
        bStop = true;
    }
    if (bStop) {
        AbortedLine();
        S.clear();
        C.clear();
    }

    PathS.clear();
    if (!w.NomIgnrTrash.isEmpty()) {
        w.NomIgnrTrash.clear();
        w.IgnorNomsPremNiv();
    }

    // Two names of one side equal up to case or normal form make their key ambiguous.
    keyS.reserve(qsizetype(S.size()));
    keyC.reserve(qsizetype(C.size()));
    for (int i = 0; i < int(S.size()); ++i) {
        auto it = keyS.find(S[i].key);
        if (it == keyS.end()) keyS.insert(S[i].key, i);
        else it.value() = -1;
    }
    for (int i = 0; i < int(C.size()); ++i) {
        auto it = keyC.find(C[i].key);
        if (it == keyC.end()) keyC.insert(C[i].key, i);
        else it.value() = -1;
    }

    PairNames();

    // Loop 1: source entries.
    for (is = 0; is < int(S.size()); ++is) {
        Progress();
        if (Fncts::ArretUrg) return Action;
        if (S[is].done) continue;
        NomS = S[is].name;
        FitemS = Src.Child(NomS, false);
        PathS = QString();
        progressItem = &FitemS;
        if (prefixLength > 0 && PrefixCasesSource()) continue;
        const int j = pairS[size_t(is)];
        if (j < 0 && twinKeys.contains(S[is].key)) {
            Conflict(true, is);
            continue;
        }
        if (j < 0 || C[j].done) {
            SourceOnly();
        } else {
            ic = j;
            if (!BothSides()) return Action;
            C[j].done = true;
        }
    }
    // Loop 2: target entries left over; its progress shows the target's entries.
    PathS.clear();
    progressItem = nullptr;
    for (ic = 0; ic < int(C.size()); ++ic) {
        Progress();
        if (Fncts::ArretUrg) return Action;
        if (C[ic].done) continue;
        NomC = C[ic].name;
        FitemC = Cib.Child(NomC, false);
        progressItem = &FitemC;
        if (prefixLength > 0 && PrefixCasesTarget()) continue;
        if (twinKeys.contains(C[ic].key)) Conflict(false, ic);
        else TargetOnly();
    }

    if (Fncts::ArretUrg) return Action;
    S.clear();
    C.clear();
    // The level's last progress report, not paced; it may wait, so the stop is read again.
    w.SynchroAa(PathS, false);
    PathS.clear();
    progressItem = nullptr;
    app().TicksEvent = System::Ticks() + 6;
    if (!Fncts::ArretUrg && !bStop && w.ThSyncIcones) {
        QString bar;
        switch (w.ThBarOutils) {
        case 0: bar = QStringLiteral("LeaveIt"); break;
        case 1: bar = QStringLiteral("False"); break;
        case 2: bar = QStringLiteral("True"); break;
        default:
            PostMessage(kErrHead + QStringLiteral("PopupBarOutils.SelectedRowIndex = ") +
                        QString::number(w.ThBarOutils));
            Fncts::ArretUrg = true;
            return Action;
        }
        SyncIcons(QVariantList{Src.NativePath(), Cib.NativePath(), bar});
    }
    return Action;
}

// Apart from Run, so what it keeps costs no stack in the levels below.
bool SyncLevel::ListSides(ListingRules& rules, QString& listingText, int* rawS, int* rawC) {
    std::vector<QString> reservedS, reservedC;
    rules.reserved = &reservedS;
    rules.expected = SrcState;
    bool complete = ListLevel(Src, rules, S, &w.NbTotFich, rawS);
    listingText = ListingText(Cib);
    rules.reserved = &reservedC;
    rules.expected = CibState;
    complete = ListLevel(Cib, rules, C, nullptr, rawC) && complete;
    rules.reserved = nullptr;
    rules.expected = nullptr;
    // A user's item named like our temporary copies is neither copied nor deleted: it is reported.
    for (const QString& name : reservedS) AnomalyLine(true, Src.Child(name, false), QString());
    for (const QString& name : reservedC) AnomalyLine(false, Cib.Child(name, false), QString());
    return complete;
}

// Out of line, so that the level's own frame, repeated at every depth, stays small.
[[gnu::noinline]] QString SyncLevel::ListingText(const FolderItem& folder) {
    return Fncts::AbsPath_f(folder, true) + u':' + Localisation::Txt_Attente() + u' ';
}

[[gnu::noinline]] void SyncLevel::ProgressPath() {
    if (PathS.isEmpty() && progressItem && !progressItem->IsNil()) PathS = Fncts::AbsPath_f(*progressItem, true);
}

// Each pass reports the entry it last worked on; the path text is made only when it is shown.
void SyncLevel::Progress() {
    if (app().TicksEvent < System::Ticks()) {
        ProgressPath();
        w.SynchroAa(PathS, false);
        PathS.clear();
        app().TicksEvent = System::Ticks() + 6;
    }
}

void SyncLevel::PairNames() {
    // Exact names pair first, so case twins present on both sides each find their own partner.
    pairS.assign(S.size(), -1);
    twinKeys.clear();
    // Without a key held twice on a side, the exact partner is the one of the same key.
    const auto twice = [](const QHash<QString, int>& keys) {
        return std::any_of(keys.cbegin(), keys.cend(), [](int i) { return i < 0; });
    };
    if (!twice(keyS) && !twice(keyC)) {
        for (int i = 0; i < int(S.size()); ++i) pairS[size_t(i)] = keyC.value(S[i].key, -1);
        return;
    }
    std::vector<bool> pairedC(C.size(), false);
    QHash<QString, int> exactC;
    exactC.reserve(qsizetype(C.size()));
    for (int i = 0; i < int(C.size()); ++i) exactC.insert(C[i].name, i);
    for (int i = 0; i < int(S.size()); ++i) {
        const int j = exactC.value(S[i].name, -1);
        if (j < 0) continue;
        pairS[size_t(i)] = j;
        pairedC[size_t(j)] = true;
    }
    // Names left over pair by their caseless key, only where no other leftover shares it.
    QHash<QString, int> leftS, leftC;
    const auto note = [this](QHash<QString, int>& left, const QString& key, int i) {
        auto it = left.find(key);
        if (it == left.end()) {
            left.insert(key, i);
        } else {
            it.value() = -1;
            twinKeys.insert(key);
        }
    };
    for (int i = 0; i < int(S.size()); ++i)
        if (pairS[size_t(i)] < 0) note(leftS, S[i].key, i);
    for (int i = 0; i < int(C.size()); ++i)
        if (!pairedC[size_t(i)]) note(leftC, C[i].key, i);
    for (auto it = leftS.cbegin(); it != leftS.cend(); ++it) {
        if (it.value() < 0) continue;
        const int j = leftC.value(it.key(), -1);
        if (j >= 0) pairS[size_t(it.value())] = j;
    }
}

bool SyncLevel::Ambiguous(const QString& key) const {
    return keyS.value(key, 0) < 0 || keyC.value(key, 0) < 0;
}

QString SyncLevel::ExtRule(const QString& s, const QString& c) {
    return s.compare(c, Qt::CaseInsensitive) == 0 ? s : s + u' ' + c;
}

JournalItems SyncLevel::Finding(const FolderItem& s, const FolderItem& c) const {
    JournalItems it;
    it.EltSrc = s;
    it.EltCib = c;
    return it;
}

void SyncLevel::Line(const QString& cell, const QString& ext, const QString& src, const QString& arrow,
                     const QString& cib, const JournalItems& items) {
    if (!src.isEmpty()) PathS = src;
    w.EcrireJournal(Action, cell, ext, src, arrow, cib, items);
    Action.clear();
}

void SyncLevel::AbortedLine() {
    ++w.NbErrRemplAnc;
    Action = QStringLiteral("NeRienFaire");
    Line(Sym(0) + Sym(2), Sym(15), Fncts::AbsPath_f(Src, true), Sym(10), Fncts::AbsPath_f(Cib, true),
         Finding(Src, Cib));
}
