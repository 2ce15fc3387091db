#pragma once

#include "framework/DesktopWindow.h"

class DesktopButton;
class DesktopListBox;
class DesktopPopupMenu;

// The log window; created hidden on first use.
class WinLog : public DesktopWindow {
public:
    WinLog();

    DesktopListBox* ListBoxLog = nullptr;
    DesktopButton* PushButtCheck = nullptr;
    DesktopButton* PushButtEnregF = nullptr;
    DesktopPopupMenu* PopupEncodSrc = nullptr;

    void Event_Opening();
    bool Event_CancelClosing(bool appQuitting);
    void EcrEdFieldLog();
};

class WinLog* WinLog();
