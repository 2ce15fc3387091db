#include "log/WinLog.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QPointer>

WinLog::WinLog() {
    SetTitle(Localisation::WinLog_Title());
    SetMenuBar(MenuBar1());
    SetBounds(120, 580, 700, 300);
    ListBoxLog = new DesktopListBox(this);
    ListBoxLog->SetName(QStringLiteral("ListBoxLog"));
    ListBoxLog->SetBounds(0, 40, 700, 260);
    PushButtCheck = new DesktopButton(this);
    PushButtCheck->SetName(QStringLiteral("PushButtCheck"));
    PushButtCheck->SetBounds(10, 8, 100, 24);
    PushButtEnregF = new DesktopButton(this);
    PushButtEnregF->SetName(QStringLiteral("PushButtEnregF"));
    PushButtEnregF->SetBounds(120, 8, 100, 24);
    PushButtEnregF->SetCaption(Localisation::Btn_Enreg());
    PopupEncodSrc = new DesktopPopupMenu(this);
    PopupEncodSrc->SetName(QStringLiteral("PopupEncodSrc"));
    PopupEncodSrc->SetBounds(230, 8, 180, 24);
    Opening = [this] { Event_Opening(); };
    CancelClosing = [this](bool appQuitting) { return Event_CancelClosing(appQuitting); };
    Activated = [] { app().NomFenetrFront = QStringLiteral("WinLog"); };
}

void WinLog::Event_Opening() {
    App& a = app();
    a.CreerEncodPopup(PopupEncodSrc);
    // A stored row past the reduced list stands for no offered encoding: UTF-8 then.
    const int row = a.WLogEncIndex;
    PopupEncodSrc->SetSelectedRowIndex(row >= 0 && row < PopupEncodSrc->RowCount() ? row : 0);
}

bool WinLog::Event_CancelClosing(bool) {
    const int row = PopupEncodSrc->SelectedRowIndex();
    app().WLogEncIndex = static_cast<std::int16_t>(row >= 0 ? row : 0);
    return false;
}

void WinLog::EcrEdFieldLog() {}

class WinLog* WinLog() {
    static QPointer<class WinLog> instance;
    if (!instance) instance = new class WinLog;
    return instance.data();
}

void LinkWinLog(AppWindowLinks& links) {
    links.WinLog = [] { return static_cast<DesktopWindow*>(WinLog()); };
    links.EcrEdFieldLog = [] { WinLog()->EcrEdFieldLog(); };
}
