// Least stand-ins for main-window methods that the main window's own part defines (path labels,
// the settings toggle). Each is replaced by the real one there.
#include "config/WinMain.h"

#include "config/WinRegl.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopSegmentedButton.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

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

void WinMain::StTextEcrire(DesktopLabel* label, const QString& pathText) {
    if (label) label->SetText(pathText);
}
