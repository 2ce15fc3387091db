#include "config/WinMain.h"

#include "app/App.h"
#include "config/WinRegl.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopTextField.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "helpers/Fncts.h"
#include "system/DiskQuery.h"
#include "system/PathIdentity.h"
#include "system/Trash.h"
#include "system/Volumes.h"
#include "texts/Localisation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

bool Ticked(const DesktopCheckBox* box) { return box && box->Value(); }

// Whether either folder is the other or lies inside it, on canonical real paths and device
// ids: a link, a bind mount or a disk mounted inside the other folder cannot hide it.
enum class Nesting { Apart, Same, Nested };
Nesting NestingOf(const FolderItem& a, const FolderItem& b) {
    const QString pa = a.NativePath();
    const QString pb = b.NativePath();
    if (PathIdentity::SameItem(pa, pb)) return Nesting::Same;
    if (PathIdentity::IsInside(pa, pb) || PathIdentity::IsInside(pb, pa)) return Nesting::Nested;
    return Nesting::Apart;
}

// The path text of a valid side and its offset; false when the side has none.
bool PathText(const FolderItem& folder, QString& path) {
    try {
        path = Fncts::AbsPath_f(folder, true);
    } catch (const RuntimeException&) {
        return false;
    }
    // The offsets are 16-bit: a longer text cannot serve as a journal root.
    return !path.isEmpty() && path.size() <= 32767;
}

bool Identity(const FolderItem& item, std::pair<std::uint64_t, std::uint64_t>& id) {
    struct stat st;
    if (item.IsNil() || ::lstat(item.NativeBytes().constData(), &st) != 0) return false;
    id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

// The name the top level drops for a side: the trash folder's own name when it lies directly
// in the synchronised folder, or that of its ".Trash" parent ($topdir/.Trash/$uid) when that
// one does; else "".
QString TrashPart(const FolderItem& trash, const FolderItem& folder) {
    if (trash.IsNil() || folder.IsNil()) return QString();
    const FolderItem parent = trash.Parent();
    if (parent.IsNil()) return QString();
    FolderItem candidate = trash;
    const QString parentName = parent.Name();
    if (parentName == QLatin1String(".Trash") || parentName == QLatin1String(".Trashes")) candidate = parent;
    const FolderItem holder = candidate.Parent();
    if (holder.IsNil() || !PathIdentity::SameItem(holder.NativePath(), folder.NativePath())) return QString();
    return candidate.Name();
}

QString Decimal(qint64 v) { return QString::number(v); }

}  // namespace

// ---- validation ----

FolderItem WinMain::VerifFolders(const FolderItem& chosen, const FolderItem& other, bool alert, bool* awaited) {
    if (other.IsNil() || chosen.IsNil()) return chosen;
    // Asked of both disks off the main thread; one that does not answer leaves the choice to wait for it.
    Nesting n = Nesting::Apart;
    const QStringList paths{chosen.NativePath(), other.NativePath()};
    if (DiskQuery::EachAnswers(paths) != DiskQuery::Reply::Answered ||
        DiskQuery::Ask<Nesting>(
            paths,
            [chosen, other] {
                try {
                    return Fncts::PasNil_Existe_Alias(other, true) ? NestingOf(chosen, other) : Nesting::Apart;
                } catch (const RuntimeException&) {
                    return Nesting::Apart;
                }
            },
            n) != DiskQuery::Reply::Answered) {
        if (awaited) *awaited = true;
        return FolderItem();
    }
    if (n == Nesting::Apart) return chosen;
    if (alert) {
        Fncts::BeepNbT(1);
        Fncts::MyDialogBox(n == Nesting::Same ? Localisation::Txt_PasMemeDoss() : Localisation::Txt_PasUnDsAutre(),
                           QString(), Localisation::Btn_Ok(), QString(), QString(), Fncts::IconNote, nullptr, true);
    }
    return FolderItem();
}

