#pragma once

#include "framework/DesktopWindow.h"
#include "framework/FolderItem.h"

class DesktopButton;
class DesktopCheckBox;
class DesktopPopupMenu;
class DesktopRadioGroup;
class DesktopSegmentedButton;
class DesktopTextField;
class Timer;
class URLConnection;

// The main window. Created once at start-up and kept for the whole run of the program.
class WinMain : public DesktopWindow {
public:
    WinMain();

    // Run state.
    bool DrapSyncEnab = false;

    // Controls.
    DesktopButton* PushButtSource = nullptr;
    DesktopButton* PushButtCible = nullptr;
    DesktopButton* PushButtInvDoss = nullptr;
    DesktopButton* PushButtAddConfig = nullptr;
    DesktopButton* PushButtDelConfig = nullptr;
    DesktopButton* PushButtSync = nullptr;
    DesktopRadioGroup* RadGrpSyncMode = nullptr;
    DesktopCheckBox* CheckBoxGererDate = nullptr;
    DesktopCheckBox* CheckBoxRemplRecent = nullptr;
    DesktopCheckBox* CheckBoxEffDirectElts = nullptr;
    DesktopCheckBox* CheckBoxTrashIfBegin = nullptr;
    DesktopCheckBox* CheckBoxIgnorElt = nullptr;
    DesktopCheckBox* CheckBoxPremNiv = nullptr;
    DesktopCheckBox* CheckBoxPasIgnor = nullptr;
    DesktopCheckBox* CheckBoxMngInv = nullptr;
    DesktopCheckBox* CheckBoxSyncIc = nullptr;
    DesktopCheckBox* CheckBoxSimu = nullptr;
    DesktopCheckBox* CheckBoxLierNav = nullptr;
    DesktopTextField* EditFieldTrashBegin = nullptr;
    DesktopTextField* EditFieldIgnorElt = nullptr;
    DesktopTextField* EditFieldPasIgnor = nullptr;
    DesktopPopupMenu* PopupBarOutils = nullptr;
    DesktopPopupMenu* PopupConfig = nullptr;
    DesktopSegmentedButton* SegButtAffLog = nullptr;
    DesktopSegmentedButton* SegButtAffBatch = nullptr;
    DesktopSegmentedButton* SegButtAffRegl = nullptr;

    // Timers and the update request.
    Timer* TimerAddTxtTrash = nullptr;
    Timer* TimerFinWMOpen = nullptr;
    URLConnection* URLCnctVerMaJ = nullptr;

    void Event_Opening();
    void TimerAddTxtTrash_Action();
    void TimerFinWMOpen_Action();

    void ActButtSource(const FolderItem& item);
    void ActButtCible(const FolderItem& item);
    void ActButtSync();
    void FaireArretUrg();
    void AddTxtTrash(const FolderItem& item);
};

// The main window, created (and opened) on first use.
class WinMain* WinMain();
