// Choice of the trash folder of each side of a folder pair.

#include "config/WinMain.h"

#include "app/App.h"
#include "fileops/CopyState.h"
#include "framework/DesktopCheckBox.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "core/Thread.h"
#include "helpers/Fncts.h"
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
    QString out = Fncts::FracTexte(text, 1);
    for (int i = 0; i < values.size(); ++i) out += values[i] + Fncts::FracTexte(text, i + 2);
    return out;
}

QString Join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The device of the nearest existing folder on the way up from path.
bool DeviceOf(QString path, dev_t* device) {
    for (;;) {
        struct stat st;
        if (::stat(ToNative(path).constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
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
    return seen == 1;
}

bool SameFolder(const FolderItem& a, const FolderItem& b) {
    if (a.URLPath() == b.URLPath()) return true;
    return a.Exists() && b.Exists() && PathIdentity::SameItem(a.NativePath(), b.NativePath());
}

}  // namespace

bool WinMain::DefDossTrshB(const QString& volumeName) { return PerUserTrashUsable(Volumes::ByName(volumeName)); }

FolderItem WinMain::DefDossTrash(const FolderItem& side, bool interactive, const QString& sideName) {
    App& a = app();
    EnsureCopyMembers(*this);  // main thread: the copy members exist before a run needs them
    std::int16_t tamp = (CheckBoxEffDirectElts && CheckBoxEffDirectElts->Value()) ? 2 : a.IndDelTrash;
    int attempt = 1;
    bool first = true;
    bool failure = false;
    bool drapVolDem = false;
    FolderItem ceVol;
    Volume vol;
    FolderItem ceTrash;

    while (attempt != 0) {
        failure = false;
        if (tamp == 2) {
            ceTrash = FolderItem();
        } else {
            if (first) {
                ceVol = side.IsNil() ? FolderItem() : Fncts::Volume_f(side);
                vol = side.IsNil() ? Volume() : Volumes::ForPath(side.NativePath());
            }
            const TrashLocation home = Trash::HomeTrash(interactive);
            ceTrash = home.IsNil() ? FolderItem() : FolderItem(home.root);
            const bool trashPresent = !ceTrash.IsNil() && (ceTrash.Exists() || !interactive);
            if (ceVol.IsNil() || !ceVol.Exists() || !trashPresent) {
                InternalError(QStringLiteral("DefDossTrash, CeDossVol and/or CeDossTrash are Nil or not exist.\n") +
                              (ceVol.IsNil() ? QStringLiteral(" CeDossVol = Nil")
                                             : QStringLiteral(" CeDossVol = '") + ceVol.NativePath() +
                                                   QStringLiteral("' , exist : ") +
                                                   (ceVol.Exists() ? QStringLiteral("True") : QStringLiteral("False"))) +
                              QStringLiteral("\n") +
                              (ceTrash.IsNil() ? QStringLiteral(" CeDossTrash = Nil")
                                               : QStringLiteral(" CeDossTrash = '") + ceTrash.NativePath() +
                                                     QStringLiteral("' , exist : False")));
                failure = true;
            } else {
                const QString volRoot = vol.IsNil() ? ceVol.NativePath() : vol.path;
                if (first) {
                    dev_t sideDev = 0, trashDev = 0;
                    drapVolDem = DeviceOf(side.NativePath(), &sideDev) && DeviceOf(home.root, &trashDev) &&
                                 sideDev == trashDev;
                }
                if (tamp == 1) {
                    if (first && !drapVolDem) tamp = a.IndAmovTrash;
                } else if (tamp != 0) {
                    InternalError(QStringLiteral("DefDossTrash, App.IndDelTrash = ") + QString::number(a.IndDelTrash));
                    failure = true;
                }
                if (!failure) {
                    switch (tamp) {
                    case 0: {
                        const QString path = Join(drapVolDem ? QDir::homePath() : volRoot, a.NomDossHistTrash);
                        ceTrash = FolderItem(path);
                        // Only a real folder owned by the user receives the items.
                        if (interactive && Trash::UserFolder(path, true).IsNil()) failure = true;
                        break;
                    }
                    case 1:
                        break;
                    case 2:
                        ceTrash = FolderItem();
                        break;
                    case 3: {
                        if (PerUserTrashUsable(vol)) {
                            // Made by the first item that goes in: a run that deletes nothing leaves
                            // no empty trash at the volume's root.
                            const TrashLocation loc = Trash::VolumeTrash(volRoot, false);
                            ceTrash = FolderItem(Join(volRoot, QStringLiteral(".Trash-") + QString::number(::getuid())));
                            if (loc.IsNil() || (interactive && !Trash::WhyNotMakeable(loc).isEmpty()))
                                failure = true;
                            else
                                ceTrash = FolderItem(loc.root);
                        } else {
                            TrashLocation loc = Trash::RecycleFolder(volRoot);
                            if (loc.IsNil()) loc = Trash::UserFolder(Join(volRoot, a.NomDossHistTrash), false);
                            ceTrash = FolderItem(Join(volRoot, a.NomDossHistTrash));
                            if (loc.IsNil())
                                failure = true;
                            else
                                ceTrash = FolderItem(loc.root);
                        }
                        break;
                    }
                    default:
                        InternalError(QStringLiteral("DefDossTrash, TampIndTrash = ") + QString::number(tamp));
                        failure = true;
                    }
                }
            }
            first = false;
        }

        const QString caption1 = interactive ? Localisation::Btn_Arreter() : Localisation::Btn_Ok();
        const int icon = interactive ? 1 : 0;
        const int tried = attempt;
        attempt = 0;
        if (failure) {
            Fncts::BeepNbT(1);
            const QString impo = Fill(Localisation::Txt_DefDossTrash_impo(), {sideName});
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
                    tamp = answer == 2 ? 0 : 1;
                    attempt = tried + 1;
                }
            } else if (tamp == 0) {
                const int answer = Fncts::MyDialogBox(
                    impo + QStringLiteral("\n") + Localisation::StaticTextCasDiskAmov(),
                    Fill(Localisation::Txt_ErrSurDoss(), {ceTrash.NativePath()}), caption1,
                    Localisation::RdButtAmovTrash1(), Localisation::RdButtAmovTrash2(), icon, nullptr, true);
                if (answer == 2 || answer == 3) {
                    tamp = answer == 2 ? 1 : 2;
                    attempt = tried + 1;
                }
            } else {
                Fncts::MyDialogBox(impo, QString(), caption1, QString(), QString(), icon, nullptr, true);
            }
        } else if (!ceTrash.IsNil() && SameFolder(side, ceTrash)) {
            Fncts::BeepNbT(1);
            Fncts::MyDialogBox(Fill(Localisation::Txt_PasDossTrash(), {sideName}), QString(), caption1, QString(),
                               QString(), icon, nullptr, true);
            failure = true;
        }
        if (attempt != 0) Thread::YieldToNext();
    }
    if (interactive) Fncts::ArretUrg = Fncts::ArretUrg || failure;
    return ceTrash;
}
