// Choice of the trash folder of each side of a folder pair.

#include "config/WinMain.h"

#include "app/App.h"
#include "core/Exceptions.h"
#include "fileops/CopyState.h"
#include "framework/DesktopCheckBox.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "core/Thread.h"
#include "helpers/Fncts.h"
#include "system/DiskQuery.h"
#include "system/MountTable.h"
#include "system/PathIdentity.h"
#include "system/Trash.h"
#include "system/Volumes.h"
#include "texts/Localisation.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void InternalError(const QString& text) {
    MessageBox(QStringLiteral("Error ! Please contact the authors.\n") + text);
}

// A localised text with its "¿%" marks filled in order.
QString Fill(const QString& text, const QStringList& values) {
    // FracTexte counts the pieces between the marks from 1, so value i is followed by piece i + 2:
    // two values give piece 1, value 0, piece 2, value 1, piece 3.
    QString out = Fncts::FracTexte(text, 1);
    for (int i = 0; i < values.size(); ++i) out += values[i] + Fncts::FracTexte(text, i + 2);
    return out;
}

// The test keeps a root folder from doubling its slash: "/" and "x" give "/x", not "//x".
QString Join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The device of the nearest existing folder on the way up from path.
bool DeviceOf(QString path, dev_t* device) {
    // A folder that is yet to be made still gets an answer: when "/mnt/d/new" is absent, "/mnt/d"
    // is asked next.
    for (;;) {
        struct stat st;
        if (::stat(ToNative(path).constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        // The parent of "/" cleans to "/" again, so without this stop a failing root would loop
        // forever.
        if (path.isEmpty() || path == QLatin1String("/")) return false;
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    }
}

// A volume whose per-user trash may be used: a local file system mounted at one place only.
// Ownership cannot be trusted on network shares; they keep their recycle folders.
bool PerUserTrashUsable(const Volume& v) {
    if (v.IsNil() || v.network) return false;
    int seen = 0;
    const MountTable table = MountTable::Current();
    for (const MountEntry& e : table.Entries())
        if (e.mountPoint == v.path) ++seen;
    // Zero means the path is not a mount point in the current table, two or more that several
    // mounts share it; both are refused.
    return seen == 1;
}

// Equal URLs settle it without touching a disk; otherwise both folders must exist, as one folder
// can be reached by two different paths.
bool SameFolder(const FolderItem& a, const FolderItem& b) {
    if (a.URLPath() == b.URLPath()) return true;
    return a.Exists() && b.Exists() && PathIdentity::SameItem(a.NativePath(), b.NativePath());
}

}  // namespace

// Applies the test that choice 3 of TryTrash uses, so both agree on which volumes get a per-user
// trash.
bool WinMain::DefDossTrshB(const QString& volumeName) { return PerUserTrashUsable(Volumes::ByName(volumeName)); }

namespace {

// One attempt at a side's trash: what its disks tell, with no dialog (the failures the authors must
// hear of are kept in `internal`). Asked off the main thread when no dialog may follow it.
struct TrashTry {
    // The choice in force: 0 the history folder, 1 the home trash, 2 no trash folder (ceTrash is
    // Nil), 3 a trash on the side's own volume. An attempt may change it.
    std::int16_t tamp = 0;
    // True until an attempt has looked up the volume; later attempts reuse ceVol, vol and
    // drapVolDem.
    bool first = true;
    bool failure = false;
    // The side and the home trash are on the same device.
    bool drapVolDem = false;
    bool sameAsSide = false;  // the trash found is the side's folder itself
    FolderItem ceVol;
    Volume vol;
    FolderItem ceTrash;
    QStringList internal;
};

// Takes the state by value and returns it changed, so a run off the main thread works on its own
// copy. The caller feeds the result back in to try again with another choice.
TrashTry TryTrash(TrashTry t, const FolderItem& side, bool interactive, const QString& histName,
                  std::int16_t indDelTrash, std::int16_t indAmovTrash) {
    t.failure = false;
    t.sameAsSide = false;
    try {
        // Choice 2 needs no folder, so no volume or home trash is looked up.
        if (t.tamp == 2) {
            t.ceTrash = FolderItem();
        } else {
            if (t.first) {
                t.ceVol = side.IsNil() ? FolderItem() : Fncts::Volume_f(side);
                t.vol = side.IsNil() ? Volume() : Volumes::ForPath(side.NativePath());
            }
            const TrashLocation home = Trash::HomeTrash(interactive);
            t.ceTrash = home.IsNil() ? FolderItem() : FolderItem(home.root);
            // An interactive attempt wants the home trash to exist already; otherwise a known
            // location is enough.
            const bool trashPresent = !t.ceTrash.IsNil() && (t.ceTrash.Exists() || !interactive);
            // Checked for choices 0 and 1 alike, even when the items will not go to the home
            // trash.
            if (t.ceVol.IsNil() || !t.ceVol.Exists() || !trashPresent) {
                t.internal << QStringLiteral("DefDossTrash, CeDossVol and/or CeDossTrash are Nil or not exist.\n") +
                                  (t.ceVol.IsNil() ? QStringLiteral(" CeDossVol = Nil")
                                                   : QStringLiteral(" CeDossVol = '") + t.ceVol.NativePath() +
                                                         QStringLiteral("' , exist : ") +
                                                         (t.ceVol.Exists() ? QStringLiteral("True")
                                                                           : QStringLiteral("False"))) +
                                  QStringLiteral("\n") +
                                  (t.ceTrash.IsNil() ? QStringLiteral(" CeDossTrash = Nil")
                                                     : QStringLiteral(" CeDossTrash = '") + t.ceTrash.NativePath() +
                                                           QStringLiteral("' , exist : False"));
                t.failure = true;
            } else {
                const QString volRoot = t.vol.IsNil() ? t.ceVol.NativePath() : t.vol.path;
                if (t.first) {
                    dev_t sideDev = 0, trashDev = 0;
                    t.drapVolDem = DeviceOf(side.NativePath(), &sideDev) && DeviceOf(home.root, &trashDev) &&
                                   sideDev == trashDev;
                }
                if (t.tamp == 1) {
                    // The home trash serves only sides on its own device; another device switches
                    // to indAmovTrash, so 1 may become 3. Only the first attempt does so: a home
                    // trash picked later in a dialog is kept, whatever the device.
                    if (t.first && !t.drapVolDem) t.tamp = indAmovTrash;
                } else if (t.tamp != 0) {
                    // Choice 3 is valid only when it comes from the switch above; as a starting
                    // choice it ends here, like an unknown number.
                    t.internal << QStringLiteral("DefDossTrash, App.IndDelTrash = ") + QString::number(indDelTrash);
                    t.failure = true;
                }
                if (!t.failure) {
                    switch (t.tamp) {
                    case 0: {
                        // On the home trash's device the history folder sits in the user's home,
                        // elsewhere at the volume's root: "Hist" gives "/home/u/Hist" or
                        // "/mnt/d/Hist".
                        const QString path = Join(t.drapVolDem ? QDir::homePath() : volRoot, histName);
                        t.ceTrash = FolderItem(path);
                        // Only a real folder owned by the user receives the items.
                        if (interactive && Trash::UserFolder(path, true).IsNil()) t.failure = true;
                        break;
                    }
                    // ceTrash already holds the home trash's root, set before the switch.
                    case 1:
                        break;
                    // Reached when indAmovTrash is 2; a choice that was 2 from the start never
                    // gets this far.
                    case 2:
                        t.ceTrash = FolderItem();
                        break;
                    case 3: {
                        if (PerUserTrashUsable(t.vol)) {
                            // Made by the first item that goes in: a run that deletes nothing leaves
                            // no empty trash at the volume's root.
                            const TrashLocation loc = Trash::VolumeTrash(volRoot, false);
                            // Set before the check so that a failure dialog can name the folder:
                            // user id 1000 on "/mnt/d" gives "/mnt/d/.Trash-1000". On success the
                            // real location replaces it.
                            t.ceTrash =
                                FolderItem(Join(volRoot, QStringLiteral(".Trash-") + QString::number(::getuid())));
                            if (loc.IsNil() || (interactive && !Trash::WhyNotMakeable(loc).isEmpty()))
                                t.failure = true;
                            else
                                t.ceTrash = FolderItem(loc.root);
                        } else {
                            TrashLocation loc = Trash::RecycleFolder(volRoot);
                            // The recycle folder comes first; the history folder at the volume's
                            // root is the fallback.
                            if (loc.IsNil()) loc = Trash::UserFolder(Join(volRoot, histName), false);
                            t.ceTrash = FolderItem(Join(volRoot, histName));
                            if (loc.IsNil())
                                t.failure = true;
                            else
                                t.ceTrash = FolderItem(loc.root);
                        }
                        break;
                    }
                    // Only an indAmovTrash outside 0 to 3 leads here.
                    default:
                        t.internal << QStringLiteral("DefDossTrash, TampIndTrash = ") + QString::number(t.tamp);
                        t.failure = true;
                    }
                }
            }
            t.first = false;
        }
        // Kept apart from failure because DefDossTrash words it differently and offers no other
        // choice. Compared here, so that this disk access also stays within the attempt.
        t.sameAsSide = !t.failure && !t.ceTrash.IsNil() && SameFolder(side, t.ceTrash);
    } catch (const RuntimeException&) {
        // ceTrash keeps whatever it held when the exception came.
        t.failure = true;
    }
    return t;
}

}  // namespace

// Runs TryTrash until it succeeds or no other choice is picked, and shows all the dialogs itself.
// A Nil result is also the normal answer for choice 2, and a failed attempt may still return a
// folder, so an interactive caller learns of failure from Fncts::ArretUrg. awaited is only ever
// set to true; the caller must initialise it.
FolderItem WinMain::DefDossTrash(const FolderItem& side, bool interactive, const QString& sideName, bool* awaited) {
    App& a = app();
    EnsureCopyMembers(*this);  // main thread: the copy members exist before a run needs them
    TrashTry t;
    // The direct-deletion box overrides the stored choice.
    t.tamp = (CheckBoxEffDirectElts && CheckBoxEffDirectElts->Value()) ? 2 : a.IndDelTrash;
    // The number of the attempt to make; 0 ends the loop.
    int attempt = 1;
    bool failure = false;
    // These references stay valid across attempts because t is assigned to, never replaced.
    std::int16_t& tamp = t.tamp;
    FolderItem& ceTrash = t.ceTrash;
    // Copied out of App so that the work done off the main thread captures plain values.
    const QString histName = a.NomDossHistTrash;
    const std::int16_t indDel = a.IndDelTrash, indAmov = a.IndAmovTrash;

    while (attempt != 0) {
        if (interactive) {
            t = TryTrash(std::move(t), side, interactive, histName, indDel, indAmov);
        } else {
            // No dialog depends on the answer yet: the disks are asked off the main thread, and one
            // that does not answer leaves the caller waiting for it.
            QStringList paths{Trash::HomeTrashPath()};
            if (!side.IsNil()) paths << side.NativePath();
            // The attempt is launched only once the disks of both paths have answered.
            if (DiskQuery::EachAnswers(paths) != DiskQuery::Reply::Answered ||
                DiskQuery::Ask<TrashTry>(
                    paths, [t, side, histName, indDel, indAmov] { return TryTrash(t, side, false, histName, indDel, indAmov); },
                    t) != DiskQuery::Reply::Answered) {
                if (awaited) *awaited = true;
                return FolderItem();
            }
        }
        // Shown here because TryTrash opens no dialog, then cleared, as t goes into the next
        // attempt and would repeat them.
        for (const QString& text : t.internal) InternalError(text);
        t.internal.clear();
        failure = t.failure;

        const QString caption1 = interactive ? Localisation::Btn_Arreter() : Localisation::Btn_Ok();
        const int icon = interactive ? 1 : 0;
        const int tried = attempt;
        // The loop ends unless a button below picks another choice.
        attempt = 0;
        if (failure) {
            Fncts::BeepNbT(1);
            const QString impo = Fill(Localisation::Txt_DefDossTrash_impo(), {sideName});
            // Without interaction the failure is only announced, so there is a single attempt.
            if (!interactive) {
                Fncts::MyDialogBox(impo + QStringLiteral("\n") + Localisation::Txt_DefDossTrash_impB(), QString(),
                                   Localisation::Btn_Ok(), QString(), QString(), 0, nullptr, true);
            } else if (tamp == 3) {
                const int answer = Fncts::MyDialogBox(
                    impo + QStringLiteral("\n") + Localisation::StaticTextCasDiskAmov(),
                    Fill(Localisation::Txt_ErrSurDoss(), {ceTrash.NativePath()}),
                    caption1, Fill(Localisation::Txt_DossXXX(), {a.NomDossHistTrash}), Localisation::RdButtAmovTrash1(),
                    icon, nullptr, true);
                if (answer == 2 || answer == 3) {
                    // Button 2 falls back to the history folder, button 3 to the home trash:
                    // answer 3 on attempt 1 gives choice 1 and attempt 2.
                    tamp = answer == 2 ? 0 : 1;
                    attempt = tried + 1;
                }
            } else if (tamp == 0) {
                const int answer = Fncts::MyDialogBox(
                    impo + QStringLiteral("\n") + Localisation::StaticTextCasDiskAmov(),
                    Fill(Localisation::Txt_ErrSurDoss(), {ceTrash.NativePath()}), caption1,
                    Localisation::RdButtAmovTrash1(), Localisation::RdButtAmovTrash2(), icon, nullptr, true);
                if (answer == 2 || answer == 3) {
                    // From the history folder the ways out are the home trash (1) or no trash
                    // folder (2). No path leads back to 3 or 0, so the retries come to an end.
                    tamp = answer == 2 ? 1 : 2;
                    attempt = tried + 1;
                }
            } else {
                // A failed home trash has no alternative to offer.
                Fncts::MyDialogBox(impo, QString(), caption1, QString(), QString(), icon, nullptr, true);
            }
        } else if (t.sameAsSide) {
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(Fill(Localisation::Txt_PasDossTrash(), {sideName}), QString(), caption1, QString(),
                               QString(), icon, nullptr, true);
            // A trash that is the side itself would receive the items where they already are, so
            // it counts as a failure and stops an interactive run.
            failure = true;
        }
        if (attempt != 0) Thread::YieldToNext();
    }
    // Combined with the old value so that a stop already requested is not lost.
    if (interactive) Fncts::ArretUrg = Fncts::ArretUrg || failure;
    return ceTrash;
}
