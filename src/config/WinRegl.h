#pragma once

#include "texts/MenuBar1Items.h"

#include "framework/DesktopWindow.h"
#include "helpers/FnctsWindows.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class DesktopButton;
class DesktopCheckBox;
class DesktopGroupBox;
class DesktopLabel;
class DesktopMenuItem;
class DesktopPopupMenu;
class DesktopRadioGroup;
class DesktopTextField;

// The additional settings of the configuration the main window has loaded: time margin, time
// offset of the target files, folders kept whole, case-only renaming and the copy method.
// One instance, created hidden on first use; the main window's settings toggle shows and hides it.
class WinRegl : public DesktopWindow, public MenuBar1Items {
public:
    WinRegl();

    // ---- creators ----
    void Layout();
    void CreateControls();
    void _CreateControls0();

    // ---- controls, in creation order ----
    DesktopGroupBox* GroupBox1 = nullptr;
    DesktopRadioGroup* RadGrpUseCopy = nullptr;
    DesktopCheckBox* CheckBoxDittoNoRsrc = nullptr;
    DesktopLabel* StTextMargTps = nullptr;
    DesktopCheckBox* CheckBoxDossPack = nullptr;
    DesktopLabel* StTextDossPackExt = nullptr;
    DesktopCheckBox* CheckBoxDossExtFich = nullptr;
    DesktopButton* PushButtReglDef = nullptr;
    DesktopPopupMenu* PopupDecHor = nullptr;
    DesktopLabel* LabelDecHor = nullptr;
    DesktopCheckBox* CheckBoxRenomCass = nullptr;
    // The covering-label set: element 0 is made with the window, element 1 is its clone.
    std::vector<DesktopLabel*> LabBlockUISet;
    DesktopLabel* LabBlockUI(std::int64_t index) const;
    DesktopTextField* TextFieldMargeTps = nullptr;

    // ---- control handlers ----
    void RadGrpUseCopy_SelectionChanged();
    void CheckBoxDittoNoRsrc_ValueChanged();
    void CheckBoxDossPack_ValueChanged();
    void CheckBoxDossExtFich_ValueChanged();
    void PushButtReglDef_Pressed();
    void PopupDecHor_SelectionChanged();
    void CheckBoxRenomCass_ValueChanged();
    void LabBlockUI_Opening();
    void TextFieldMargeTps_TextChanged();

    // ---- window events ----
    bool Event_CancelClosing(bool appQuitting);
    void Event_Opening();
    bool Event_KeyDown(const QString& key);
    void Event_Moved();
    void Event_Activated();

    // ---- public methods ----
    void AffMasqHelpTag(const QString& ctrlKey, const QString& newTag);
    // True when the additional settings in force differ from their defaults; the shell copy's
    // resource-fork choice counts only with `all` or while a shell copy is chosen.
    bool VrifReglDef(bool all);
    void RePosFenetr(bool followMain, bool optionKey);

    // The offset popup's row for an offset in seconds (nearest whole hour), or -1 when that
    // hour lies outside -23..+23; and the offset a row stands for.
    static int RowForDecHor(std::int32_t seconds);
    static std::int32_t DecHorForRow(int row);
    // The margin field's text as the margin rule reads it: leading zeros dropped, "" as "0".
    static QString NormMargeText(const QString& text);

private:
    friend struct WinReglTestAccess;

    // Where the window goes when no place of its own is known (content top left).
    QPoint PlaceParDefaut() const;

    // Placement relative to the main window, recorded by RePosFenetr.
    Fncts::DecalageSuiveur Decalage;
    // The saved help tags (Fncts::CmAffMasqHelpTag's table).
    QStringList MemRctCtrlNomHlpTgTxt;
};

// The settings window, created hidden on first use.
class WinRegl* WinRegl();
