// Least stand-ins for main-window methods that other parts of the program own (run
// preparation and the main window's layout). Each is replaced by the real one there.
#include "config/WinMain.h"

#include "config/WinRegl.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopSegmentedButton.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

namespace {

QString pathTextOrNone(const FolderItem& folder) {
    if (!folder) return Localisation::Txt_Attente();
    try {
        return Fncts::AbsPath_f(folder, true);
    } catch (...) {
        return Localisation::Txt_Attente();
    }
}

}  // namespace

void WinMain::UpdtSyncEnab(bool showPaths) {
    if (DossierSource && !(DossierSource.Exists() && DossierSource.IsFolder())) DossierSource = FolderItem();
    if (DossierCible && !(DossierCible.Exists() && DossierCible.IsFolder())) DossierCible = FolderItem();
    if (showPaths) {
        if (StTextDossSource) StTextDossSource->SetText(pathTextOrNone(DossierSource));
        if (StTextDossCible) StTextDossCible->SetText(pathTextOrNone(DossierCible));
    }
    DrapSyncEnab = bool(DossierSource) && bool(DossierCible);
}

void WinMain::VmemeNomVol() {}

void WinMain::TabIgnorElts(const QString& list, bool ignoreLists) {
    QStringList entries = list.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!ignoreLists) {
        MemPasIgnor = entries;
        return;
    }
    MemIgnorEltNom.clear();
    MemIgnorEltExt.clear();
    for (const QString& e : entries) {
        if (e.startsWith(QLatin1Char('.')) && e.count(QLatin1Char('.')) == 1) MemIgnorEltExt << e;
        else MemIgnorEltNom << e;
    }
}

QString WinMain::TextIgnorElts(bool ignoreLists) {
    if (!ignoreLists) return MemPasIgnor.join(QLatin1Char(':'));
    return (MemIgnorEltNom + MemIgnorEltExt).join(QLatin1Char(':'));
}

QString WinMain::StTextLire(const QString& shown) {
    QString t = shown;
    t.remove(QLatin1Char('\n'));
    return t;
}

void WinMain::SegButtAffRegl_Pressed(int) {
    DesktopSegmentedButton::Segment segment = SegButtAffRegl->SegmentAt(0);
    if (segment.Selected()) {
        WinRegl()->Show();
        if (segment.Caption().size() > 1) segment.SetCaption(segment.Caption().left(1));
    } else {
        VrifAlertReglDef(false, false);
        WinRegl()->Hide();
    }
}
