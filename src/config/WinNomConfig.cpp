/*
 * Asks for a configuration name and returns it through WinMain's NomConfig, which also supplies
 * the starting text. Opening places the window, raises the modal state and selects the old name;
 * each edit passes through CleanName, so the text Save copies has been filtered already. Both
 * buttons write their answer, lower DrapMovableModal and then call Close, in that order. Closing
 * marks the instance as finished, and the accessor at the end replaces it on the next call.
 */
#include "config/WinNomConfig.h"

#include "app/FinSession.h"
#include "config/WinMain.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopTextField.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QPointer>
#include <cmath>

namespace {

// Tabs, carriage returns, line feeds, U+2028 and U+2029 match; the ordinary space is in another
// category and stays.
bool isBreakOrControl(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

}  // namespace

QString WinNomConfig::CleanName(const QString& name) {
    QString out;
    int count = 0;
    // Counting goes by code point, not UTF-16 unit, so an emoji counts as one and is never cut in
    // half.
    for (char32_t c : name.toUcs4()) {
        // Dropped characters use up none of the length: 30 characters with two tabs among them
        // keep the other 28.
        if (isBreakOrControl(c)) continue;
        if (count == MaxNameLength) break;
        out += QString::fromUcs4(&c, 1);
        ++count;
    }
    return out;
}

WinNomConfig::WinNomConfig() {
    Layout();
    CreateControls();
    FinSession::Connecter(this, DrapMovableModal, [this] { PushButtAnnul_Pressed(); });
}

void WinNomConfig::Layout() {
    Fncts::CadreModal(this, Localisation::WinConfig_Title(), 272, 91, 64, 64);
}

void WinNomConfig::CreateControls() { _CreateControls0(); }

void WinNomConfig::_CreateControls0() {
    EditFieldNomConfig = NewControl<DesktopTextField>(this, "EditFieldNomConfig", 20, 14, 232, 22);
    EditFieldNomConfig->TextChanged = [this] { EditFieldNomConfig_TextChanged(); };
    PushButtAnnul = NewControl<DesktopButton>(this, "PushButtAnnul", 20, 48, 100, 20);
    PushButtAnnul->SetCaption(Localisation::Btn_Annuler());
    PushButtAnnul->SetCancel(true);
    PushButtAnnul->Pressed = [this] { PushButtAnnul_Pressed(); };
    PushButtEnreg = NewControl<DesktopButton>(this, "PushButtEnreg", 132, 48, 120, 20);
    PushButtEnreg->SetCaption(Localisation::Btn_Enreg());
    PushButtEnreg->SetDefault(true);
    PushButtEnreg->Pressed = [this] { PushButtEnreg_Pressed(); };
    Fncts::CreerLabBlockUI(this, LabBlockUISet, [this] { LabBlockUI_Opening(); });

    Opening = [this] { Event_Opening(); };
    CancelClosing = [this](bool quitting) { return Event_CancelClosing(quitting); };
    Activated = [this] { Event_Activated(); };
    Closing = [this] { closedDone_ = true; };
}

DesktopLabel* WinNomConfig::LabBlockUI(std::int64_t index) const {
    return Fncts::LabBlockUIAt(LabBlockUISet, index);
}

// A name is one line of the preferences file and at most 28 characters: line breaks and other
// control characters are refused (with a beep) before the length is checked.
void WinNomConfig::EditFieldNomConfig_TextChanged() {
    const QString text = EditFieldNomConfig->Text();
    if (text.isEmpty()) {
        PushButtEnreg->SetEnabled(false);
        return;
    }
    PushButtEnreg->SetEnabled(true);
    const QString clean = CleanName(text);
    // CleanName leaves its own result unchanged, so a TextChanged raised by this SetText finds
    // nothing more to correct.
    if (clean != text) {
        Fncts::BeepNbT(1);
        EditFieldNomConfig->SetText(clean);
    }
}

void WinNomConfig::PushButtAnnul_Pressed() {
    WinMain()->NomConfig.clear();
    // Must come before Close: Event_CancelClosing passes this flag to RefusFermModal, whose answer
    // decides whether the closing goes ahead.
    DrapMovableModal = false;
    Close();
}

void WinNomConfig::PushButtEnreg_Pressed() {
    WinMain()->NomConfig = EditFieldNomConfig->Text();
    DrapMovableModal = false;
    Close();
}

void WinNomConfig::LabBlockUI_Opening() {
    Fncts::OuvrirLabBlockUI(this, LabBlockUISet);
}

void WinNomConfig::Event_Opening() {
    Fncts::DecPosCtrl(this);
    class WinMain* m = WinMain();
    SetLeft(int(std::trunc(m->Left() + (m->Width() - Width()) / 2.0)));
    // Puts the bottom edge 20 below the button's top: with the main window at 100, the button at
    // 300 and a height of 91, the top is 329 and the bottom 420.
    SetTop(m->Top() + (m->PushButtAddConfig ? m->PushButtAddConfig->Top() : 0) + 20 - Height());
    Fncts::OuvrirModal(DrapMovableModal, DrapMenuTemp);
    EditFieldNomConfig->SetText(m->NomConfig);
    EditFieldNomConfig->SetSelectionStart(0);
    EditFieldNomConfig->SetSelectionLength(int(EditFieldNomConfig->Text().size()));
    EditFieldNomConfig->SetFocus();
}

bool WinNomConfig::Event_CancelClosing(bool) { return Fncts::RefusFermModal(this, DrapMovableModal, DrapMenuTemp); }

void WinNomConfig::Event_Activated() { Fncts::CmLabBlockUI(2, this, nullptr, nullptr); }

class WinNomConfig* WinNomConfig() {
    // QPointer turns null once the window is deleted; HasClosed covers the time between closing
    // and deletion.
    static QPointer<class WinNomConfig> instance;
    if (!instance || instance->HasClosed()) instance = new class WinNomConfig;
    return instance.data();
}
