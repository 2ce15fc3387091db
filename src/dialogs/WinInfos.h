#pragma once

#include "framework/DesktopWindow.h"

class DesktopButton;
class DesktopLabel;

// The About window, shown modally; a fresh instance per showing.
class WinInfos : public DesktopWindow {
public:
    WinInfos();

    DesktopLabel* StTextVersion = nullptr;
    DesktopButton* PushButtOk = nullptr;
};

class WinInfos* WinInfos();
