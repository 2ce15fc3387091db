/*
 * Checks how menus, window controls and the synchronise captions react to the program's run state.
 * A test writes flags on Fncts, the application object and the windows, calls the refresh routine
 * that depends on them, then compares enabled states, check marks or texts. The tests share one
 * application object and its windows, so the fixture restores the flags afterwards, while tests
 * that move check boxes or toggles reset those themselves. Message texts are collected through a
 * responder so that they can be compared.
 */
#include "AppTestSupport.h"

#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopMenuBar.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/MessageBox.h"
#include "log/WinLog.h"
#include "texts/Localisation.h"

#include <QSignalBlocker>
#include <gtest/gtest.h>

namespace {

// One row of inputs with the outcome for the whole menu bar. The flags go to Fncts, the
// application object and the two windows' own enabling flags; the label appears only in a failure
// text.
struct State {
    const char* label;
    bool drapMenu, diagBox, sync, logS, dropLaunch, syncEnab, batchEnab;
    // Expected: items in order ChDossS ChDossC Synchro BatchSync Stop Prefs Window(4) Aide Apropos VMaJ.
    const char* expected;  // one letter per item: E enabled, - disabled
};

// The order here gives the letters of State::expected their meaning: letter n belongs to item n.
// Adding or moving an item means editing the 13-letter string of each row as well.
const char* kItems[] = {"FichierChDossS", "FichierChDossC", "FichierSynchro", "FichierBatchSync", "FichierStop",
                        "ApplePrefs",     "WinTteFenPplan", "WinFermer",      "WinProgMenu",      "WinLogMenu",
                        "AideAide",       "AppleApropos",   "AppleVMaJ"};

// Reading "run", "----E-EEEE---": the first four items are off, Stop is on, Prefs is off, the four
// window items stay on and the last three are off. The two log re-sync rows differ only in
// drapMenu, and Stop is on only while the menus are locked. An open dialog disables everything,
// Stop included, even during a run.
const State kStates[] = {
    {"idle, valid pair, batch possible", true, false, false, false, false, true, true, "EEEE-EEEEEEEE"},
    {"idle, no folder pair", true, false, false, false, false, false, false, "EE---EEEEEEEE"},
    {"run", false, false, true, false, false, true, true, "----E-EEEE---"},
    {"log re-sync", false, false, false, true, false, true, true, "----E-EEEE---"},
    {"log re-sync, menus free", true, false, false, true, false, true, true, "EE-E-EEEEEEEE"},
    {"dialog open", false, true, false, false, false, true, true, "-------------"},
    {"dialog open during a run", false, true, true, false, false, true, true, "-------------"},
    {"launched by a drop", true, false, false, false, true, true, false, "EEE--E----EEE"},
};

class EnablingTest : public ::testing::Test {
protected:
    // A build with an update check (without one, its item stays disabled: MenuHandlersTest).
    void SetUp() override {
        // The lambda holds this fixture's address, so TearDown must remove the responder before
        // the fixture goes away.
        SetMessageBoxTestResponder([this](const QString& t) { messages_.append(t); });
        App::SetAddressesForTests(QString(), QString(), QStringLiteral("https://example.org/v/Velutra_V.txt"));
    }
    // The order matters: the windows' flags are restored and the menus freed before
    // EnableMenuBoutons refreshes the controls from them. The remaining run-state flags are still
    // as the test left them here; guard_ restores those when the fixture is destroyed, after this
    // method.
    void TearDown() override {
        App::ResetAddressesForTests();
        SetMessageBoxTestResponder(nullptr);
        WinMain()->DrapSyncEnab = savedSyncEnab_;
        WinBatch()->DrapBatchEnab = savedBatchEnab_;
        Fncts::DrapMenu = true;
        app().EnableMenuBoutons(true, true);
    }
    FlagsGuard guard_;
    // These initialisers run when the fixture is built, before the test body can change the flags.
    bool savedSyncEnab_ = WinMain()->DrapSyncEnab;
    bool savedBatchEnab_ = WinBatch()->DrapBatchEnab;
    QStringList messages_;
};

}  // namespace

