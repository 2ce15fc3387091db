#include "engine/SyncLevel.h"

#include "core/Exceptions.h"
#include "core/RunLife.h"
#include "fileops/RunDisks.h"
#include "helpers/Fncts.h"
#include "system/NameRules.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNeRien = QStringLiteral("NeRienFaire");

// A date later than tomorrow: a clock set wrong, or a FAT year field that wrapped.
bool Unreal(std::int64_t date) { return date > std::int64_t(::time(nullptr)) + 86400; }

// Out of line, so the frame of the level, which the walk's recursion repeats, stays small.
[[gnu::noinline]] std::int64_t ReadState(const FolderItem& f, ItemState& state) {
    state = ItemState::Of(f.NativeBytes());
    return state.present ? state.mtimeSec : SyncLevel::kDateFail;
}

// The text a link holds; null when it cannot be read.
QByteArray LinkText(const FolderItem& link) {
    QByteArray text(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.NativeBytes().constData(), text.data(), size_t(text.size()));
        if (n < 0) return QByteArray();
        if (n < text.size()) return text.left(n);
        text.resize(text.size() * 2);
    }
}

// The identity of a listed item, as a copy from it checks it (none when the listing had none).
ItemState ListedAs(std::uint64_t device, std::uint64_t inode) {
    ItemState s;
    s.present = device != 0 || inode != 0;
    s.device = device;
    s.inode = inode;
    return s;
}

}  // namespace

bool SyncLevel::DeleteListed(const FolderItem& item, const ItemState& listed, FolderItem trash) {
    // Changed since it was listed (an edit made meanwhile): the user's newer item stays.
    const bool failed = !RunDisks::Holds(item) || !ItemState::Of(item.NativeBytes()).SameItem(listed) ||
                        app().DeleteFileOrFolder(item, trash, app().SfCopiDel);
    return failed && !RunDisks::Holds(item, true) ? SideLeft() : failed;
}

bool SyncLevel::SideLeft() {
    app().NoteDisqueParti();
    app().NoteEchecCopie(-1, true);
    return true;
}

void SyncLevel::Conflict(bool sourceSide, int index) {
    ++w.NbErrRemplAnc;
    Action = kNeRien;
    if (sourceSide) {
        Line(Sym(0) + Sym(2), S[index].ext, TextOfS(FitemS), Sym(2), QString(),
             Finding(FitemS, FolderItem()));
    } else {
        Line(Sym(0) + Sym(2), C[index].ext, QString(), Sym(2), TextOfC(FitemC),
             Finding(FolderItem(), FitemC));
    }
}

void SyncLevel::SourceOnly() {
    const EngineEntry& e = S[is];
    const std::shared_ptr<CopyPool::Job> ahead = CopyAheadOfCurrent();
    FitemC.Set(Cib, NomS);
    if (FitemC.Item().Exists()) {
        if (ahead) Copies->Cancel(ahead);
        ++w.NbErrRemplAnc;
        Action = kNeRien;
        Line(Sym(0) + Sym(2), ExtRule(e.ext, Fncts::Extension_f(FitemC, true)), TextOfS(FitemS),
             Sym(2) + QStringLiteral("4\u25FC\u25FB\uFE0E\uFE0E"), TextOfC(FitemC),
             Finding(FitemS, FitemC));
        return;
    }
    JournalItems it{FitemS, Cib, w.DossCibTrash, w.ThUseCopy, w.ThDittoNoRsrc, w.MemDecHor, e.isDoss};
    QString status;
    if (w.ThSimul) {
        Action = QStringLiteral("Copie_Src->Cib");
        status = Sym(0);
    } else {
        Action = kNeRien;
        ReadyCopy ready;
        if (ahead) ready = Copies->Take(ahead);
        if (w.PrepCopyFitem(FitemS, Cib, QString(), w.DossCibTrash, w.ThUseCopy, w.ThDittoNoRsrc, w.MemDecHor,
                            e.isDoss, ItemState(), ahead ? &ready : nullptr, e.state)) {
            // Left as it was for the next run, like what the stop leaves after it: no line.
            if (app().Cp().CopieArretee) {
                Action.clear();
                return;
            }
            status = Sym(2);
            ++w.NbErrRemplAnc;
        } else {
            status = Sym(1);
        }
    }
    Line(status + Sym(6), e.ext, TextOfS(FitemS), Sym(11), TextC, it);
}