namespace {

// A side whose folder is no longer found as the user chose it (its disk left, another disk of its
// name, a link in its place) waits under the path text it had; a waiting side takes the folder
// again once its stored text finds it: on the disk it was chosen or last found on while that very
// mount is there, else on the one disk of the text's name that may be its own. Once that disk has
// left, a run that waits for it opens none (it waited for that disk, not for its name); otherwise the
// side is found again by its text alone, never because another disk's folder lies where it stood, nor
// on a disk of its name that was there beside its own (`beside`) before its own left.
void FollowDisk(FolderItem& side, QString& away, const QString& lastText, const FolderItem& lastSide,
                DiskQuery::Mount& disk, bool runWaits, const std::vector<DiskQuery::Mount>& beside) {
    using State = Fncts::StoredFolder::State;
    const bool left = !disk.IsNil() && !DiskQuery::StillMounted(disk);
    if (left && !runWaits) disk = {};
    if (away.isEmpty() && !side.IsNil() && side == lastSide) {
        // Its disk may also be back at another place meanwhile: the folder is where the text finds it.
        const Fncts::StoredFolder found = Fncts::FindStoredFolder(lastText, left ? FolderItem() : side, disk, beside);
        if (found.state == State::Found) {
            side = found.folder;
        } else {
            away = lastText;
            side = FolderItem();
        }
    }
    if (side.IsNil() && !away.isEmpty()) {
        const Fncts::StoredFolder found = Fncts::FindStoredFolder(away, FolderItem(), disk, beside);
        if (found.state == State::Found) {
            side = found.folder;
            away.clear();
        }
    }
}

// What a side's disk tells of it: where it is, or the text it waits under, and whether it may be
// synchronised (a real folder, outside any trash, with a path text). Asked off the main thread.
struct SideLook {
    FolderItem side;
    QString away;
    bool ok = false;
    QString pathText;
    bool waiting = false;  // its disk has not answered yet; its deadline has not passed
    DiskQuery::Mount disk;  // the disk the side is found on, or waits for
    std::vector<DiskQuery::Mount> beside;  // the other disks of its disk's name mounted while it was found
};

SideLook LookAtSide(const FolderItem& side, const QString& away, const QString& lastText, const FolderItem& lastSide,
                    const QString& histTrash, const DiskQuery::Mount& disk, bool runWaits,
                    const std::vector<DiskQuery::Mount>& beside) {
    SideLook look;
    look.side = side;
    look.away = away;
    look.disk = disk;
    for (const DiskQuery::Mount& m : beside)
        if (DiskQuery::StillMounted(m)) look.beside.push_back(m);
    try {
        FollowDisk(look.side, look.away, lastText, lastSide, look.disk, runWaits, look.beside);
        // A trash and everything inside it is never a side: its items would be moved round in it.
        look.ok = Fncts::PasNil_Existe_Alias(look.side, true) && Fncts::IsDoss_f(look.side) &&
                  !Trash::Holds(look.side.NativePath(), histTrash) && PathText(look.side, look.pathText);
    } catch (const RuntimeException&) {
        look.ok = false;
    }
    if (look.ok) {
        look.disk = DiskQuery::MountHolding(look.side.NativePath());
        look.beside = Fncts::NamesakeMounts_f(look.pathText, look.disk);
        Fncts::RememberOwnDisk_f(look.pathText, look.disk);
    }
    return look;
}

// The side as its disk tells it now. A disk that does not answer in time leaves the side waiting
// for that disk, under its text, as a disk that is not plugged in does; it comes back once that
// disk answers.
SideLook AskSide(const FolderItem& side, const QString& away, const QString& lastText, const FolderItem& lastSide,
                 const DiskQuery::Mount& disk, const std::vector<DiskQuery::Mount>& beside) {
    QStringList paths = Fncts::OwnReachedPaths_f(away, disk) + Fncts::OwnReachedPaths_f(lastText, disk);
    if (!side.IsNil()) paths << side.NativePath();
    SideLook look;
    const QString histTrash = app().NomDossHistTrash;
    const bool runWaits = app().SyncEnCours;
    const DiskQuery::Reply reply = DiskQuery::Ask<SideLook>(
        paths, [=] { return LookAtSide(side, away, lastText, lastSide, histTrash, disk, runWaits, beside); }, look);
    if (reply == DiskQuery::Reply::Answered) return look;
    look = SideLook{};
    look.disk = disk;
    look.beside = beside;
    if (!away.isEmpty()) {
        look.away = away;
    } else if (!side.IsNil()) {
        // A folder not looked at yet is named as the mount table gives it, on the disk its path lies on;
        // one looked at waits for the disk it was found on, whatever is mounted where it stood since.
        const bool seen = side == lastSide;
        look.away = seen ? lastText : Fncts::TablePathText_f(side.NativePath());
        if (!seen || disk.IsNil()) look.disk = DiskQuery::MountHolding(side.NativePath());
    }
    look.waiting = reply == DiskQuery::Reply::Waiting && !look.away.isEmpty();
    return look;
}

}  // namespace

