#include "config/WinMain.h"

#include "app/App.h"
#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopMenuItem.h"
#include "framework/Exceptions.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/MainThread.h"
#include "framework/Timer.h"
#include "framework/URLConnection.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QPointer>

WinMain::WinMain() {
    Layout();
    CreateControls();

    Activated = [] { app().NomFenetrFront = QStringLiteral("WinMain"); };
    // Closing the main window ends the program.
    Closing = [] { PostToMainThread([] { DesktopApplication::Quit(); }); };
}

void WinMain::Event_Opening() {
    App& a = app();
    a.DrapOkQuit = false;
    a.NomFenetrFront = QStringLiteral("WinMain");
    a.RepFitemCp.clear();
    a.TampCloseLog = false;
    a.TampOpenLog = false;
    a.DragDropAlerte = false;
    a.DragDropOuv = false;
    a.SyncEnCours = false;
    a.LogSEnCours = false;
    a.SelLBoxBatch = true;
    a.DateDuJour = DateTime::Now();
    a.PrefsCharger();
    TimerFinWMOpen->SetRunMode(Timer::RunModes::Single);
}

// Ends the start-up: the interface becomes free, and the window shows unless the launch only
// brought items to rename.
void WinMain::TimerFinWMOpen_Action() {
    App& a = app();
    Fncts::AinitProg = true;
    Fncts::DrapMenu = true;
    a.DemarrageFini = true;
    a.EnableMenuBoutons(true, true);
    if (!a.DragDropOuv) Show();
}

DesktopMenuItem* WinMain::MenuItemNamed(const QString& name) { return MenuBar1()->Child(name); }

DesktopLabel* WinMain::LabBlockUI(std::int64_t index) const {
    if (index < 0 || index >= std::int64_t(LabBlockUISet.size()))
        throw OutOfBoundsException(QStringLiteral("LabBlockUI(%1)").arg(index));
    return LabBlockUISet[size_t(index)];
}

class WinMain* WinMain() {
    static QPointer<class WinMain> instance;
    if (!instance) {
        instance = new class WinMain;
        instance->Event_Opening();
    }
    return instance.data();
}

void LinkWinMain(AppWindowLinks& links) {
    links.WinMain = [] { return static_cast<DesktopWindow*>(WinMain()); };
    links.DrapSyncEnab = [] { return WinMain()->DrapSyncEnab; };
    links.ActButtSource = [](const FolderItem& item) { WinMain()->ActButtSource(item); };
    links.ActButtCible = [](const FolderItem& item) { WinMain()->ActButtCible(item); };
    links.ActButtSync = [] { WinMain()->ActButtSync(); };
    links.FaireArretUrg = [] { WinMain()->FaireArretUrg(); };
    links.SendVerMaJ = [](const QString& method, const QString& url, int timeout) {
        WinMain()->URLCnctVerMaJ->Send(method, url, timeout);
    };
    links.TimerAddTxtTrash = [] { return WinMain()->TimerAddTxtTrash; };
}
