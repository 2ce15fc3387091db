#pragma once

#include "framework/DesktopWindow.h"

class DesktopButton;
class DesktopCheckBox;
class DesktopPopupMenu;
class DesktopRadioGroup;
class DesktopTextField;

// The per-configuration settings window; created hidden on first use.
class WinRegl : public DesktopWindow {
public:
    WinRegl();

    DesktopButton* PushButtReglDef = nullptr;
    DesktopTextField* TextFieldMargeTps = nullptr;
    DesktopPopupMenu* PopupDecHor = nullptr;
    DesktopCheckBox* CheckBoxDossPack = nullptr;
    DesktopCheckBox* CheckBoxDossExtFich = nullptr;
    DesktopCheckBox* CheckBoxRenomCass = nullptr;
    DesktopRadioGroup* RadGrpUseCopy = nullptr;
    DesktopCheckBox* CheckBoxDittoNoRsrc = nullptr;
};

class WinRegl* WinRegl();