DiskQuery::Mount WinMain::SideDisk(bool source) const { return source ? SrcDisk : CibDisk; }

const std::vector<DiskQuery::Mount>& WinMain::SideBeside(bool source) const { return source ? SrcBeside : CibBeside; }

void WinMain::UpdtSyncEnab(bool showPaths) {
    const QString waiting = Localisation::Txt_Attente();
    const SideLook src = AskSide(DossierSource, AwaySrc, DossSrcVuPath, DossSrcVu, SrcDisk, SrcBeside);
    const SideLook cib = AskSide(DossierCible, AwayCib, DossCibVuPath, DossCibVu, CibDisk, CibBeside);
    DossierSource = src.side;
    AwaySrc = src.away;
    SrcDisk = src.disk;
    SrcBeside = src.beside;
    DossierCible = cib.side;
    AwayCib = cib.away;
    CibDisk = cib.disk;
    CibBeside = cib.beside;
    bool srcOk = src.ok;
    if (srcOk) DossSrcPath = src.pathText;
    DossSrcVu = srcOk ? DossierSource : FolderItem();
    DossSrcVuPath = srcOk ? DossSrcPath : QString();
    if (srcOk) {
        AwaySrc.clear();
        SrcChoiceWaits = false;
        FinPathSrc = std::int16_t(DossSrcPath.size() - 1);
        if (showPaths) StTextEcrire(StTextDossSource, DossSrcPath, DossierSource);
    } else {
        DossierSource = FolderItem();
        DossSrcPath.clear();
        FinPathSrc = -1;
        StTextEcrire(StTextDossSource, AwaySrc.isEmpty() ? waiting : AwaySrc);
    }

    bool cibOk = cib.ok;
    if (cibOk) DossCibPath = cib.pathText;
    // A nested pair always loses its target. Both disks answered a moment ago; one that has not
    // answered this yet leaves the pair waiting for it, as a side's own disk does, until the window
    // looks again. The question is left unmarked on either disk: which of the two would hold it is
    // not known, and the other's own questions go on.
    bool apart = true, nestingWaits = false;
    if (cibOk && srcOk) {
        Nesting nesting = Nesting::Same;
        const FolderItem a = DossierSource, b = DossierCible;
        const DiskQuery::Reply reply = DiskQuery::Ask<Nesting>({}, [a, b] { return NestingOf(a, b); }, nesting);
        if (reply != DiskQuery::Reply::Answered) apart = false;
        else if (nesting != Nesting::Apart) cibOk = false;
        nestingWaits = reply == DiskQuery::Reply::Waiting;
    }
    DossCibVu = cibOk ? DossierCible : FolderItem();
    DossCibVuPath = cibOk ? DossCibPath : QString();
    if (cibOk) {
        AwayCib.clear();
        CibChoiceWaits = false;
        FinPathCib = std::int16_t(DossCibPath.size() - 1);
        if (showPaths) StTextEcrire(StTextDossCible, DossCibPath, DossierCible);
    } else {
        DossierCible = FolderItem();
        DossCibPath.clear();
        FinPathCib = -1;
        StTextEcrire(StTextDossCible, AwayCib.isEmpty() ? waiting : AwayCib);
    }
    DrapSyncEnab = srcOk && cibOk && apart;
    // Only a pair that waits for nothing but a disk's answer is waited for: a side whose disk is
    // not plugged in, lacks the folder or is another disk is refused at once.
    DiskAwaited.clear();
    if (!DrapSyncEnab && (srcOk || src.waiting) && (cibOk || cib.waiting) && (apart || nestingWaits)) {
        // Named from the side's text, not asked again: a disk that answers between the two questions
        // would leave the pair waiting for nothing, and refused. Its answer makes the window look again.
        const auto disk = [](const QString& text) { return Fncts::Naff(text.section(u':', 0, 0), false, false); };
        DiskAwaited = src.waiting ? disk(AwaySrc) : cib.waiting ? disk(AwayCib) : disk(DossSrcPath);
        if (DiskAwaited.isEmpty()) DiskAwaited = QStringLiteral("/");
    }
}

bool WinMain::SyncPressable() const {
    const bool awaiting = !AwaySrc.isEmpty() || !AwayCib.isEmpty();
    return DrapSyncEnab ||
           (awaiting && (!DossierSource.IsNil() || !AwaySrc.isEmpty()) && (!DossierCible.IsNil() || !AwayCib.isEmpty()));
}