void SyncLevel::CaseRename() {
    const QString oldPath = TextOfC(FitemC);
    bool done = false;
    try {
        if (RunDisks::Holds(FitemC)) {
            RunLife::HaltIfGivenUp();
            FitemC.Item().SetName(NomS);  // never replaces an existing item
            done = true;
        }
    } catch (const RuntimeException&) {
        done = false;
    }
    if (!done && !RunDisks::Holds(FitemC, true)) SideLeft();
    // The rename is synchronous here: one check, no pause.
    Action = kNeRien;
    if (done) done = NameRules::NameKey(FitemC.Item().Name()) == NameRules::NameKey(NomS) && FitemC.Item().Exists();
    if (done) {
        C[ic].name = NomS;
        NomC = NomS;
    }
    if (done && C[ic].isDoss) {
        // Where folders are renamed item by item the folder under the new name is another one:
        // it is the one walked, and what was read ahead of the former one is dropped.
        C[ic].state = ItemState::Of(FitemC.Item().NativeBytes());
        for (Ahead& a : ahead) {
            if (a.index != is || !a.jobC) continue;
            if (Pool) Pool->Cancel(a.jobC);
            a.jobC = nullptr;
        }
    }
    Line((done ? Sym(1) : Sym(2)) + Sym(9), ExtRule(S[is].ext, C[ic].ext), TextOfS(FitemS),
         Sym(11), oldPath, Finding(FitemS, FitemC));
}

