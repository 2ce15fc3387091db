// The three toggles that show and hide the main window's follower windows. The settings and
// batch windows are hidden, never closed, so their controls keep their values; the log window
// is closed and made anew, and during a run only the run may open or close it.
#include "config/WinMain.h"

#include "app/App.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinRegl.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/Timer.h"
#include "helpers/FnctsWindows.h"

void WinMain::SegButtAffRegl_Pressed(int) {
    DesktopSegmentedButton::Segment segment = SegButtAffRegl->SegmentAt(0);
    if (segment.Selected()) {
        WinRegl()->Show();
        if (segment.Caption().size() > 1) segment.SetCaption(segment.Caption().left(1));
    } else {
        // The caption gets its "!" back when the hidden settings differ from their defaults.
        VrifAlertReglDef(false, false);
        WinRegl()->Hide();
    }
    Fncts::WrkArrSegButBugF(this);
}

void WinMain::SegButtAffLog_Pressed(int) {
    App& a = app();
    if (SegButtAffLog->SegmentAt(0).Selected()) {
        if (!a.SyncEnCours) {
            if (DesktopWindow* log = AppWindows().WinLog ? AppWindows().WinLog() : nullptr) {
                log->Show();
                if (auto* list = log->Find<DesktopListBox>(QStringLiteral("ListBoxLog"))) list->SetEnabled(true);
            }
        } else if (!a.TampOpenLog && !a.TampCloseLog) {
            // The run opens the window at its next safe point.
            a.TampOpenLog = true;
        }
    } else if (DesktopWindow* log = AppWindows().WinLog ? AppWindows().WinLog() : nullptr) {
        // During a run the log window refuses and leaves the close to the run.
        log->Close();
    }
    Fncts::WrkArrSegButBugF(this);
}

// Showing the batch window brings its schedule back; hiding it stops the schedule, so no batch
// runs while the window is away.
void WinMain::SegButtAffBatch_Pressed(int) {
    if (SegButtAffBatch->SegmentAt(0).Selected()) {
        class WinBatch* batch = WinBatch();
        batch->UpdtBatchEnabTim(true, true, true);
        batch->Show();
    } else if (class WinBatch* batch = WinBatchIfBuilt()) {
        batch->TimerBatch->SetPeriod(3600000);
        batch->TimerBatch->SetRunMode(Timer::RunModes::Off);
        batch->Hide();
        batch->DrapBatchEnab = false;
    }
    app().EnableMenuBoutons(true, false);
    Fncts::WrkArrSegButBugF(this);
}
