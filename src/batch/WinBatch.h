#pragma once

#include "framework/DesktopWindow.h"

class DesktopButton;
class DesktopCheckBox;
class DesktopLabel;
class DesktopListBox;
class DesktopSegmentedButton;
class DesktopTextField;

// The batch window; created hidden on first use.
class WinBatch : public DesktopWindow {
public:
    WinBatch();

    // A batch is possible (window shown, at least one configuration marked).
    bool DrapBatchEnab = false;

    DesktopListBox* ListBoxBatch = nullptr;
    DesktopTextField* EdFieldTimer = nullptr;
    DesktopSegmentedButton* SegButt_Jsem = nullptr;
    DesktopTextField* TextFieldHrMnSc[3] = {nullptr, nullptr, nullptr};
    DesktopCheckBox* CheckBoxBatchTtes = nullptr;
    DesktopLabel* STxtFieldMnSec = nullptr;
    DesktopCheckBox* CheckBoxBatchPrg = nullptr;
    DesktopButton* PushButtBatchSync = nullptr;

    void ActButtBatchSync();
};

class WinBatch* WinBatch();