bool SyncLevel::BothSides() {
    const EngineEntry& es = S[is];
    const EngineEntry& ec = C[ic];
    NomC = ec.name;
    FitemC.Set(Cib, NomC);
    // Equal names have equal keys: most pairs need no normalising.
    const auto differ = [this] { return NomS != NomC && NameRules::NameKey(NomS) != NameRules::NameKey(NomC); };
    // Texts and items of a journal line are made only for a line: most pairs write none.
    const auto ext = [&] { return ExtRule(es.ext, ec.ext); };

    if (es.isDoss && ec.isDoss) {
        if (w.ThRenomCass && differ()) CaseRename();
        Action = Enter();
        if (Action.isEmpty()) return true;
        if (Action == QLatin1String("O")) {
            Fncts::ArretUrg = true;
            return false;
        }
        ++w.NbErrRemplAnc;
        Action = kNeRien;
        Line(Sym(0) + Sym(3), ext(), TextOfS(FitemS), Sym(10), TextOfC(FitemC),
             Finding(FitemS, FitemC));
        return true;
    }

    // A copy of the source made ahead replaces the target below, when the pair reads so at its
    // turn; otherwise it is dropped with what it wrote.
    struct AheadCopy {
        std::shared_ptr<CopyPool::Job> job;
        ~AheadCopy() {
            if (job) Copies->Cancel(job);
        }
    } ahead{CopyAheadOfCurrent()};
    const std::int16_t mode = w.ThRdGrpSyncMode;
    // Only a real link is an alias here: a file merely named like one is compared as a file.
    const bool aliasS = es.isLink;
    const bool aliasC = ec.isLink;
    bool flag = w.ThGererDate && (mode == 0 ? !aliasS && !aliasC : !(aliasS && aliasC));
    // Two links differ by the text they hold; the one-way modes then make the target's the
    // source's, two-way mode keeps the newer one by the links' own dates.
    const bool linksDiffer = w.ThGererDate && aliasS && aliasC && LinkTextsDiffer();
    if (linksDiffer) flag = true;
    if (!flag) {
        if (aliasS != aliasC) {
            ++w.NbErrRemplAnc;
            Action = kNeRien;
            Line(Sym(0) + Sym(2), es.ext + u' ' + ec.ext, TextOfS(FitemS),
                 Sym(2) + QStringLiteral("6") + (aliasS ? QStringLiteral("\u00BB\u25FC") : QStringLiteral("\u25FC\u00BB")),
                 TextOfC(FitemC), Finding(FitemS, FitemC));
            return true;
        }
        if (w.ThRenomCass && differ()) CaseRename();
        return true;
    }

    // The items as listed, before they are read again by path below: a copy reads only those.
    const std::uint64_t listed[4] = {es.state.device, es.state.inode, ec.state.device, ec.state.inode};
    bool srcNewer = false, cibNewer = false, unheld = false;
    std::int64_t dS = 0, dC = 0;
    if (aliasS != aliasC) {
        srcNewer = aliasC;
        cibNewer = aliasS;
    } else if (linksDiffer && mode != 0) {
        srcNewer = true;
    } else {
        // Dates a file system keeps in coarser steps than a second differ by less than a step.
        const std::int64_t M = std::max<std::int64_t>(w.MemMargeTps, w.PasDates - 1), D = w.MemDecHor;
        // Each date as the other side holds it: a date one side cannot hold (before 1980 on FAT) is
        // no change once copied.
        const auto compare = [&] {
            const ItemState &stS = S[is].state, &stC = C[ic].state;
            // A date wrapped by 128 years is the other side's own only on a copy of it: a version of
            // another size is none, and its date is held as the file system clamps it.
            const auto held = [alike = stS.size == stC.size](const DateKeeping& k, std::int64_t date,
                                                            std::int64_t shown) {
                return alike ? k.Held(date, shown) : k.Writable(date);
            };
            const std::int64_t s = held(w.DatesCib, dS + D, dC);
            const std::int64_t c = held(w.DatesSrc, dC - D, dS) + D;
            srcNewer = c + M < s;
            cibNewer = s + M < c;
            // Nor can such a date tell a later change: one-way, a size that differs does where the
            // source's date is the one not held, and the source decides whatever year it bears.
            // Where only the target's is, or two-way, nothing tells which side changed: the pair
            // stays as it is, said.
            unheld = !srcNewer && !cibNewer && (s != dS + D || c != dC) && stS.kind == S_IFREG &&
                     stC.kind == S_IFREG && stS.size != stC.size;
            if (mode != 0 && unheld && s != dS + D) {
                srcNewer = true;
                unheld = false;
            }
        };
        dS = S[is].state.mtimeSec;
        dC = C[ic].state.mtimeSec;
        compare();
        if (srcNewer || cibNewer) {
            // A pair the listing finds different is read again: earlier entries of the level may
            // have taken long enough for either item to change or go. The state read is the one
            // compared, so the one a replacement checks.
            const auto readDate = [&flag](const FolderItem& f, ItemState& state) {
                const std::int64_t date = ReadState(f, state);
                if (!state.present) flag = false;
                return date;
            };
            dS = readDate(FitemS, S[is].state);
            dC = readDate(FitemC, C[ic].state);
            compare();
            // Two-way, a date in the future is never carried onto the other side, where it would
            // look newer than any later change: the pair is reported instead. One-way, the source
            // decides whatever year it bears.
            if (mode == 0 && ((srcNewer && Unreal(dS)) || (cibNewer && Unreal(dC)))) flag = false;
        }
    }

    const auto toCib = [this] {
        return JournalItems{FitemS, FitemC, w.DossCibTrash, w.ThUseCopy, w.ThDittoNoRsrc, w.MemDecHor, false};
    };
    // Out of line, as ReadState: the copy's state stays out of the frame every level repeats.
    const auto copyToCib = [&](const std::shared_ptr<CopyPool::Job>& madeAhead = nullptr) __attribute__((noinline)) {
        ReadyCopy ready;
        if (madeAhead) ready = Copies->Take(madeAhead);
        return w.PrepCopyFitem(FitemS, Cib, NomC, w.DossCibTrash, w.ThUseCopy, w.ThDittoNoRsrc, w.MemDecHor, false,
                               ec.state, madeAhead ? &ready : nullptr, ListedAs(listed[0], listed[1]));
    };
    const auto copyToSrc = [&]() __attribute__((noinline)) {
        return w.PrepCopyFitem(FitemC, Src, NomS, w.DossSrcTrash, w.ThUseCopy, w.ThDittoNoRsrc, -w.MemDecHor, false,
                               es.state, nullptr, ListedAs(listed[2], listed[3]));
    };
    if (flag && srcNewer) {
        QString status;
        if (w.ThSimul) {
            Action = QStringLiteral("Rempl_Src->Cib");
            status = Sym(0);
        } else {
            Action = kNeRien;
            const bool failed = copyToCib(std::exchange(ahead.job, nullptr));
            if (failed && app().Cp().CopieArretee) {
                Action.clear();
                return false;
            }
            status = failed ? (++w.NbErrRemplAnc, Sym(2)) : Sym(1);
        }
        Line(status + Sym(8), ext(), TextOfS(FitemS), Sym(11), TextOfC(FitemC), toCib());
        NomC = NomS;
    } else if (flag && cibNewer && mode == 0) {
        const JournalItems toSrc{FitemS, FitemC, w.DossSrcTrash, w.ThUseCopy, w.ThDittoNoRsrc, -w.MemDecHor, false};
        QString status;
        if (w.ThSimul) {
            Action = QStringLiteral("Rempl_Cib->Src");
            status = Sym(0);
        } else {
            Action = kNeRien;
            const bool failed = copyToSrc();
            if (failed && app().Cp().CopieArretee) {
                Action.clear();
                return false;
            }
            status = failed ? (++w.NbErrRemplAnc, Sym(2)) : Sym(1);
        }
        Line(status + Sym(8), ext(), TextOfS(FitemS), Sym(12), TextOfC(FitemC), toSrc);
        NomC = NomS;
    } else if (flag && cibNewer) {
        ++w.NbErrRemplAnc;
        QString status;
        if (w.ThRemplRecent && w.ThSimul) {
            Action = QStringLiteral("Rempl_Src->Cib");
            status = Sym(0);
            NomC = NomS;
        } else if (w.ThRemplRecent) {
            Action = kNeRien;
            status = copyToCib() ? Sym(2) : Sym(1);
            NomC = NomS;
        } else {
            Action = kNeRien;
            status = Sym(0);
        }
        Line(status + Sym(5), ext(), TextOfS(FitemS), Sym(11), TextOfC(FitemC), toCib());
    } else if (flag && unheld) {
        ++w.NbErrRemplAnc;
        Action = kNeRien;
        // The side whose date the other cannot hold, as the journal shows it.
        const bool target = w.DatesCib.Held(dS + w.MemDecHor, dC) == dS + w.MemDecHor;
        app().NoteDateFutur(FutureDate{target, target ? dC : dS, true});
        Line(Sym(0) + Sym(2), ext(), TextOfS(FitemS), Sym(2) + QStringLiteral("5\u29D7\u29D7"), TextOfC(FitemC),
             Finding(FitemS, FitemC));
    } else if (!flag) {
        ++w.NbErrRemplAnc;
        Action = kNeRien;
        const auto mark = [](std::int64_t d) {
            return d == kDateFail || Unreal(d) ? QStringLiteral("\u29D6\uFE0E\uFE0E") : QStringLiteral("\u29D7");
        };
        // Both dates read: the one marked lies in the future, and the line's words say so.
        if (dS != kDateFail && dC != kDateFail) app().NoteDateFutur(FutureDate{cibNewer, cibNewer ? dC : dS});
        Line(Sym(0) + Sym(2), ext(), TextOfS(FitemS), Sym(2) + u'5' + mark(dS) + mark(dC),
             TextOfC(FitemC), Finding(FitemS, FitemC));
    }
    if (flag && w.ThRenomCass && differ()) CaseRename();
    return true;
}

