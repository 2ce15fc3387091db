/*
 * Decides which menu items and window controls can be used, from shared flags: Fncts::DrapMenu,
 * SyncEnCours, LogSEnCours and the answers of DrapSyncEnab() and DrapBatchEnab().
 * Event_MenuBarSelected refreshes the menu bar, and EnableMenuBoutons does the same for the
 * controls of the windows. The latter leaves the sync button's text to CaptSyncSimu and ends with
 * EnableBtnsA, for controls that also depend on another control's value. These methods keep no
 * copy of what they read, so they must be called again after a flag or value changes.
 */
#include "app/App.h"

#include "app/Windows.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopUIControl.h"
#include "framework/DesktopWindow.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

namespace {

// A missing window or control is skipped silently, so callers may pass a window that is not built.
// A negative index looks up by name alone; 0 or more picks one of several controls sharing the
// name, as with TextFieldHrMnSc 0 and 1.
void enable(DesktopWindow* w, const char* name, bool value, int index = -1) {
    if (!w) return;
    const QString n = QString::fromLatin1(name);
    if (DesktopUIControl* c = index < 0 ? w->Control(n) : w->Control(n, index)) c->SetEnabled(value);
}

// Only segment 0 is read; a missing window or button counts as not selected.
bool segmentOn(DesktopWindow* w, const char* name) {
    auto* seg = w ? w->Find<DesktopSegmentedButton>(QString::fromLatin1(name)) : nullptr;
    return seg && seg->SegmentAt(0).Selected();
}

// A missing box reads as unchecked, so a caller that negates the result gets true for it.
bool checked(DesktopWindow* w, const char* name) {
    auto* box = w ? w->Find<DesktopCheckBox>(QString::fromLatin1(name)) : nullptr;
    return box && box->Value();
}

QString boolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

// With DrapMenu false and a sync running, the folder, sync and batch items go grey, while
// FichierStop and the window items stay usable as long as DrapDiagBox and DragDropOuv are false.
// MenuItem's result is used without a null test, so each name must exist.
void App::Event_MenuBarSelected() {
    const bool menu = Fncts::DrapMenu;
    AppWindowLinks& w = AppWindows();
    MenuItem(QStringLiteral("FichierChDossS"))->SetEnabled(menu);
    MenuItem(QStringLiteral("FichierChDossC"))->SetEnabled(menu);
    MenuItem(QStringLiteral("FichierSynchro"))->SetEnabled(menu && w.DrapSyncEnab() && !LogSEnCours);
    MenuItem(QStringLiteral("FichierBatchSync"))->SetEnabled(menu && w.DrapBatchEnab());
    MenuItem(QStringLiteral("FichierStop"))->SetEnabled(!menu && (SyncEnCours || LogSEnCours) && !Fncts::DrapDiagBox);
    MenuItem(QStringLiteral("ApplePrefs"))->SetEnabled(menu);
    const bool winItems = (menu || SyncEnCours || LogSEnCours) && !(Fncts::DrapDiagBox || DragDropOuv);
    for (const char* name : {"WinTteFenPplan", "WinFermer", "WinProgMenu", "WinLogMenu"}) {
        MenuItem(QString::fromLatin1(name))->SetEnabled(winItems);
    }
    if (winItems) CheckWinMenu();
    MenuItem(QStringLiteral("AideAide"))->SetEnabled(menu);
    MenuItem(QStringLiteral("AppleApropos"))->SetEnabled(menu);
    // A build without an update address has no update check: the item says so.
    const bool updates = !VersionFileAddress().isEmpty();
    DesktopMenuItem* check = MenuItem(QStringLiteral("AppleVMaJ"));
    check->SetEnabled(menu && updates);
    check->SetTooltip(updates ? QString() : Localisation::VMaJ_Indispo_HT());
}

void App::CheckWinMenu() {
    if (!Fncts::AinitProg) return;
    DesktopWindow* main = AppWindows().WinMain();
    QString front;
    // WinLog gets the mark only if it is in front and its segment in the main window is selected.
    // Any other front name, an empty one included, falls back to WinMain, which is shown if it was
    // not in front.
    if (segmentOn(main, "SegButtAffLog") && NomFenetrFront == QLatin1String("WinLog")) front = QStringLiteral("WinLog");
    if (front.isEmpty()) {
        if (NomFenetrFront != QLatin1String("WinMain") && main) main->Show();
        front = QStringLiteral("WinMain");
    }
    MenuItem(QStringLiteral("WinProgMenu"))->SetHasCheckMark(front == QLatin1String("WinMain"));
    MenuItem(QStringLiteral("WinLogMenu"))->SetHasCheckMark(front == QLatin1String("WinLog"));
}

void App::EnableMenuBoutons(bool batchWindow, bool otherWindows) {
    const bool menu = Fncts::DrapMenu;
    AppWindowLinks& links = AppWindows();
    if (batchWindow) {
        DesktopWindow* b = links.WinBatchIfBuilt();
        enable(b, "ListBoxBatch", menu);
        // ListBoxBatch follows DrapMenu alone; the controls below also need DrapBatchEnab().
        const bool batch = menu && links.DrapBatchEnab();
        enable(b, "EdFieldTimer", batch);
        enable(b, "SegButt_Jsem", batch);
        enable(b, "TextFieldHrMnSc", batch, 0);
        enable(b, "TextFieldHrMnSc", batch, 1);
        enable(b, "UpDwnArrHrMnSc", batch);
        enable(b, "CheckBoxBatchTtes", batch);
        enable(b, "STxtFieldMnSec", batch);
        enable(b, "CheckBoxBatchPrg", batch);
        enable(b, "PushButtBatchSync", batch);
    }
    if (!otherWindows) return;
    DesktopWindow* main = links.WinMain();
    // During a log the caption is left as it is. Otherwise the two false arguments make
    // CaptSyncSimu write the texts without checking them.
    if (!LogSEnCours) CaptSyncSimu(checked(main, "CheckBoxSimu"), false, false);
    if (segmentOn(main, "SegButtAffLog")) {
        DesktopWindow* log = links.WinLog();
        enable(log, "PushButtCheck", menu);
        enable(log, "PushButtEnregF", menu);
    }
    DesktopWindow* regl = links.WinRegl();
    for (const char* name : {"PushButtReglDef", "TextFieldMargeTps", "PopupDecHor", "CheckBoxDossPack",
                             "CheckBoxDossExtFich", "CheckBoxRenomCass", "RadGrpUseCopy", "CheckBoxDittoNoRsrc"}) {
        enable(regl, name, menu);
    }
    for (const char* name :
         {"PushButtSource", "PushButtCible", "RadGrpSyncMode", "CheckBoxGererDate", "CheckBoxEffDirectElts",
          "CheckBoxTrashIfBegin", "EditFieldTrashBegin", "CheckBoxIgnorElt", "EditFieldIgnorElt", "CheckBoxMngInv",
          "EditFieldPasIgnor", "CheckBoxSyncIc", "CheckBoxSimu", "CheckBoxLierNav", "PushButtInvDoss", "PopupConfig",
          "PushButtAddConfig", "SegButtAffBatch"}) {
        enable(main, name, menu);
    }
    EnableBtnsA();
}

// Each control here needs DrapMenu plus the value of the control that governs it. Index 0 of the
// mode group rules out CheckBoxRemplRecent, and row 0 of PopupConfig cannot be deleted; if the
// group or popup is missing, its dependent control is disabled.
void App::EnableBtnsA() {
    const bool menu = Fncts::DrapMenu;
    DesktopWindow* main = AppWindows().WinMain();
    if (!main) return;
    auto* mode = main->Find<DesktopRadioGroup>(QStringLiteral("RadGrpSyncMode"));
    auto* config = main->Find<DesktopPopupMenu>(QStringLiteral("PopupConfig"));
    enable(main, "CheckBoxRemplRecent",
           menu && checked(main, "CheckBoxGererDate") && mode && mode->SelectedIndex() != 0);
    enable(main, "CheckBoxPremNiv", menu && checked(main, "CheckBoxIgnorElt"));
    enable(main, "CheckBoxPasIgnor", menu && !checked(main, "CheckBoxMngInv"));
    enable(main, "PopupBarOutils", menu && checked(main, "CheckBoxSyncIc"));
    enable(main, "PushButtDelConfig", menu && config && config->SelectedRowIndex() != 0);
}

// Works out the caption for the present state, then writes it or, with verifyOnly, compares and
// reports. During a sync the button reads Btn_Arreter while the menu item keeps the simulate or
// synchronise text. checkEnabling adds a report on the enabled states in either mode.
void App::CaptSyncSimu(bool simu, bool verifyOnly, bool checkEnabling) {
    AppWindowLinks& links = AppWindows();
    DesktopWindow* main = links.WinMain();
    auto* button = main ? main->Find<DesktopButton>(QStringLiteral("PushButtSync")) : nullptr;
    DesktopMenuItem* item = MenuItem(QStringLiteral("FichierSynchro"));
    const bool syncEnab = links.DrapSyncEnab();
    const bool s = Fncts::DrapMenu && syncEnab && !LogSEnCours;
    const QString m = simu ? Localisation::Btn_Simu() : Localisation::Btn_Sync();
    const QString itemText = Fncts::MenuLabEt(m, true, 0);  // an "&" of the text is no mnemonic mark
    QString c;
    if (SyncEnCours) {
        c = Localisation::Btn_Arreter();
        if (checkEnabling && s) {
            MessageBox(QStringLiteral("Error !\nPlease contact the authors. CaptSyncSimu\n\nPushButtSync.Caption is '") +
                       c + QStringLiteral("' FichierSynchro is Enabled, it shouldn't."));
        }
    } else {
        c = m;
        const bool buttonEnabled = button && button->Enabled();
        // All three values must agree. With syncEnab true, the button enabled and DrapMenu false
        // they are true, true and false, so the message appears.
        if (checkEnabling && !(syncEnab == buttonEnabled && buttonEnabled == s)) {
            MessageBox(QStringLiteral("Error !\nPlease contact the authors. CaptSyncSimu, they should be equal :\n\n"
                                      "DrapSyncEnab = ") +
                       boolText(syncEnab) + QStringLiteral("\nPushButtSync.Enabled = ") + boolText(buttonEnabled) +
                       QStringLiteral("\nTpFichierSynchroEnabled = ") + boolText(s));
        }
    }
    if (verifyOnly) {
        if ((button && button->Caption() != c) || item->Text() != itemText) {
            MessageBox(QStringLiteral("Error !\nPlease contact the authors. CaptSyncSimu\n\nPushButtSync.Caption should be '") +
                       c + QStringLiteral("'\nFichierSynchro.Value should be '") + m + QStringLiteral("'"));
        }
        return;
    }
    if (button) button->SetCaption(c);
    item->SetText(itemText);
}