void WinMain::SideChosen(const FolderItem& side) {
    // The disk the user chose it on is one of the folder's own (asked of it off the main thread).
    const FolderItem chosen = side;
    if (!chosen.IsNil()) DiskQuery::Run({chosen.NativePath()}, [chosen] { Fncts::RememberDisk(chosen); });
    const DiskQuery::Mount disk = chosen.IsNil() ? DiskQuery::Mount{} : DiskQuery::MountHolding(chosen.NativePath());
    if (&side == &DossierSource) {
        AwaySrc.clear();
        DossSrcVu = FolderItem();
        SrcDisk = disk;
        SrcBeside.clear();
        SrcChoiceWaits = false;
    } else if (&side == &DossierCible) {
        AwayCib.clear();
        DossCibVu = FolderItem();
        CibDisk = disk;
        CibBeside.clear();
        CibChoiceWaits = false;
    }
}

void WinMain::SideAwaits(FolderItem& side, const QString& pathText, const QString& path) {
    side = FolderItem();
    const auto waitFor = [&path](DiskQuery::Mount& disk) {
        if (!path.isEmpty()) disk = DiskQuery::MountHolding(path);
    };
    if (&side == &DossierSource) {
        AwaySrc = pathText;
        DossSrcVu = FolderItem();
        DossSrcVuPath.clear();
        waitFor(SrcDisk);
        SrcChoiceWaits = true;
    } else if (&side == &DossierCible) {
        AwayCib = pathText;
        DossCibVu = FolderItem();
        DossCibVuPath.clear();
        waitFor(CibDisk);
        CibChoiceWaits = true;
    }
}

QString WinMain::AwayWords(const QString& pathText, const QString& language, const DiskQuery::Mount& onDisk,
                           bool awaited, QString* silentDisk, const std::vector<DiskQuery::Mount>& beside) {
    DiskQuery::Reply reply = DiskQuery::Reply::Answered;
    const Fncts::StoredFolder found = Fncts::AskStoredFolder(pathText, FolderItem(), &reply, onDisk, beside);
    if (silentDisk && found.state == Fncts::StoredFolder::State::NoAnswer && reply != DiskQuery::Reply::Waiting)
        *silentDisk = found.disk;
    // Until its deadline a disk that has not answered is not said silent: a run waits for it, or
    // nothing is to be said of it yet.
    if (found.state == Fncts::StoredFolder::State::NoAnswer && reply == DiskQuery::Reply::Waiting) {
        const App& a = app();
        if (!awaited && !a.SyncEnCours && !a.LogSEnCours) return QString();
        return Localisation::Insert(Localisation::Txt_DisqueAttendu(language), {found.disk});
    }
    return FoundWords(found, language);
}

QString WinMain::FoundWords(const Fncts::StoredFolder& found, const QString& language) {
    using State = Fncts::StoredFolder::State;
    // On the computer's own disk the folder goes by its Linux path, not by a disk's name.
    const bool computer = !found.place.isEmpty();
    switch (found.state) {
        case State::DiskAway: return Localisation::Insert(Localisation::Txt_DisqueAbsent(language), {found.disk});
        case State::NoFolder:
            if (computer) return Localisation::Insert(Localisation::Txt_DossierAbsent(language), {found.place});
            return Localisation::Insert(Localisation::Txt_DisquePasDossier(language), {found.disk, found.below});
        case State::Link:
            if (computer) return Localisation::Insert(Localisation::Txt_DossierLien(language), {found.place});
            return Localisation::Insert(Localisation::Txt_DisqueLien(language), {found.disk, found.below});
        case State::OtherDisk:
            if (computer) return Localisation::Insert(Localisation::Txt_DossierAutreDisque(language), {found.place});
            return Localisation::Insert(Localisation::Txt_DisqueAutre(language), {found.disk});
        case State::NoAnswer: return Localisation::Insert(Localisation::Txt_DisqueMuet(language), {found.disk});
        case State::Namesakes: {
            // Each disk's folder is named: which of them is the user's is theirs to say.
            QStringList folders;
            for (const auto& n : found.namesakes) folders << n.folder.NativePath();
            const QString words = Localisation::Insert(
                found.namesakes.size() > 1 ? Localisation::Txt_DisquesHomonymes(language)
                                           : Localisation::Txt_DisqueHomonymeSeul(language),
                {found.disk});
            return words + u' ' + Localisation::Insert(Localisation::Txt_DossiersHomonymes(language), {folders.join(QStringLiteral(" ; "))});
        }
        case State::Found:
        case State::NotAPathText: break;
    }
    return QString();
}