bool SyncLevel::LinkTextsDiffer() const {
    const QByteArray textS = LinkText(FitemS), textC = LinkText(FitemC);
    return !textS.isNull() && !textC.isNull() && textS != textC;
}

void SyncLevel::TargetOnly() {
    const EngineEntry& e = C[ic];
    switch (w.ThRdGrpSyncMode) {
    case 0: {
        FitemS.Set(Src, NomC);
        if (FitemS.Item().Exists()) {
            ++w.NbErrRemplAnc;
            Action = kNeRien;
            Line(Sym(0) + Sym(2), ExtRule(Fncts::Extension_f(FitemS, true), e.ext), TextOfS(FitemS),
                 Sym(2) + QStringLiteral("9\u25FB\u25FC\uFE0E\uFE0E"), TextOfC(FitemC),
                 Finding(FitemS, FitemC));
            return;
        }
        const JournalItems it{Src, FitemC, w.DossSrcTrash, w.ThUseCopy, w.ThDittoNoRsrc, -w.MemDecHor, e.isDoss};
        QString status;
        if (w.ThSimul) {
            Action = QStringLiteral("Copie_Cib->Src");
            status = Sym(0);
        } else {
            Action = kNeRien;
            const bool failed = w.PrepCopyFitem(FitemC, Src, QString(), w.DossSrcTrash, w.ThUseCopy,
                                                w.ThDittoNoRsrc, -w.MemDecHor, e.isDoss, ItemState(), nullptr, e.state);
            if (failed && app().Cp().CopieArretee) {
                Action.clear();
                return;
            }
            status = failed ? (++w.NbErrRemplAnc, Sym(2)) : Sym(1);
        }
        Line(status + Sym(6), e.ext, TextS, Sym(12), TextOfC(FitemC), it);
        return;
    }
    case 2: {
        const QString path = TextOfC(FitemC);
        const JournalItems it{FolderItem(), FitemC, w.DossCibTrash, w.ThUseCopy, false, 0, false};
        QString status;
        if (w.ThSimul) {
            Action = QStringLiteral("Effacer_Cib");
            status = Sym(0);
        } else {
            Action = kNeRien;
            const bool failed = DeleteListed(FitemC, e.state, w.DossCibTrash);
            if (failed && app().Cp().SupprArretee) {
                Action.clear();
                return;
            }
            status = failed ? (++w.NbErrRemplAnc, Sym(2)) : Sym(1);
        }
        Line(status + Sym(7), e.ext, QString(), Sym(13), path, it);
        return;
    }
    default:
        return;  // the source only completes the target
    }
}
