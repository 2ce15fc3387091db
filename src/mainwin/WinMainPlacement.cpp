// The follower windows beside the main window, minimising, and the scroll of the main
// window's controls.
#include "app/App.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopScrollbar.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopUIControl.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace {

bool Selected0(DesktopSegmentedButton* b) { return b && b->SegmentCount() > 0 && b->SegmentAt(0).Selected(); }

DesktopWindow* Batch() {
    AppWindowLinks& links = AppWindows();
    return links.WinBatchIfBuilt ? links.WinBatchIfBuilt() : nullptr;
}

// The batch window can be made shorter or taller between these heights.
constexpr int kBatchMinHeight = 300;
constexpr int kBatchMaxHeight = 636;

}  // namespace

void WinMain::Event_Moved() {
    // Before start-up has finished the preferences reader places the windows itself, and once
    // the closing has begun they stay where they are.
    if (!Fncts::AinitProg) return;
    RePosWinBatch(true, false);
    WinRegl()->RePosFenetr(true, false);
}

void WinMain::Event_Resized() { Event_Moved(); }

void WinMain::Event_Minimized() { WinMinmizRest(true); }

void WinMain::Event_Restored() { WinMinmizRest(false); }

// A window of no size does not exist for the window system here, so the shown follower windows
// are hidden while the main window is minimised and shown again, at their sizes, when it comes
// back. Their toggles stay on.
void WinMain::WinMinmizRest(bool minimise) {
    DesktopWindow* batch = Selected0(SegButtAffBatch) ? Batch() : nullptr;
    class WinRegl* regl = Selected0(SegButtAffRegl) ? WinRegl() : nullptr;
    if (minimise) {
        if (DesktopMenuItem* item = WinProgMenu()) item->SetHasCheckMark(false);
        if (batch) {
            WinBatchHeight = std::int16_t(batch->Height());
            batch->Hide();
        }
        if (regl) regl->Hide();
        SuiveursReplies = true;
        return;
    }
    if (!SuiveursReplies) return;
    SuiveursReplies = false;
    if (batch) {
        if (WinBatchHeight >= kBatchMinHeight && WinBatchHeight <= kBatchMaxHeight) batch->SetHeight(WinBatchHeight);
        batch->Show();
    }
    if (regl) regl->Show();
}

void WinMain::RedimWin(bool init, std::int16_t ScrBarWMVal) {
    if (init) {
        if (ScrBarWMVal < 0) {
            MessageBox(QStringLiteral("Error ! Please contact the authors.\nScrBarWMVal = ScrollBarWM.Maximum shouldn't "
                                      "be < 0 !\nScrBarWMVal = ") +
                       QString::number(ScrBarWMVal));
            ScrBarWMVal = 0;
        }
        ScrollBarWM->SetMaximumValue(ScrBarWMVal);
        ScrollBarWM->SetVisible(true);
        if (ScrollBarWM->Value() != 0) {
            MessageBox(QStringLiteral("Error ! Please contact the authors.\nScrollBarWM.Value should be 0 !\n"
                                      "ScrollBarWM.Value = ") +
                       QString::number(ScrollBarWM->Value()));
            ScrollBarWM->SetValue(0);
        }
        // Every control, those inside group boxes included, keeps its distance from the top.
        for (QWidget* child : Content()->findChildren<QWidget*>()) {
            DesktopUIControl* c = DesktopUIControl::FromWidget(child);
            if (!c || c->LockTop()) continue;
            c->SetLocks(c->LockLeft(), true, c->LockRight(), false);
        }
    } else {
        // The members of a group box lie in the window beside their box here, so they are
        // moved with it; controls held at the bottom (the scroll bar) do not scroll.
        const int delta = AncScrBarWMVal - ScrBarWMVal;
        for (DesktopUIControl* c : Controls()) {
            if (c->LockBottom()) continue;
            c->SetTop(c->Top() + delta);
        }
    }
    // The set-up leaves the controls where they are, at the scroll value 0.
    AncScrBarWMVal = init ? std::int16_t(0) : ScrBarWMVal;
}

void WinMain::ScrollBarWM_ValueChanged() { RedimWin(false, std::int16_t(ScrollBarWM->Value())); }

// As over the bar itself: a notch of the wheel scrolls by the lines a notch stands for; a touchpad
// scrolls by its own pixels.
void WinMain::wheelEvent(QWheelEvent* e) {
    if (!ScrollBarWM || !ScrollBarWM->Visible() || ScrollBarWM->MaximumValue() <= 0) {
        DesktopWindow::wheelEvent(e);
        return;
    }
    const int dy = e->pixelDelta().isNull()
                       ? e->angleDelta().y() * QApplication::wheelScrollLines() * ScrollBarWM->LineStep() / 120
                       : e->pixelDelta().y();
    ScrollBarWM->SetValue(ScrollBarWM->Value() - dy);
    e->accept();
}