void WinMain::RevoirDisques() {
    const App& a = app();
    // Whatever was plugged in beside a side's own disk is known for it before that disk may leave.
    Fncts::NoteNamesakesBeside_f();
    if (!PushButtSync) return;
    // A run keeps the sides it took; what a waiting side says follows its disk all the same, whatever
    // box stands.
    if (a.SyncEnCours || a.LogSEnCours) {
        if (DossierSource.IsNil() && !AwaySrc.isEmpty()) StTextEcrire(StTextDossSource, AwaySrc);
        if (DossierCible.IsNil() && !AwayCib.isEmpty()) StTextEcrire(StTextDossCible, AwayCib);
        return;
    }
    // A message box that stands does not keep a side from following its disk.
    if (!Fncts::DrapMenu && !Fncts::DrapDiagBox) return;
    // Only a side that waits, or whose text no longer finds it where it is, has anything to gain. A
    // disk that has not answered yet keeps what the side shows until it does or its deadline passes.
    const auto moved = [](const QString& text, const FolderItem& side, const DiskQuery::Mount& disk) {
        if (text.isEmpty()) return false;
        // Its disk left: whatever lies where its folder stood is looked at afresh.
        if (!disk.IsNil() && !DiskQuery::StillMounted(disk)) return true;
        DiskQuery::Reply reply;
        const Fncts::StoredFolder found = Fncts::AskStoredFolder(text, side, &reply, disk);
        if (reply == DiskQuery::Reply::Waiting) return false;
        return found.state != Fncts::StoredFolder::State::Found || found.folder != side;
    };
    // A pair held back only for a disk's answer is looked at again too.
    if (AwaySrc.isEmpty() && AwayCib.isEmpty() && DiskAwaited.isEmpty() &&
        !moved(DossSrcVuPath, DossSrcVu, SideDisk(true)) &&
        !moved(DossCibVuPath, DossCibVu, SideDisk(false)))
        return;
    UpdtSyncEnab(true);
    PushButtSync->SetEnabled(SyncPressable());
    if (CanvPtitRond) CanvPtitRond->Refresh();
}

// ---- linked navigation ----

namespace {

// The folder the other side follows to, as its path alone tells it (the disks unasked): the new
// folder's names below the place the two folders of the side share, from as far above the other side.
QString LinkedPath(const QString& moved, const QString& from, const QString& otherSide) {
    const auto parentOf = [](const QString& path) {
        const qsizetype slash = path.lastIndexOf(u'/');
        return slash <= 0 ? QStringLiteral("/") : path.left(slash);
    };
    QString u = moved, t = from;
    if (u == t) return QString();
    int up = 0;
    QStringList names;
    while (u != t) {
        if (t.size() < u.size()) {
            if (u == QLatin1String("/")) return QString();
            u = parentOf(u);
            ++up;
        } else {
            if (t == QLatin1String("/")) return QString();
            names.append(t.mid(t.lastIndexOf(u'/') + 1));
            t = parentOf(t);
        }
    }
    QString x = otherSide;
    for (int i = 0; i < up; ++i) {
        if (x == QLatin1String("/")) return QString();
        x = parentOf(x);
    }
    for (qsizetype down = names.size(); down > 0;) x = (x == QLatin1String("/") ? x : x + u'/') + names.at(--down);
    return x;
}

FolderItem LinkedFolder(const FolderItem& moved, const FolderItem& from, const FolderItem& otherSide) {
    try {
        if (!Fncts::PasNil_Existe_Alias(moved, true) || !Fncts::PasNil_Existe_Alias(otherSide, true) || from.IsNil())
            return FolderItem();
        // Folders here are case-sensitive: paths compare exactly.
        QString u = moved.NativePath();
        QString t = from.NativePath();
        if (u == t) return FolderItem();
        FolderItem a = moved;
        FolderItem b = from;
        int up = 0;
        QStringList names;  // from the new folder's own name upwards
        do {
            if (t.size() < u.size()) {
                a = a.Parent();
                if (a.IsNil()) return FolderItem();
                u = a.NativePath();
                ++up;
            } else {
                names.append(b.Name());
                b = b.Parent();
                if (b.IsNil()) return FolderItem();
                t = b.NativePath();
            }
        } while (u != t);

        FolderItem x = otherSide;
        for (int i = 0; i < up && !x.IsNil(); ++i) x = x.Parent();
        if (x.IsNil()) return FolderItem();
        for (qsizetype down = names.size(); down > 0 && x.Exists();) {
            --down;
            x = x.Child(names.at(down), false);
        }
        // Only a real folder may become the other side: a link is never followed.
        if (x.IsNil() || !x.Exists() || !x.IsFolder()) return FolderItem();
        return x;
    } catch (const RuntimeException&) {
        return FolderItem();
    }
}

}  // namespace

