#include "dialogs/WinPrefs.h"

#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "texts/Localisation.h"

#include <QPointer>

WinPrefs::WinPrefs() {
    SetTitle(Localisation::WinPref_Title());
    SetType(Types::MovableModal);
    SetBounds(200, 200, 360, 200);
    PushButtOk = new DesktopButton(this);
    PushButtOk->SetName(QStringLiteral("PushButtOk"));
    PushButtOk->SetBounds(250, 160, 90, 26);
    PushButtOk->SetCaption(Localisation::Btn_Ok());
    PushButtOk->SetDefault(true);
    PushButtOk->Pressed = [this] { Close(); };
}

class WinPrefs* WinPrefs() {
    static QPointer<class WinPrefs> instance;
    if (!instance) instance = new class WinPrefs;
    return instance.data();
}

void LinkWinPrefs(AppWindowLinks& links) {
    links.ShowModalWinPrefs = [] { WinPrefs()->ShowModal(); };
}
