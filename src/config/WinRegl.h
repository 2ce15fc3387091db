#pragma once

#include "framework/DesktopWindow.h"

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
class WinRegl : public DesktopWindow {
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

    // ---- the window's view of the menu bar's items ----
    static DesktopMenuItem* MenuItemNamed(const QString& name);
    DesktopMenuItem* AideMenu() const { return MenuItemNamed(QStringLiteral("AideMenu")); }
    DesktopMenuItem* AppleVMaJ() const { return MenuItemNamed(QStringLiteral("AppleVMaJ")); }
    DesktopMenuItem* UntitledSeparator() const { return MenuItemNamed(QStringLiteral("UntitledSeparator")); }
    DesktopMenuItem* AppleApropos() const { return MenuItemNamed(QStringLiteral("AppleApropos")); }
    DesktopMenuItem* UntitledSeparator5() const { return MenuItemNamed(QStringLiteral("UntitledSeparator5")); }
    DesktopMenuItem* AideAide() const { return MenuItemNamed(QStringLiteral("AideAide")); }
    DesktopMenuItem* WinMenu() const { return MenuItemNamed(QStringLiteral("WinMenu")); }
    DesktopMenuItem* WinLogMenu() const { return MenuItemNamed(QStringLiteral("WinLogMenu")); }
    DesktopMenuItem* WinProgMenu() const { return MenuItemNamed(QStringLiteral("WinProgMenu")); }
    DesktopMenuItem* UntitledSeparator6() const { return MenuItemNamed(QStringLiteral("UntitledSeparator6")); }
    DesktopMenuItem* WinFermer() const { return MenuItemNamed(QStringLiteral("WinFermer")); }
    DesktopMenuItem* WinTteFenPplan() const { return MenuItemNamed(QStringLiteral("WinTteFenPplan")); }
    DesktopMenuItem* EditMenu() const { return MenuItemNamed(QStringLiteral("EditMenu")); }
    DesktopMenuItem* ApplePrefs() const { return MenuItemNamed(QStringLiteral("ApplePrefs")); }
    DesktopMenuItem* UntitledSeparator0() const { return MenuItemNamed(QStringLiteral("UntitledSeparator0")); }
    DesktopMenuItem* EditSelectAll() const { return MenuItemNamed(QStringLiteral("EditSelectAll")); }
    DesktopMenuItem* EditClear() const { return MenuItemNamed(QStringLiteral("EditClear")); }
    DesktopMenuItem* EditPaste() const { return MenuItemNamed(QStringLiteral("EditPaste")); }
    DesktopMenuItem* EditCopy() const { return MenuItemNamed(QStringLiteral("EditCopy")); }
    DesktopMenuItem* EditCut() const { return MenuItemNamed(QStringLiteral("EditCut")); }
    DesktopMenuItem* UntitledSeparator4() const { return MenuItemNamed(QStringLiteral("UntitledSeparator4")); }
    DesktopMenuItem* EditUndo() const { return MenuItemNamed(QStringLiteral("EditUndo")); }
    DesktopMenuItem* FichMenu() const { return MenuItemNamed(QStringLiteral("FichMenu")); }
    DesktopMenuItem* FichierQuitter() const { return MenuItemNamed(QStringLiteral("FichierQuitter")); }
    DesktopMenuItem* UntitledSeparator3() const { return MenuItemNamed(QStringLiteral("UntitledSeparator3")); }
    DesktopMenuItem* FichierStop() const { return MenuItemNamed(QStringLiteral("FichierStop")); }
    DesktopMenuItem* FichierBatchSync() const { return MenuItemNamed(QStringLiteral("FichierBatchSync")); }
    DesktopMenuItem* FichierSynchro() const { return MenuItemNamed(QStringLiteral("FichierSynchro")); }
    DesktopMenuItem* UntitledSeparator1() const { return MenuItemNamed(QStringLiteral("UntitledSeparator1")); }
    DesktopMenuItem* FichierChDossC() const { return MenuItemNamed(QStringLiteral("FichierChDossC")); }
    DesktopMenuItem* FichierChDossS() const { return MenuItemNamed(QStringLiteral("FichierChDossS")); }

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

    // Placement relative to the main window, recorded by RePosFenetr.
    std::int16_t DecalageL = 0;
    std::int16_t DecalageT = 0;
    std::int16_t MemWMw = 0;
    std::int16_t MemWMh = 0;
    // The saved help tags (Fncts::CmAffMasqHelpTag's table).
    QStringList MemRctCtrlNomHlpTgTxt;
};

// The settings window, created hidden on first use.
class WinRegl* WinRegl();