FolderItem WinMain::LierFolders(const FolderItem& moved, const FolderItem& from, const FolderItem& otherSide,
                                FolderItem* awaited, const QString& otherAway, QString* awaitedText) {
    // moved: the side's old folder; from: its new folder; otherSide: the other side's folder.
    if (otherSide.IsNil() && !otherAway.isEmpty() && awaitedText && !moved.IsNil() && !from.IsNil()) {
        // An other side that waits for its disk follows by its path text, read as a path below its
        // disk's name (a name on a disk holds no "/").
        QStringList names = otherAway.split(u':');
        if (names.size() > 1 && names.last().isEmpty()) names.removeLast();
        QString path;
        for (const QString& name : names) path += u'/' + Fncts::Naff(name, false, false);
        const QString follow = LinkedPath(moved.NativePath(), from.NativePath(), path);
        QStringList followed = follow.split(u'/', Qt::SkipEmptyParts);
        // Never above its disk: the text would name another one.
        if (follow.isEmpty() || followed.isEmpty() || followed.first() != Fncts::Naff(names.first(), false, false))
            return FolderItem();
        QString text;
        for (const QString& name : followed) text += Fncts::Naff(name, true, false) + u':';
        *awaitedText = text;
        return FolderItem();
    }
    if (moved.IsNil() || from.IsNil() || otherSide.IsNil()) return FolderItem();
    const QString follow = LinkedPath(moved.NativePath(), from.NativePath(), otherSide.NativePath());
    QStringList paths{moved.NativePath(), from.NativePath(), otherSide.NativePath()};
    if (!follow.isEmpty()) paths << follow;
    // Asked of the disks off the main thread, the one the other side would follow to included.
    FolderItem linked;
    if (DiskQuery::EachAnswers(paths) != DiskQuery::Reply::Answered ||
        DiskQuery::Ask<FolderItem>(paths, [moved, from, otherSide] { return LinkedFolder(moved, from, otherSide); },
                                   linked) != DiskQuery::Reply::Answered) {
        if (awaited && !follow.isEmpty()) *awaited = FolderItem(follow);
        return FolderItem();
    }
    return linked;
}

void WinMain::VmemeNomVol() {
    static QStringList MemAbsPathVol;
    const auto volumeName = [](const FolderItem& folder) {
        if (folder.IsNil()) return QString();
        try {
            QString s = Fncts::AbsPath_f(Fncts::Volume_f(folder), true);
            if (s.startsWith(u':')) s.remove(0, 1);
            if (s.endsWith(u':')) s.chop(1);
            return s;
        } catch (const RuntimeException&) {
            return QString();
        }
    };
    const QString volS = volumeName(DossierSource);
    const QString volC = volumeName(DossierCible);

    QStringList records;
    for (const Volume& v : Volumes::List()) {
        // A disk that does not answer is left out, as one that cannot be read.
        bool readable = false;
        const QByteArray path = ToNative(v.path);
        DiskQuery::Ask<bool>({v.path}, [path] { return ::access(path.constData(), R_OK) == 0; }, readable);
        if (readable) records.append(v.name);
    }
    QStringList report;
    while (records.size() > 1) {
        const QString s = records.takeLast();
        if (records.contains(s, Qt::CaseInsensitive)) {
            const bool ours = (!volS.isEmpty() && s.compare(volS, Qt::CaseInsensitive) == 0) ||
                              (!volC.isEmpty() && s.compare(volC, Qt::CaseInsensitive) == 0);
            if (ours && !MemAbsPathVol.contains(s, Qt::CaseInsensitive)) {
                report.append(s);
                MemAbsPathVol.append(s);
            }
            records.removeIf([&](const QString& r) { return r.compare(s, Qt::CaseInsensitive) == 0; });
        } else {
            MemAbsPathVol.removeIf([&](const QString& r) { return r.compare(s, Qt::CaseInsensitive) == 0; });
        }
    }
    if (report.isEmpty()) return;
    Fncts::BeepNbT(1);
    Fncts::MyDialogBox(Localisation::Txt_VolMemeNom(), report.join(u'\n'), Localisation::Btn_Ok(), QString(), QString(),
                       Fncts::IconNote, nullptr, true);
}

