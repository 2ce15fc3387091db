/*
 * Checks how the option controls react to a change, depending on who makes it. The tests set a
 * control directly and use Fncts::AinitProg to pass the change off as the user's (true) or the
 * program's (false). They then read the selected configuration row, the button caption and the
 * message boxes caught by the fixture.
 */
#include "MainWinTestSupport.h"

#include <functional>

using OptionHandlers = MainWinFixture;

// Each option change made by the user shows the unnamed current settings; one made by the
// program does nothing.
TEST_F(OptionHandlers, UserEditDetachesFromNamedConfiguration) {
    // Check boxes are inverted, so the value changes whatever the default; mode and toolbar go to
    // a fixed index, a change only if the defaults select another.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"mode", [this] { w->RadGrpSyncMode->SetSelectedIndex(2); }},
        {"dates", [this] { w->CheckBoxGererDate->SetValue(!w->CheckBoxGererDate->Value()); }},
        {"recent", [this] { w->CheckBoxRemplRecent->SetValue(!w->CheckBoxRemplRecent->Value()); }},
        {"prefix box", [this] { w->CheckBoxTrashIfBegin->SetValue(!w->CheckBoxTrashIfBegin->Value()); }},
        {"ignore box", [this] { w->CheckBoxIgnorElt->SetValue(!w->CheckBoxIgnorElt->Value()); }},
        {"icons", [this] { w->CheckBoxSyncIc->SetValue(!w->CheckBoxSyncIc->Value()); }},
        {"first level", [this] { w->CheckBoxPremNiv->SetValue(!w->CheckBoxPremNiv->Value()); }},
        {"toolbar", [this] { w->PopupBarOutils->SetSelectedRowIndex(2); }},
        {"special box", [this] { w->CheckBoxPasIgnor->SetValue(!w->CheckBoxPasIgnor->Value()); }},
        {"invisible", [this] { w->CheckBoxMngInv->SetValue(!w->CheckBoxMngInv->Value()); }},
        {"direct", [this] { w->CheckBoxEffDirectElts->SetValue(!w->CheckBoxEffDirectElts->Value()); }},
        {"simulation", [this] { w->CheckBoxSimu->SetValue(!w->CheckBoxSimu->Value()); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        ResetStore(1);
        // ResetStore has just set this to true, so it must be cleared after the call.
        Fncts::AinitProg = false;
        edit();
        EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 1);
        // The first edit already changed the control, so the second pass needs fresh settings with
        // row 1 selected again.
        ResetStore(1);
        Fncts::AinitProg = true;
        edit();
        EXPECT_TRUE(Detached());
        // Row 0 is now shown, yet the name of the configuration left behind is remembered.
        EXPECT_EQ(WinMainTestAccess::NomDerConfig(*w), QStringLiteral("Conf 1"));
    }
    // The list gathers boxes from both passes of every edit.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(OptionHandlers, SimulationKeepsTheCaptionsInStep) {
    Fncts::AinitProg = true;
    w->CheckBoxSimu->SetValue(true);
    EXPECT_EQ(w->PushButtSync->Caption(), Localisation::Btn_Simu());
    w->CheckBoxSimu->SetValue(false);
    EXPECT_EQ(w->PushButtSync->Caption(), Localisation::Btn_Sync());
    // The program's change while the interface is free also sets them.
    Fncts::AinitProg = false;
    w->CheckBoxSimu->SetValue(true);
    EXPECT_EQ(w->PushButtSync->Caption(), Localisation::Btn_Simu());
    EXPECT_TRUE(boxes.isEmpty());
    // A user's change while the interface is busy is reported.
    Fncts::AinitProg = true;
    Fncts::DrapMenu = false;
    w->CheckBoxSimu->SetValue(false);
    // Put back before the assertions, as a failing ASSERT leaves the test at once.
    Fncts::DrapMenu = true;
    // Fatal on purpose: the next line reads the first box, which must exist.
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("DrapMenu = False should be True")));
}
