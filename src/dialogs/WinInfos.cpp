#include "dialogs/WinInfos.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "texts/Localisation.h"

#include <QPointer>

WinInfos::WinInfos() {
    SetTitle(Localisation::Menu_AppleApropos());
    SetType(Types::MovableModal);
    SetBounds(220, 220, 360, 160);
    StTextVersion = new DesktopLabel(this);
    StTextVersion->SetName(QStringLiteral("StTextVersion"));
    StTextVersion->SetBounds(20, 20, 320, 80);
    StTextVersion->SetMultiline(true);
    StTextVersion->SetText(app().Description + QStringLiteral(" ") + app().Version + QStringLiteral("\n") +
                           app().Copyright);
    PushButtOk = new DesktopButton(this);
    PushButtOk->SetName(QStringLiteral("PushButtOk"));
    PushButtOk->SetBounds(250, 120, 90, 26);
    PushButtOk->SetCaption(Localisation::Btn_Ok());
    PushButtOk->SetDefault(true);
    PushButtOk->Pressed = [this] { Close(); };
}

class WinInfos* WinInfos() {
    static QPointer<class WinInfos> instance;
    if (!instance) instance = new class WinInfos;
    return instance.data();
}

void LinkWinInfos(AppWindowLinks& links) {
    links.ShowModalWinInfos = [] { WinInfos()->ShowModal(); };
}
