#include "MainWinTestSupport.h"

#include "app/Windows.h"
#include "framework/DesktopSegmentedButton.h"

#include <QPointer>
#include <QToolButton>

namespace {

// The user's press on a one-segment toggle: the segment flips, then its Pressed event runs.
void Press(DesktopSegmentedButton* toggle) {
    const auto buttons = toggle->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons[0]->click();
}

// A closed window goes once the event loop is back; the tests do not return to it.
void FlushClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

bool On(DesktopSegmentedButton* toggle) { return toggle->SegmentAt(0).Selected(); }

class Toggles : public ::testing::Test {
protected:
    class WinMain* w = WinMain();
    App& a = app();
    bool drapMenu = Fncts::DrapMenu;
    void SetUp() override { Fncts::DrapMenu = true; }
    void TearDown() override {
        a.SyncEnCours = false;
        a.TampOpenLog = a.TampCloseLog = false;
        for (DesktopSegmentedButton* t : {w->SegButtAffRegl, w->SegButtAffLog, w->SegButtAffBatch})
            if (On(t)) Press(t);
        FlushClosedWindows();
        Fncts::DrapMenu = drapMenu;
    }
};

}  // namespace

TEST_F(Toggles, SettingsAndBatchWindowsAreShownAndHidden) {
    struct Case {
        DesktopSegmentedButton* toggle;
        DesktopWindow* window;
    };
    const Case cases[] = {{w->SegButtAffRegl, AppWindows().WinRegl()}, {w->SegButtAffBatch, AppWindows().WinBatch()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle->Name().toStdString());
        ASSERT_FALSE(On(c.toggle));
        Press(c.toggle);
        EXPECT_TRUE(c.window->Visible());
        Press(c.toggle);
        EXPECT_FALSE(c.window->Visible());
    }

    // The settings toggle drops its "!" flag while the window is shown.
    w->SegButtAffRegl->SegmentAt(0).SetCaption(QStringLiteral("※!"));
    Press(w->SegButtAffRegl);
    EXPECT_EQ(w->SegButtAffRegl->SegmentAt(0).Caption(), QStringLiteral("※"));
}

TEST_F(Toggles, LogWindowOpensAndClosesOutsideARun) {
    Press(w->SegButtAffLog);
    QPointer<DesktopWindow> log = AppWindows().WinLog();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->Visible());
    Press(w->SegButtAffLog);
    // Closed for good (it is made anew when shown again).
    FlushClosedWindows();
    EXPECT_TRUE(log.isNull());
}

TEST_F(Toggles, DuringARunTheLogToggleOnlyAsks) {
    a.SyncEnCours = true;
    Press(w->SegButtAffLog);
    EXPECT_TRUE(a.TampOpenLog);
    EXPECT_FALSE(AppWindows().WinLog()->Visible());

    // Open when the run started: off asks the run to close it; on again before then does nothing.
    a.SyncEnCours = false;
    a.TampOpenLog = false;
    Press(w->SegButtAffLog);
    FlushClosedWindows();
    Press(w->SegButtAffLog);
    ASSERT_TRUE(On(w->SegButtAffLog));
    QPointer<DesktopWindow> log = AppWindows().WinLog();
    ASSERT_TRUE(log && log->Visible());
    a.SyncEnCours = true;
    Press(w->SegButtAffLog);
    EXPECT_TRUE(a.TampCloseLog);
    EXPECT_TRUE(log && log->Visible());
    Press(w->SegButtAffLog);
    EXPECT_FALSE(a.TampOpenLog);
    EXPECT_TRUE(a.TampCloseLog);
    a.SyncEnCours = false;
    a.TampCloseLog = false;
}

TEST_F(Toggles, HelpTagsFollowThePreference) {
    const bool shown = Fncts::AffHelpTag;
    const QString designed = w->PushButtInvDoss->Tooltip();
    ASSERT_FALSE(designed.isEmpty());
    Fncts::AffHelpTag = false;
    w->AffMasqHelpTag(QString(), QString());
    w->AffMasqHelpTag(QString(), QString());
    for (DesktopUIControl* c : w->Controls()) EXPECT_TRUE(c->Tooltip().isEmpty()) << c->Name().toStdString();
    Fncts::AffHelpTag = true;
    w->AffMasqHelpTag(QString(), QString());
    EXPECT_EQ(w->PushButtInvDoss->Tooltip(), designed);
    Fncts::AffHelpTag = shown;
    w->AffMasqHelpTag(QString(), QString());
}
