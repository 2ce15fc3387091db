// The two status pictures of the main window: the name dot and the picture of the mode.
#include "config/WinMain.h"
#include "mainwin/StatusPictures.h"

#include "framework/DesktopCanvas.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/Graphics.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsTexts.h"
#include "system/DiskQuery.h"
#include "texts/BundleResources.h"

#include <QColor>

namespace {

// Only the folders' own names count, never their paths or volumes.
NameDot NamesDot(const FolderItem& source, const FolderItem& target) {
    const QString a = Fncts::NrmStgEnc(source.Name());
    const QString b = Fncts::NrmStgEnc(target.Name());
    return a.compare(b, Qt::CaseInsensitive) == 0 ? NameDot::Green : NameDot::Yellow;
}

}  // namespace

NameDot NameDotFor(const FolderItem& source, const FolderItem& target) {
    if (!Fncts::PasNil_Existe_Alias(source, true) || !Fncts::PasNil_Existe_Alias(target, true)) return NameDot::Grey;
    return NamesDot(source, target);
}

void WinMain::CanvPtitRond_Paint(Graphics& g) {
    // Each folder is asked of its own disk off the main thread: one that does not answer leaves the dot grey.
    const auto there = [](const FolderItem& folder) {
        bool found = false;
        if (!folder.IsNil())
            DiskQuery::Ask<bool>({folder.NativePath()}, [folder] { return Fncts::PasNil_Existe_Alias(folder, true); },
                                 found);
        return found;
    };
    const NameDot dot =
        there(DossierSource) && there(DossierCible) ? NamesDot(DossierSource, DossierCible) : NameDot::Grey;
    const auto picture = dot == NameDot::Green    ? PtitPointVert()
                         : dot == NameDot::Yellow ? PtitPointJaune()
                                                  : PtitPointGris();
    if (picture) g.DrawPicture(*picture, 0, 0, g.Width(), g.Height());
}

void WinMain::CanvSyncMode_Paint(Graphics& g) {
    const int mode = RadGrpSyncMode ? RadGrpSyncMode->SelectedIndex() : -1;
    const auto picture = mode == 0 ? Mode0img() : mode == 1 ? Mode1img() : mode == 2 ? Mode2img() : nullptr;
    if (mode >= 0 && mode <= 2) {
        if (picture) g.DrawPicture(*picture, 0, 0, g.Width(), g.Height());
        return;
    }
    g.ClearRectangle(0, 0, CanvSyncMode->Width(), CanvSyncMode->Height());
    g.SetFontName(QStringLiteral("System"));
    g.SetFontSize(12);
    g.SetDrawingColor(CanvSyncMode->palette().color(QPalette::WindowText));  // readable in a dark palette too
    g.DrawText(QStringLiteral("Error !\nPlease contact the authors."), 10, 80, CanvSyncMode->Width() - 20);
}
