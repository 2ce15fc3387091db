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
class DesktopPopupMenu;
class DesktopRadioGroup;
class DesktopSlider;
class DesktopTextField;

// The preferences window: movable-modal, one at a time, left only through OK (commits every
// control to App and Fncts) or Cancel (commits nothing). A fresh window for each opening.
class WinPrefs : public DesktopWindow {
public:
    WinPrefs();

    bool DrapMovableModal = false;
    bool DrapMenuTemp = false;
    QString MemNomHistTrash;
    bool InitWinPref = false;

    void Layout();
    void CreateControls();
    void _CreateControls0();

    DesktopGroupBox* GroupBox1 = nullptr;
    DesktopRadioGroup* RadGrpAmovTrash = nullptr;
    DesktopTextField* TextFieldNomHistTrash = nullptr;
    DesktopButton* PushButtOk = nullptr;
    DesktopButton* PushButtAnnuler = nullptr;
    DesktopCheckBox* CheckBoxAutoUpdt = nullptr;
    DesktopCheckBox* CheckBoxCoulListLog = nullptr;
    DesktopCheckBox* CheckBoxRelPathLog = nullptr;
    DesktopCheckBox* CheckBoxOuvLogLch = nullptr;
    DesktopCheckBox* CheckBoxAlertReglDef = nullptr;
    DesktopCheckBox* CheckBoxAffHlpTg = nullptr;
    DesktopTextField* TextFieldTimeOutCopy = nullptr;
    DesktopLabel* StTextTimeOutCopy = nullptr;
    DesktopCheckBox* CheckBoxOuvLogApS = nullptr;
    DesktopPopupMenu* PopupDelTrash = nullptr;
    std::vector<DesktopLabel*> LabBlockUISet;
    // Member `index` of the covering-label set; OutOfBoundsException when there is none.
    DesktopLabel* LabBlockUI(std::int64_t index) const;
    DesktopCheckBox* CheckBoxSfCopiDel = nullptr;
    DesktopLabel* StTextVolume = nullptr;
    DesktopSlider* SliderVol = nullptr;
    DesktopCheckBox* CheckBoxExtAliasLnk = nullptr;
    DesktopPopupMenu* PopupLstBxFontNom = nullptr;
    DesktopPopupMenu* PopupLstBxFontTaille = nullptr;
    DesktopLabel* LabelFontListBox = nullptr;
    DesktopPopupMenu* PopupLstBxFontHaut = nullptr;
    DesktopCheckBox* CheckBoxHighCpu = nullptr;

    void TextFieldNomHistTrash_TextChanged();
    void PushButtOk_Pressed();
    void PushButtAnnuler_Pressed();
    void CheckBoxAffHlpTg_ValueChanged();
    void TextFieldTimeOutCopy_TextChanged();
    void PopupDelTrash_SelectionChanged();
    void LabBlockUI_Opening();
    void SliderVol_ValueChanged();
    void PopupLstBxFontNom_SelectionChanged();
    void PopupLstBxFontTaille_SelectionChanged();
    void PopupLstBxFontHaut_SelectionChanged();

    bool Event_CancelClosing(bool appQuitting);
    void Event_Opening();
    void Event_Activated();

    // The window has closed (it is deleted soon after); the accessor then makes a new one.
    bool HasClosed() const { return closedDone_; }

    // Left edge of a window `width` wide centred over a main window, kept on the first screen.
    static int PlaceLeft(int mainLeft, int mainWidth, int width, int screenWidth);
    // The whole number a row or field text starts with ("+3" 3, "--" 0), as Val reads it.
    static int ValTexte(const QString& text);
    // The copy time-out shown when the stored one cannot be used.
    static constexpr std::uint16_t TimeOutDefaut = 240;

private:
    void AffMasqHelpTag(const QString& ctrlName, const QString& newTag);
    void UpdtFontListBox(const QString& name, int size, int extraHeight);
    void CreerPopupFonts(bool rescan);
    void PreviewPopups();
    // The time-out the field falls back to: the stored one when it is in range, else the default.
    std::uint16_t TimeOutRepli() const;

    bool closedDone_ = false;
    // The font popups are being refilled: their handlers wait for the end.
    bool fillingFonts_ = false;
};

// The open preferences window, or a new one.
class WinPrefs* WinPrefs();
