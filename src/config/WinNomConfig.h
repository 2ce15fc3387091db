#pragma once

#include "framework/DesktopWindow.h"

#include <QString>
#include <cstdint>
#include <vector>

class DesktopButton;
class DesktopLabel;
class DesktopTextField;

// The small movable-modal dialog in which the user names the settings being saved. It starts
// with WinMain::NomConfig and hands back, in the same field, the typed name (Save) or ""
// (Cancel); it cannot be closed any other way.
class WinNomConfig : public DesktopWindow {
public:
    WinNomConfig();

    // Names are at most this many characters long.
    static constexpr int MaxNameLength = 28;
    // A configuration name fit for the store: without control characters or line and paragraph
    // separators (a name is one line of the preferences file), at most MaxNameLength characters.
    static QString CleanName(const QString& name);

    bool DrapMovableModal = false;
    bool DrapMenuTemp = false;

    void Layout();
    void CreateControls();
    void _CreateControls0();

    DesktopTextField* EditFieldNomConfig = nullptr;
    DesktopButton* PushButtAnnul = nullptr;
    DesktopButton* PushButtEnreg = nullptr;
    std::vector<DesktopLabel*> LabBlockUISet;
    DesktopLabel* LabBlockUI(std::int64_t index) const;

    void EditFieldNomConfig_TextChanged();
    void PushButtAnnul_Pressed();
    void PushButtEnreg_Pressed();
    void LabBlockUI_Opening();

    void Event_Opening();
    bool Event_CancelClosing(bool appQuitting);
    void Event_Activated();

    // The window has closed (it is deleted soon after); the accessor then makes a new one.
    bool HasClosed() const { return closedDone_; }

private:
    bool closedDone_ = false;
};

// The dialog's live instance; a new one after each close.
class WinNomConfig* WinNomConfig();