TEST_F(EnablingTest, MenuItemsFollowTheRunState) {
    for (const State& s : kStates) {
        // All seven inputs are written for each row, so no row depends on what the previous one
        // left.
        Fncts::DrapMenu = s.drapMenu;
        Fncts::DrapDiagBox = s.diagBox;
        app().SyncEnCours = s.sync;
        app().LogSEnCours = s.logS;
        app().DragDropOuv = s.dropLaunch;
        WinMain()->DrapSyncEnab = s.syncEnab;
        WinBatch()->DrapBatchEnab = s.batchEnab;
        // The bar's hook, as before a menu opens or a shortcut is dispatched.
        DesktopMenuBar::PrepareForUse();
        QString got;
        for (const char* item : kItems) got += App::MenuItem(item)->Enabled() ? 'E' : '-';
        EXPECT_EQ(got.toStdString(), s.expected) << s.label;
    }
}

// The log window gets the mark only if it is in front and its toggle is on; in the other cases
// tried, an unknown front window included, the mark falls on the main window.
TEST_F(EnablingTest, WindowMenuMarksTheFrontWindow) {
    Fncts::AinitProg = true;
    struct Case {
        const char* front;
        bool logShown;
        const char* marked;
    } cases[] = {{"WinMain", false, "WinProgMenu"},
                 {"WinLog", true, "WinLogMenu"},
                 {"WinLog", false, "WinProgMenu"},
                 {"Other", true, "WinProgMenu"}};
    for (const Case& c : cases) {
        app().NomFenetrFront = c.front;
        WinMain()->SegButtAffLog->SegmentAt(0).SetSelected(c.logShown);
        AppTest::CheckWinMenu(app());
        // Both items are checked, so a mark left over from the previous case fails too. Wrapping
        // the text in QString compares characters; two plain C strings would compare addresses.
        EXPECT_EQ(App::MenuItem("WinProgMenu")->HasCheckMark(), QString(c.marked) == "WinProgMenu") << c.front;
        EXPECT_EQ(App::MenuItem("WinLogMenu")->HasCheckMark(), QString(c.marked) == "WinLogMenu") << c.front;
    }
    WinMain()->SegButtAffLog->SegmentAt(0).SetSelected(false);
}

TEST_F(EnablingTest, ControlsFollowTheInterfaceFlag) {
    // The word "class" is needed because the function WinMain() hides the type of the same name;
    // the batch, settings and log windows need it likewise.
    class WinMain* m = WinMain();
    class WinBatch* b = WinBatch();
    class WinRegl* r = WinRegl();
    m->SegButtAffLog->SegmentAt(0).SetSelected(true);
    class WinLog* log = WinLog();
    // Enabled by hand so that the later check on this field shows that no refresh in between has
    // changed it.
    b->TextFieldHrMnSc[2]->SetEnabled(true);
    // The locked pass comes first, so the controls end up enabled, which the partial refreshes
    // below rely on. The batch flag stays false in both passes, which keeps the batch button and
    // the time field off even with free menus.
    for (bool free : {false, true}) {
        Fncts::DrapMenu = free;
        b->DrapBatchEnab = false;
        app().EnableMenuBoutons(true, true);
        EXPECT_EQ(b->ListBoxBatch->Enabled(), free);
        EXPECT_FALSE(b->PushButtBatchSync->Enabled());  // no batch possible
        EXPECT_FALSE(b->TextFieldHrMnSc[1]->Enabled());
        EXPECT_EQ(r->RadGrpUseCopy->Enabled(), free);
        EXPECT_EQ(m->PushButtSource->Enabled(), free);
        EXPECT_EQ(m->SegButtAffBatch->Enabled(), free);
        EXPECT_EQ(log->PushButtEnregF->Enabled(), free);
    }
    // Batch controls only; the other windows keep their state.
    Fncts::DrapMenu = false;
    // The first argument refreshes the batch controls, the second the other windows. With the
    // menus locked, the source button can still be enabled only because this call skipped it.
    b->DrapBatchEnab = true;
    app().EnableMenuBoutons(true, false);
    EXPECT_FALSE(b->EdFieldTimer->Enabled());
    EXPECT_TRUE(m->PushButtSource->Enabled());
    Fncts::DrapMenu = true;
    app().EnableMenuBoutons(true, false);
    EXPECT_TRUE(b->EdFieldTimer->Enabled());
    EXPECT_TRUE(b->TextFieldHrMnSc[0]->Enabled());
    EXPECT_TRUE(b->TextFieldHrMnSc[2]->Enabled());  // the seconds field is never touched
    // The log window's buttons keep their state while its toggle is off.
    m->SegButtAffLog->SegmentAt(0).SetSelected(false);
    Fncts::DrapMenu = false;
    // A refresh with the menus locked would disable both controls checked next. The log button
    // escapes because its toggle is off, the timer field because the first argument is false.
    app().EnableMenuBoutons(false, true);
    EXPECT_TRUE(log->PushButtEnregF->Enabled());
    EXPECT_TRUE(b->EdFieldTimer->Enabled());
    log->Close();
}

