#pragma once

#include "framework/DesktopWindow.h"

class DesktopButton;

// The application preferences window, shown modally; a fresh instance per showing.
class WinPrefs : public DesktopWindow {
public:
    WinPrefs();

    DesktopButton* PushButtOk = nullptr;
};

class WinPrefs* WinPrefs();