// ---- preparing and undoing a pair ----

void WinMain::ZTestA() {
    if (EditFieldTrashBegin && GTextTrash.compare(EditFieldTrashBegin->Text(), Qt::CaseInsensitive) != 0)
        MessageBox(kErrHead + QStringLiteral("ZTestA, GTextTrash = ") + GTextTrash +
                   QStringLiteral(" ≠ EditFieldTrashBegin = ") + EditFieldTrashBegin->Text());
    class WinRegl* regl = WinRegl();
    if (regl && regl->TextFieldMargeTps) {
        const QString marge = Decimal(MemMargeTps);
        if (marge.compare(regl->TextFieldMargeTps->Text(), Qt::CaseInsensitive) != 0)
            MessageBox(kErrHead + QStringLiteral("ZTestA, MemMargeTps = ") + marge +
                       QStringLiteral(" ≠ TextFieldMargeTps = ") + regl->TextFieldMargeTps->Text());
    }
    if (regl && regl->PopupDecHor) {
        const QString dec = (MemDecHor > 0 ? QStringLiteral("+") : QString()) +
                            Decimal(qint64(std::llround(double(MemDecHor) / 3600.0)));
        const QString row = regl->PopupDecHor->SelectedRowText();
        if (dec.compare(row, Qt::CaseInsensitive) != 0)
            MessageBox(kErrHead + QStringLiteral("ZTestA, DecHor = ") + dec + QStringLiteral(" ≠ PopupDecHor = ") + row);
    }
    const auto fieldText = [](const DesktopTextField* field) {
        QString text = field->Text();
        if (text.endsWith(u':')) text.chop(1);
        return text;
    };
    const auto sorted = [](const QString& text) {
        if (text.isEmpty()) return text;
        QStringList parts = text.split(u':');
        std::sort(parts.begin(), parts.end(),
                  [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
        return parts.join(u':');
    };
    if (EditFieldIgnorElt) {
        const QString list = TextIgnorElts(true);
        const QString field = fieldText(EditFieldIgnorElt);
        if (sorted(list).compare(sorted(field), Qt::CaseInsensitive) != 0)
            MessageBox(kErrHead + QStringLiteral("ZTestA, Ignore, those should be equal :\nMemIgnorElt = '") + list +
                       QStringLiteral("'\nEditFieldIgnorElt = '") + field + u'\'');
    }
    if (EditFieldPasIgnor) {
        const QString list = TextIgnorElts(false);
        const QString field = fieldText(EditFieldPasIgnor);
        if (list.compare(field, Qt::CaseInsensitive) != 0)
            MessageBox(kErrHead + QStringLiteral("ZTestA, PasIgnore, those should be equal :\nMemPasIgnor = '") + list +
                       QStringLiteral("'\nEditFieldPasIgnor = '") + field + u'\'');
    }
}

bool WinMain::EstExcluDuParcours(const FolderItem& folder) const {
    std::pair<std::uint64_t, std::uint64_t> id;
    if (ExclusParcours.empty() || !Identity(folder, id)) return false;
    return std::find(ExclusParcours.begin(), ExclusParcours.end(), id) != ExclusParcours.end();
}

void WinMain::DefTrashExclus() {
    NomIgnrTrash = TrashPart(DossSrcTrash, DossierSource) + u':' + TrashPart(DossCibTrash, DossierCible);
    ExclusParcours.clear();
    for (const FolderItem* f : {&DossSrcTrash, &DossCibTrash, &DossierSource, &DossierCible}) {
        std::pair<std::uint64_t, std::uint64_t> id;
        if (Identity(*f, id)) ExclusParcours.push_back(id);
    }
}

void WinMain::InitSynchro(bool prepare, bool batch) {
    const bool defTrash = batch;  // the pair is valid: choose its trash folders
    if (prepare) {
        ZTestA();
        GTextTrash = Ticked(CheckBoxTrashIfBegin) ? Fncts::NrmStgEnc(GTextTrash) : QString();

        // The lists change for this pair only; the undo puts the user's lists back.
        SauvIgnorEltNom = MemIgnorEltNom;
        SauvIgnorEltExt = MemIgnorEltExt;
        SauvPasIgnor = MemPasIgnor;
        ListesSauvees = true;
        if (!Ticked(CheckBoxIgnorElt)) {
            MemIgnorEltNom.clear();
            MemIgnorEltExt.clear();
        }
        const bool mngInv = Ticked(CheckBoxMngInv);
        if (!Ticked(CheckBoxPasIgnor) || mngInv) MemPasIgnor.clear();
        if (mngInv) {
            MemIgnorEltNom.append(TjIgnorEltInvNom.mid(0, Fin_TjIgnorNom + 1));
            MemIgnorEltExt.append(TjIgnorEltInvExt.mid(0, Fin_TjIgnorExt + 1));
        }

        if (defTrash) {
            DossSrcTrash = DefDossTrash(DossierSource, true, Localisation::GrBoxSource());
            DossCibTrash = Fncts::ArretUrg ? FolderItem() : DefDossTrash(DossierCible, true, Localisation::GrBoxCible());
        } else {
            DossSrcTrash = FolderItem();
            DossCibTrash = FolderItem();
        }

        QString src, cib;
        if (app().RelPathLog && defTrash && PathText(DossierSource, src) && PathText(DossierCible, cib)) {
            if (DossSrcPath != src || DossCibPath != cib || FinPathSrc + 1 != DossSrcPath.size() ||
                FinPathCib + 1 != DossCibPath.size()) {
                MessageBox(kErrHead +
                           QStringLiteral("InitSynchro, DossSrcPath , DossCibPath , FinPathSrc and FinPathCib are not "
                                          "to their good value !  Should have been done in UpdtSyncEnab !"));
                DossSrcPath = src;
                DossCibPath = cib;
                FinPathSrc = std::int16_t(src.size() - 1);
                FinPathCib = std::int16_t(cib.size() - 1);
            }
            // Roots without their final ":": relative parts then begin with ":".
            DossSrcPath = DossSrcPath.left(FinPathSrc);
            DossCibPath = DossCibPath.left(FinPathCib);
        } else {
            DossSrcPath.clear();
            DossCibPath.clear();
            FinPathSrc = 0;
            FinPathCib = 0;
        }
        DefTrashExclus();
        return;
    }

    // Undo: the journal's arrays must be equally long between pairs.
    {
        App& a = app();
        std::lock_guard lock(a.JournalMutex);
        const qint64 n = a.JournCol1.size() - 1;
        const qint64 lasts[] = {qint64(a.LogEltSrc.size()) - 1,    qint64(a.LogEltCib.size()) - 1,
                                qint64(a.LogDossTrash.size()) - 1, qint64(a.LogUseCopy.size()) - 1,
                                qint64(a.LogDittoNoRsrc.size()) - 1, qint64(a.LogDecHor.size()) - 1,
                                qint64(a.LogCopiDoss.size()) - 1,  qint64(a.LogReglages.size()) - 1};
        if (std::any_of(std::begin(lasts), std::end(lasts), [n](qint64 v) { return v != n; })) {
            QString text = kErrHead + QStringLiteral("InitSynchro, those values should be equal :\n") + Decimal(n);
            for (qint64 v : lasts) text += QStringLiteral(" = ") + Decimal(v);
            MessageBox(text);
        }
    }
    if (Ticked(CheckBoxMngInv)) {
        const auto check = [](QStringList& list, std::int16_t fin, const QString& what, const QString& finName,
                              bool remove) {
            const qint64 last = list.size() - 1;
            const qint64 start = last - fin;
            if (start < 0) {
                MessageBox(kErrHead + QStringLiteral("InitSynchro, ") + what + QStringLiteral("\nFin_iNbre = ") +
                           Decimal(last) + u'\n' + finName + Decimal(fin));
                return;
            }
            if (remove) list.erase(list.begin() + start, list.end());
        };
        check(MemIgnorEltNom, Fin_TjIgnorNom,
              QStringLiteral("TjIgnorEltInvNom contains more items than MemIgnorEltNom, and it shouldn't !"),
              QStringLiteral("Fin_TjIgnorNom = "), !ListesSauvees);
        check(MemIgnorEltExt, Fin_TjIgnorExt,
              QStringLiteral("TjIgnorEltInvExt contains more items than MemIgnorEltExt, and it shouldn't !"),
              QStringLiteral("Fin_TjIgnorExt = "), !ListesSauvees);
    }
    if (ListesSauvees) {
        MemIgnorEltNom = SauvIgnorEltNom;
        MemIgnorEltExt = SauvIgnorEltExt;
        MemPasIgnor = SauvPasIgnor;
        ListesSauvees = false;
    }
}