TEST_F(EnablingTest, DependentControls) {
    class WinMain* m = WinMain();
    Fncts::DrapMenu = true;
    m->CheckBoxGererDate->SetValue(true);
    m->RadGrpSyncMode->SetSelectedIndex(0);
    app().EnableBtnsA();
    EXPECT_FALSE(m->CheckBoxRemplRecent->Enabled());  // two-way mode
    // Only the mode changes between the two checks, from index 0 to index 2, so the difference in
    // the check box comes from the mode.
    m->RadGrpSyncMode->SetSelectedIndex(2);
    app().EnableBtnsA();
    EXPECT_TRUE(m->CheckBoxRemplRecent->Enabled());
    EXPECT_FALSE(m->PushButtDelConfig->Enabled());  // row 0: the unnamed settings
    m->CheckBoxMngInv->SetValue(true);
    app().EnableBtnsA();
    EXPECT_FALSE(m->CheckBoxPasIgnor->Enabled());
    // The date option and mode 2 still hold, so the locked menus alone disable the box now.
    Fncts::DrapMenu = false;
    app().EnableBtnsA();
    EXPECT_FALSE(m->CheckBoxRemplRecent->Enabled());
    m->CheckBoxGererDate->SetValue(false);
    m->CheckBoxMngInv->SetValue(false);
    m->RadGrpSyncMode->SetSelectedIndex(0);
}

TEST_F(EnablingTest, SynchroniseCaptions) {
    class WinMain* m = WinMain();
    Fncts::DrapMenu = true;
    // Flag and button start out both off. Only the flag is raised further down, which creates the
    // mismatch that the consistency check reports.
    m->DrapSyncEnab = false;
    m->PushButtSync->SetEnabled(false);
    // The first argument picks the wording: true for the simulation caption, false for the
    // synchronise one. During a run the button shows the stop caption, while the menu item keeps
    // the wording picked.
    app().CaptSyncSimu(true, false, false);
    EXPECT_EQ(m->PushButtSync->Caption(), Localisation::Btn_Simu());
    EXPECT_EQ(App::MenuItem("FichierSynchro")->Text(), Localisation::Btn_Simu());
    app().SyncEnCours = true;
    app().CaptSyncSimu(true, false, false);
    EXPECT_EQ(m->PushButtSync->Caption(), Localisation::Btn_Arreter());
    EXPECT_EQ(App::MenuItem("FichierSynchro")->Text(), Localisation::Btn_Simu());
    app().SyncEnCours = false;
    EXPECT_TRUE(messages_.isEmpty());

    // Verify only: reports the difference, changes nothing.
    app().CaptSyncSimu(false, true, false);
    // The button still shows the stop caption and the menu item the simulation one, so both differ
    // from the requested wording and one message names the two.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], "Error !\nPlease contact the authors. CaptSyncSimu\n\nPushButtSync.Caption should be '" +
                                Localisation::Btn_Sync() + "'\nFichierSynchro.Value should be '" +
                                Localisation::Btn_Sync() + "'");
    EXPECT_EQ(m->PushButtSync->Caption(), Localisation::Btn_Arreter());

    // Consistency check of the enabling.
    m->DrapSyncEnab = true;
    app().CaptSyncSimu(false, false, true);
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_[1], "Error !\nPlease contact the authors. CaptSyncSimu, they should be equal :\n\n"
                            "DrapSyncEnab = True\nPushButtSync.Enabled = False\nTpFichierSynchroEnabled = True");
    // During a log re-synchronisation the captions are left alone.
    // (The box's own change handler, which sets the captions itself, is kept out of this.)
    app().LogSEnCours = true;
    {
        const QSignalBlocker quiet(m->CheckBoxSimu);
        m->CheckBoxSimu->SetValue(true);
    }
    // The button got the synchronise caption from the previous CaptSyncSimu call. Had this refresh
    // followed the ticked box, it would now show the simulation caption.
    app().EnableMenuBoutons(false, true);
    EXPECT_EQ(m->PushButtSync->Caption(), Localisation::Btn_Sync());
    // This blocker lasts to the end of the test, so unticking the box does not run its change
    // handler either.
    const QSignalBlocker quiet(m->CheckBoxSimu);
    m->CheckBoxSimu->SetValue(false);
}
