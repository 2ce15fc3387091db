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

namespace {

template <class T>
T* place(DesktopWindow* w, const char* name, int left, int top, int width, int height) {
    auto* c = new T(w);
    c->SetName(QString::fromLatin1(name));
    c->SetBounds(left, top, width, height);
    return c;
}

}  // namespace

WinMain::WinMain() {
    SetTitle(QStringLiteral("Velutra"));
    SetMenuBar(MenuBar1());
    SetBounds(120, 120, 560, 420);

    PushButtSource = place<DesktopButton>(this, "PushButtSource", 20, 20, 120, 24);
    PushButtCible = place<DesktopButton>(this, "PushButtCible", 20, 50, 120, 24);
    PushButtInvDoss = place<DesktopButton>(this, "PushButtInvDoss", 150, 35, 30, 24);
    RadGrpSyncMode = place<DesktopRadioGroup>(this, "RadGrpSyncMode", 20, 85, 240, 70);
    RadGrpSyncMode->SetInitialValue(QStringLiteral("0\n1\n2"));
    RadGrpSyncMode->SetSelectedIndex(0);
    int top = 160;
    for (auto [member, name] : {std::pair{&CheckBoxGererDate, "CheckBoxGererDate"},
                                {&CheckBoxRemplRecent, "CheckBoxRemplRecent"},
                                {&CheckBoxEffDirectElts, "CheckBoxEffDirectElts"},
                                {&CheckBoxTrashIfBegin, "CheckBoxTrashIfBegin"},
                                {&CheckBoxIgnorElt, "CheckBoxIgnorElt"},
                                {&CheckBoxPremNiv, "CheckBoxPremNiv"},
                                {&CheckBoxPasIgnor, "CheckBoxPasIgnor"},
                                {&CheckBoxMngInv, "CheckBoxMngInv"},
                                {&CheckBoxSyncIc, "CheckBoxSyncIc"},
                                {&CheckBoxSimu, "CheckBoxSimu"},
                                {&CheckBoxLierNav, "CheckBoxLierNav"}}) {
        *member = place<DesktopCheckBox>(this, name, 20, top, 200, 20);
        top += 22;
    }
    EditFieldTrashBegin = place<DesktopTextField>(this, "EditFieldTrashBegin", 280, 160, 120, 22);
    EditFieldIgnorElt = place<DesktopTextField>(this, "EditFieldIgnorElt", 280, 245, 260, 22);
    EditFieldPasIgnor = place<DesktopTextField>(this, "EditFieldPasIgnor", 280, 300, 260, 22);
    PopupBarOutils = place<DesktopPopupMenu>(this, "PopupBarOutils", 280, 340, 120, 24);
    PopupBarOutils->SetInitialValue(QStringLiteral("0\n1\n2"));
    PopupConfig = place<DesktopPopupMenu>(this, "PopupConfig", 280, 20, 200, 24);
    PopupConfig->AddRow(Localisation::Txt_LastConfig());
    PopupConfig->SetSelectedRowIndex(0);
    PopupConfig->SelectionChanged = [this] { PopupConfig_SelectionChanged(); };
    PushButtAddConfig = place<DesktopButton>(this, "PushButtAddConfig", 490, 20, 24, 24);
    PushButtAddConfig->SetCaption(QStringLiteral("+"));
    PushButtAddConfig->Pressed = [this] { PushButtAddConfig_Pressed(); };
    PushButtDelConfig = place<DesktopButton>(this, "PushButtDelConfig", 520, 20, 24, 24);
    PushButtDelConfig->SetCaption(QStringLiteral("-"));
    PushButtDelConfig->Pressed = [this] { PushButtDelConfig_Pressed(); };
    StTextDossSource = place<DesktopLabel>(this, "StTextDossSource", 190, 50, 80, 20);
    StTextDossSource->SetText(Localisation::Txt_Attente());
    StTextDossCible = place<DesktopLabel>(this, "StTextDossCible", 190, 70, 80, 20);
    StTextDossCible->SetText(Localisation::Txt_Attente());
    PushButtSync = place<DesktopButton>(this, "PushButtSync", 420, 380, 120, 28);
    PushButtSync->SetCaption(Localisation::Btn_Sync());
    PushButtSync->SetEnabled(false);
    SegButtAffLog = place<DesktopSegmentedButton>(this, "SegButtAffLog", 20, 390, 30, 22);
    SegButtAffLog->AddSegment(QStringLiteral("J"));
    SegButtAffBatch = place<DesktopSegmentedButton>(this, "SegButtAffBatch", 55, 390, 30, 22);
    SegButtAffBatch->AddSegment(QStringLiteral("B"));
    SegButtAffRegl = place<DesktopSegmentedButton>(this, "SegButtAffRegl", 90, 390, 30, 22);
    SegButtAffRegl->AddSegment(QStringLiteral("R"));
    SegButtAffRegl->Pressed = [this](int segment) { SegButtAffRegl_Pressed(segment); };

    TimerAddTxtTrash = new Timer(this);
    TimerAddTxtTrash->SetPeriod(10);
    TimerAddTxtTrash->Action = [this] { TimerAddTxtTrash_Action(); };
    TimerFinWMOpen = new Timer(this);
    TimerFinWMOpen->SetPeriod(50);
    TimerFinWMOpen->Action = [this] { TimerFinWMOpen_Action(); };
    URLCnctVerMaJ = new URLConnection(this);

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

void WinMain::ActButtSource(const FolderItem&) {}
void WinMain::ActButtCible(const FolderItem&) {}
void WinMain::ActButtSync() {}
void WinMain::FaireArretUrg() {}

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
