// Change handlers of the option controls: a change the user makes detaches the settings on
// screen from the named configuration; one the program makes while filling them does not.
#include "config/WinMain.h"

#include "app/App.h"
#include "framework/DesktopCheckBox.h"
#include "framework/MessageBox.h"
#include "helpers/FnctsState.h"

namespace {
void UserEdit(class WinMain& w) {
    if (Fncts::AinitProg) w.ChangeConfig(-1);
}
QString TrueFalse(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
}  // namespace

void WinMain::RadGrpSyncMode_SelectionChanged() { UserEdit(*this); }
void WinMain::CheckBoxGererDate_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxRemplRecent_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxTrashIfBegin_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxIgnorElt_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxSyncIc_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxPremNiv_ValueChanged() { UserEdit(*this); }
void WinMain::PopupBarOutils_SelectionChanged() { UserEdit(*this); }
void WinMain::CheckBoxPasIgnor_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxMngInv_ValueChanged() { UserEdit(*this); }
void WinMain::CheckBoxEffDirectElts_ValueChanged() { UserEdit(*this); }

// Also keeps the Synchronise captions in step with the simulation setting, whoever changed it.
void WinMain::CheckBoxSimu_ValueChanged() {
    App& a = app();
    const bool value = CheckBoxSimu->Value();
    if (Fncts::AinitProg) {
        ChangeConfig(-1);
        if (!Fncts::DrapMenu || a.SyncEnCours) {
            MessageBox(QStringLiteral("Error !\nPlease contact the authors. CheckBoxSimu.Action\n\nDrapMenu = ") +
                       TrueFalse(Fncts::DrapMenu) + QStringLiteral(" should be True\nApp.SyncEnCours = ") +
                       TrueFalse(a.SyncEnCours) + QStringLiteral(" should be False"));
        }
        a.CaptSyncSimu(value, false, true);
    } else if (Fncts::DrapMenu || a.SyncEnCours) {
        a.CaptSyncSimu(value, false, false);
    } else {
        a.CaptSyncSimu(value, true, false);
    }
}

void WinMain::PushButtSync_Pressed() { ActButtSync(); }
