#include "BatchTestSupport.h"

#include "app/Windows.h"
#include "config/WinRegl.h"
#include "framework/Color.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopUIControl.h"
#include "core/FolderItem.h"
#include "core/KnownFolder.h"
#include "common/Screenshots.h"
#include "log/WinLog.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <set>
#include <string>
#include <tuple>

namespace {

// Whether start-up made the batch window, and its schedule then (read before anything else
// makes the window).
struct MadeAtStartup {
    bool made = false, shown = false, init = false, enab = false;
    Timer::RunModes mode = Timer::RunModes::Off;
    qint64 dueMs = 0;
};
MadeAtStartup madeAtStartup;
const OnAppStarted recordMade([] {
    if (const class WinBatch* b = WinBatchIfBuilt())
        madeAtStartup = {true, b->Visible(), b->InitWinBatch, b->DrapBatchEnab, b->TimerBatch->RunMode(),
                         b->DateBatchSync.MSecsSinceEpoch()};
});

// What start-up left in the batch window.
QStringList startupTimeTexts;
bool startupInit = false;
const OnAppStarted recordStartup([] {
    for (int k = 0; k < 3; ++k) startupTimeTexts << WinBatch()->TextFieldHrMnSc[k]->Text();
    startupInit = WinBatch()->InitWinBatch;
});

// Every value of configuration i, as text.
QStringList Record(const class WinMain& w, int i) {
    const auto k = std::size_t(i);
    const auto n = [](auto v) { return QString::number(v); };
    return {w.CfNomConfig[i],        w.CfDossSource[i],       w.CfDossCible[i],       n(w.CfModeSync[k]),
            n(w.CfGererDate[k]),     n(w.CfRemplRecent[k]),   n(w.CfEffDirectElts[k]), n(w.CfTrashIfBegin[k]),
            w.CfTextTrash[i],        n(w.CfIgnorElt[k]),      n(w.CfPremNiv[k]),      w.CfIgnorEltList[i],
            n(w.CfPasIgnor[k]),      n(w.CfMngInv[k]),        w.CfPasIgnorList[i],    n(w.CfSyncIcones[k]),
            n(w.CfBarOutils[k]),     n(w.CfSimul[k]),         n(w.CfMargeTps[k]),     n(w.CfDecHor[k]),
            n(w.CfDossPackFich[k]),  n(w.CfDossExtFich[k]),   n(w.CfRenomCass[k]),    n(w.CfUseCopy[k]),
            n(w.CfDittoNoRsrc[k]),   n(w.CfBatch[k])};
}

// Everything the user and the schedule see of the window.
QStringList Seen(const class WinBatch& x) {
    QStringList s;
    s << QStringLiteral("place %1,%2 %3x%4").arg(x.Left()).arg(x.Top()).arg(x.Width()).arg(x.Height());
    s << QStringLiteral("shown %1 init %2 enab %3").arg(x.Visible()).arg(x.InitWinBatch).arg(x.DrapBatchEnab);
    s << QStringLiteral("timer %1 %2 due %3")
             .arg(int(x.TimerBatch->RunMode()))
             .arg(x.TimerBatch->Period())
             .arg(x.DateBatchSync.MSecsSinceEpoch());
    s << QStringLiteral("time %1:%2:%3 focus %4").arg(x.HrMnScRet[0]).arg(x.HrMnScRet[1]).arg(x.HrMnScRet[2]).arg(x.HrMnScFocus);
    for (const DesktopUIControl* c : x.Controls())
        s << QStringLiteral("%1(%2) enabled %3 visible %4").arg(c->Name()).arg(c->Index()).arg(c->Enabled()).arg(c->Visible());
    s << QStringLiteral("boxes %1 %2").arg(x.CheckBoxBatchTtes->Value()).arg(x.CheckBoxBatchPrg->Value());
    for (int k = 0; k < x.SegButt_Jsem->SegmentCount(); ++k) s << QString::number(x.SegButt_Jsem->SegmentAt(k).Selected());
    for (const DesktopTextField* f : {x.EdFieldTimer, x.STxtFieldMnSec, x.TextFieldHrMnSc[0], x.TextFieldHrMnSc[1],
                                      x.TextFieldHrMnSc[2]})
        s << f->Text();
    for (int r = 0; r < x.ListBoxBatch->RowCount(); ++r)
        s << QStringLiteral("%1 %2 %3")
                 .arg(x.ListBoxBatch->CellCheckBoxValueAt(r, 0))
                 .arg(x.ListBoxBatch->CellTextAt(r, 1))
                 .arg(x.ListBoxBatch->RowSelectedAt(r));
    return s;
}

}  // namespace

// The window as designed: fixed width, height between 300 and 636, controls anchored as drawn;
// a fresh window holds a time that reads back (12:00).
TEST_F(BatchFixture, FrameControlsAndResizing) {
    EXPECT_EQ(startupTimeTexts, (QStringList{"12", "00", "00"}));
    EXPECT_TRUE(startupInit);
    EXPECT_EQ(b->Title(), Localisation::Btn_BatchSync());
    EXPECT_EQ(b->Width(), 264);
    EXPECT_EQ(b->PushButtBatchSync->Caption(), Localisation::Btn_BatchSync());
    EXPECT_EQ(b->CheckBoxBatchTtes->Caption(), Localisation::ChBoxBatchTtes());
    EXPECT_EQ(b->SegButt_Jsem->SegmentCount(), 7);
    EXPECT_EQ(b->SegButt_Jsem->SegmentAt(0).Caption(), Localisation::Btn_J_Lu());
    EXPECT_EQ(b->SegButt_Jsem->SegmentAt(6).Caption(), Localisation::Btn_J_Di());
    EXPECT_EQ(b->Find<DesktopTextField>("TextFieldHrMnSc", 0), b->TextFieldHrMnSc[0]);
    EXPECT_EQ(b->TextFieldHrMnSc[0]->Left(), 193);
    EXPECT_FALSE(b->TextFieldHrMnSc[2]->Visible());
    EXPECT_FALSE(b->LabelTimerTest->Visible());
    // One menu row, whatever the window's narrowness.
    ASSERT_NE(b->QtMenuBar(), nullptr);
    EXPECT_LT(b->QtMenuBar()->height(), 40);

    const int top = b->Top();
    b->SetHeight(300);
    EXPECT_EQ(b->ListBoxBatch->Height(), 184);
    EXPECT_EQ(b->Height() - b->PushButtBatchSync->Top(), 29);
    EXPECT_EQ(b->LabBlockUI(0)->Top(), 0);
    b->SetHeight(636);
    EXPECT_EQ(b->ListBoxBatch->Height(), 520);
    EXPECT_EQ(b->Top(), top);
}

// The window manager gets the designed limits, the menu bar's height added: 264 wide, 300 to
// 636 high; no maximise button, and no stretching past them.
TEST_F(BatchFixture, SizeLimitsGoToTheWindowManager) {
    b->Show();
    ASSERT_NE(b->windowHandle(), nullptr);
    const int bar = b->QtMenuBar()->height();
    const QSize least(264, 300 + bar), most(264, 636 + bar);
    EXPECT_EQ(b->windowHandle()->minimumSize(), least);
    EXPECT_EQ(b->windowHandle()->maximumSize(), most);
    EXPECT_FALSE(b->windowFlags() & Qt::WindowMaximizeButtonHint);
    b->resize(900, 1200);
    EXPECT_EQ(b->size(), most);
    EXPECT_EQ(b->Width(), 264);
    EXPECT_EQ(b->Height(), 636);
    b->resize(100, 100);
    EXPECT_EQ(b->size(), least);
    EXPECT_EQ(b->ListBoxBatch->Height(), 184);
    b->SetHeight(636);
    b->Hide();
}

// Marks: the list mirrors the store, a box change is stored at once and enables the schedule
// controls; a rebuild keeps every mark; only a check box counts.
TEST_F(BatchFixture, ListMarksAndRebuild) {
    ExpectListMirrorsStore();
    EXPECT_FALSE(b->DrapBatchEnab);
    EXPECT_FALSE(b->PushButtBatchSync->Enabled());
    EXPECT_TRUE(b->ListBoxBatch->Enabled());
    Tick(2, true);
    EXPECT_TRUE(w->CfBatch[3]);
    EXPECT_TRUE(b->DrapBatchEnab);
    EXPECT_TRUE(b->PushButtBatchSync->Enabled());
    EXPECT_TRUE(b->EdFieldTimer->Enabled());
    EXPECT_EQ(b->ListBoxBatch->SelectedRowIndex(), 2);
    Tick(4, true);
    // A change reported for the name column stores nothing.
    b->ListBoxBatch->SetCellCheckBoxValueAt(4, 0, false);
    b->ListBoxBatch_CellAction(4, 1);
    EXPECT_TRUE(w->CfBatch[5]);
    b->ListBoxBatch->SetCellCheckBoxValueAt(4, 0, true);

    b->FaireListe();
    ExpectListMirrorsStore();
    EXPECT_TRUE(w->CfBatch[3] && w->CfBatch[5]);
    Tick(2, false);
    Tick(4, false);
    EXPECT_FALSE(b->DrapBatchEnab);
    EXPECT_FALSE(b->SegButt_Jsem->Enabled());
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Off);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// A press or an arrow chooses the configuration in the main window; choosing one in the main
// window selects its row.
TEST_F(BatchFixture, ListAndPopupFollowEachOther) {
    b->ListBoxBatch_CellPressed(3, 1, 0, 0);
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 4);
    EXPECT_TRUE(app().SelLBoxBatch);
    b->ListBoxBatch->SetSelectedRowIndex(3);
    const QString up(QChar(30)), down(QChar(31));
    struct Case {
        int selected;
        QString key;
        int popup;  // expected popup row afterwards
    } cases[] = {{3, up, 3}, {0, up, 1}, {4, down, 1}, {1, down, 3}, {-1, down, 1}, {-1, up, 1}, {2, "a", 1}};
    for (const Case& c : cases) {
        w->PopupConfig->SetSelectedRowIndex(1);
        b->ListBoxBatch->SetSelectedRowIndex(c.selected);
        EXPECT_FALSE(b->ListBoxBatch_KeyDown(c.key));
        EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), c.popup) << c.selected << ' ' << int(c.key.at(0).unicode());
    }
    Fncts::AinitProg = false;
    w->PopupConfig->SetSelectedRowIndex(5);
    Fncts::AinitProg = true;
    w->ChangeConfig(5);
    EXPECT_EQ(b->ListBoxBatch->SelectedRowIndex(), 4);
    w->ChangeConfig(-1);
    EXPECT_EQ(b->ListBoxBatch->SelectedRowIndex(), -1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The schedule through the window on the worked timeline: interval 30 minutes and 08:15 on
// Monday and Thursday, computed on Wednesday 22:00.
TEST_F(BatchFixture, ScheduleThroughTheWindow) {
    Tick(0, true);
    b->HrMnScRet[0] = 8;
    b->HrMnScRet[1] = 15;
    b->SegButt_Jsem->SegmentAt(0).SetSelected(true);
    b->SegButt_Jsem->SegmentAt(3).SetSelected(true);
    app().BatchTempo = 30;
    app().BatchTmn = true;
    b->EdFieldTimer->SetText(QStringLiteral("30"));
    b->CheckBoxBatchPrg->SetValue(true);
    b->CheckBoxBatchTtes->SetValue(true);
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(16, 22, 30));
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    EXPECT_EQ(b->TimerBatch->Period(), 60000);
    EXPECT_TRUE(b->LabelTimerTest->Text().startsWith(QStringLiteral("#0 - 2026-12-16 22:30:00, TM 1")));

    // Not due: re-armed for the time left, at most a minute.
    now = At(16, 22, 29, 30);
    b->TimerBatch_Action();
    EXPECT_EQ(b->TimerBatch->Period(), 30000);
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(16, 22, 30));

    // Due during a run: skipped, not queued; the next one counts from the skipping tick.
    app().SyncEnCours = true;
    now = At(16, 22, 30, 0, 5);
    b->TimerBatch_Action();
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(16, 23, 0, 0, 5));
    app().SyncEnCours = false;
    now = At(16, 22, 31);
    b->TimerBatch_Action();
    EXPECT_FALSE(app().SyncEnCours);

    // After a sleep: 10 seconds late or more starts nothing.
    now = At(16, 23, 0, 10, 5);
    b->TimerBatch_Action();
    EXPECT_FALSE(app().SyncEnCours);
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(16, 23, 30, 10, 5));

    // A weekday change moves the due date without arming or stopping.
    now = At(17, 8, 0);
    b->SegButt_Jsem->SegmentAt(1).SetSelected(true);
    b->SegButt_Jsem_Pressed(1);
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(17, 8, 15));
    // No weekday left: the programmed box goes off, the interval alone counts.
    for (int k : {0, 1, 3}) b->SegButt_Jsem->SegmentAt(k).SetSelected(false);
    b->SegButt_Jsem_Pressed(0);
    EXPECT_FALSE(b->CheckBoxBatchPrg->Value());
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(17, 8, 30));
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);

    // Due, idle and on time: the batch starts.
    now = At(17, 8, 30, 1);
    b->TimerBatch_Action();
    EXPECT_TRUE(app().SyncEnCours);
    ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(30)));
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(17, 9, 0, 1));
    EXPECT_FALSE(w->DrapBatch);
}

// Hiding the window stops the schedule; nothing rebuilt meanwhile brings it back.
TEST_F(BatchFixture, HiddenWindowRunsNoBatch) {
    Tick(1, true);
    b->CheckBoxBatchTtes->SetValue(true);
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    w->SegButtAffBatch->SegmentAt(0).SetSelected(false);
    w->SegButtAffBatch_Pressed(0);
    EXPECT_FALSE(b->Visible());
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Off);
    EXPECT_EQ(b->TimerBatch->Period(), 3600000);
    EXPECT_FALSE(b->DrapBatchEnab);
    EXPECT_FALSE(b->PushButtBatchSync->Enabled());
    b->FaireListe();
    EXPECT_FALSE(b->DrapBatchEnab);
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Off);
    w->SegButtAffBatch->SegmentAt(0).SetSelected(true);
    w->SegButtAffBatch_Pressed(0);
    EXPECT_TRUE(b->Visible());
    EXPECT_TRUE(b->DrapBatchEnab);
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
}

// A stop that ended a run of a short seconds interval switches the interval off at the next
// tick, however late the tick; 10 seconds or minutes stay.
TEST_F(BatchFixture, StopDuringAShortIntervalIsKept) {
    Tick(0, true);
    app().BatchTmn = false;
    for (int seconds : {5, 10}) {
        app().BatchTempo = std::uint16_t(seconds);
        b->EdFieldTimer->SetText(QString::number(seconds));
        b->CheckBoxBatchTtes->SetValue(true);
        // A batch stopped by the user; the run's worker waits for this thread, so the stop
        // comes before its first configuration. The end of the run clears the stop flag.
        b->ActButtBatchSync();
        ASSERT_TRUE(app().SyncEnCours);
        Fncts::ArretUrg = true;
        ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(30)));
        EXPECT_FALSE(Fncts::ArretUrg);
        now += 60000;
        b->TimerBatch_Action();
        EXPECT_EQ(b->CheckBoxBatchTtes->Value(), seconds >= 10) << seconds;
        EXPECT_EQ(b->TimerBatch->RunMode(), seconds >= 10 ? Timer::RunModes::Single : Timer::RunModes::Off);
        ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(30)));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// A stop the user makes in a log re-synchronisation holds a short seconds interval as a stopped
// run does, though the re-synchronisation's end clears the stop before the next tick.
TEST_F(BatchFixture, StopOfALogResyncIsKept) {
    App& a = app();
    Tick(0, true);
    a.BatchTmn = false;
    a.BatchTempo = 5;
    b->EdFieldTimer->SetText(QStringLiteral("5"));
    b->CheckBoxBatchTtes->SetValue(true);
    ASSERT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    // A journal of one deletion, its item gone, ticked for the re-synchronisation.
    {
        std::lock_guard lock(a.JournalMutex);
        for (JournalCodeColumn* c : {&a.JournCol1, &a.JournCol3, &a.JournCol4, &a.JournCol6}) c->clear();
        a.JournCol1.append(QStringLiteral("Effacer_Cib"));
        a.JournCol3.append(QStringLiteral("◊-"));
        a.JournCol4.append(QStringLiteral("txt"));
        a.JournCol6.append(QStringLiteral("→"));
        for (auto* c : {&a.JournCol5, &a.JournCol7}) {
            c->clear();
            c->append(QStringLiteral(":a"));
        }
        for (auto* c : {&a.JournCol5b, &a.JournCol7b}) {
            c->clear();
            c->append(QStringLiteral("/nowhere"));
        }
        for (auto* c : {&a.LogEltSrc, &a.LogEltCib}) {
            c->clear();
            c->emplace_back();
        }
        a.LogDossTrash.assign(1, FolderItem());
        a.LogUseCopy.assign(1, 3);
        a.LogDittoNoRsrc.assign(1, false);
        a.LogDecHor.assign(1, 0);
        a.LogCopiDoss.assign(1, false);
        a.LogReglages.clear();
        a.LogReglages.append(QStringLiteral("False\tFalse"));
        a.LogVerif.clear();
    }
    const std::uint32_t errors = w->NbErrRemplAnc;
    const QPointer<class WinLog> log = new class WinLog;
    log->AfficherJournal(true);
    log->ListBoxLog->SetCellCheckBoxValueAt(0, 0, true);
    log->CptNbCellsCheck(true);
    log->PushButtLogSync_Pressed();
    ASSERT_TRUE(a.LogSEnCours);
    log->PushButtLogSync_Pressed();  // the button reads "Stop" meanwhile
    EXPECT_TRUE(Fncts::ArretUrg);
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.LogSEnCours; }, std::chrono::seconds(30)));
    EXPECT_FALSE(Fncts::ArretUrg);
    now += 60000;
    b->TimerBatch_Action();
    EXPECT_FALSE(b->CheckBoxBatchTtes->Value());
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Off);
    EXPECT_FALSE(a.SyncEnCours);
    delete log.data();
    w->NbErrRemplAnc = errors;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Start-up: FenetrInitA fills the window from the settings (a damaged time gives 12:00 with
// three beeps); FenetrInitB arms the first batch at once when the interval is ticked.
TEST_F(BatchFixture, StartUpAndLaunchBatch) {
    App& a = app();
    Tick(0, true);
    b->CheckBoxBatchTtes->SetValue(true);
    a.BatchTempo = 45;
    a.BatchTmn = false;
    b->InitWinBatch = false;
    Fncts::DrapMenu = false;
    b->TextFieldHrMnSc[0]->SetText(QStringLiteral("99"));
    b->TextFieldHrMnSc[1]->SetText(QStringLiteral("75"));
    b->TimerBatch->SetRunMode(Timer::RunModes::Off);
    b->TimerBatch->SetPeriod(20);
    beeps = 0;
    b->FenetrInitA();
    EXPECT_EQ(b->EdFieldTimer->Text(), QStringLiteral("45"));
    EXPECT_EQ(b->STxtFieldMnSec->Text(), Localisation::StaticTextSec());
    EXPECT_EQ(b->HrMnScRet[0], 12);
    EXPECT_EQ(b->HrMnScRet[1], 0);
    EXPECT_EQ(b->TextFieldHrMnSc[0]->Text(), QStringLiteral("12"));
    EXPECT_EQ(b->TextFieldHrMnSc[1]->Text(), QStringLiteral("00"));
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(b->DrapBatchEnab);
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), now);
    Fncts::DrapMenu = true;
    b->FenetrInitB();
    EXPECT_TRUE(b->InitWinBatch);
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    EXPECT_EQ(b->TimerBatch->Period(), 20);
    EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), now);
    b->TimerBatch->SetRunMode(Timer::RunModes::Off);
    now += 20;
    b->TimerBatch_Action();
    EXPECT_TRUE(a.SyncEnCours);
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));

    // The batch toggle off at launch: no batch possible, the timer stays off.
    w->SegButtAffBatch->SegmentAt(0).SetSelected(false);
    b->InitWinBatch = false;
    Fncts::DrapMenu = false;
    b->FenetrInitA();
    EXPECT_FALSE(b->DrapBatchEnab);
    Fncts::DrapMenu = true;
    b->FenetrInitB();
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Off);
    w->SegButtAffBatch->SegmentAt(0).SetSelected(true);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// While an interval is typed the schedule keeps the one before: an emptied field or a first
// digit never brings the next batch nearer. The value is taken at Return, when the field loses
// the focus or after a pause in typing; leading zeros are cut, a value too large is clamped and
// a finished field below 1 gives the interval before back, each correction with one beep.
TEST_F(BatchFixture, IntervalIsTakenOnceTyped) {
    App& a = app();
    Tick(0, true);
    a.BatchTempo = 30;
    a.BatchTmn = true;
    b->EdFieldTimer->SetText(QStringLiteral("30"));
    b->CheckBoxBatchTtes->SetValue(true);
    enum class End { Return, FocusLost, Pause };
    struct Case {
        const char* label;
        std::vector<const char*> typed;
        End end;
        const char* shown;
        int tempo;
        int beeps;
    } cases[] = {
        {"emptied", {""}, End::Return, "30", 30, 1},
        {"emptied, then 0", {"", "0"}, End::FocusLost, "30", 30, 1},
        {"45 over an emptied field", {"", "4", "45"}, End::Pause, "45", 45, 0},
        {"leading zeros", {"0", "00", "007"}, End::Return, "7", 7, 0},
        {"the largest", {"3", "34", "345", "3456", "34560"}, End::FocusLost, "34560", 34560, 0},
        {"one more", {"34561"}, End::Pause, "34560", 34560, 1},
        {"six nines", {"999999"}, End::Return, "34560", 34560, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        a.BatchTempo = 30;
        b->EdFieldTimer->SetText(QStringLiteral("30"));
        b->UpdtBatchEnabTim(false, true, false);
        const qint64 due = b->DateBatchSync.MSecsSinceEpoch();
        ASSERT_EQ(due, now + 30 * 60000);
        beeps = 0;
        for (const char* t : c.typed) {
            b->EdFieldTimer->SetText(QString::fromLatin1(t));
            EXPECT_EQ(a.BatchTempo, 30) << t;
            EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), due) << t;
            EXPECT_EQ(b->TimerTempo->RunMode(), Timer::RunModes::Single) << t;
        }
        // The schedule's own recomputations meanwhile keep the interval of before.
        b->SegButt_Jsem_Pressed(0);
        EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), due);
        EXPECT_EQ(beeps, 0);
        switch (c.end) {
        case End::Return: {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(b->EdFieldTimer, &key);
            break;
        }
        case End::FocusLost: b->EdFieldTimer->FocusLost(); break;
        case End::Pause: b->TimerTempo->Action(); break;
        }
        EXPECT_EQ(b->EdFieldTimer->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(a.BatchTempo, c.tempo);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), now + qint64(c.tempo) * 60000);
        EXPECT_EQ(b->TimerTempo->RunMode(), Timer::RunModes::Off);
        EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    }

    // A pause with the field still empty waits for more; a tick meanwhile keeps the old interval.
    a.BatchTempo = 30;
    b->EdFieldTimer->SetText(QStringLiteral("30"));
    beeps = 0;
    b->EdFieldTimer->SetText(QString());
    b->TimerTempo->Action();
    EXPECT_EQ(b->EdFieldTimer->Text(), QString());
    EXPECT_EQ(beeps, 0);
    now = At(16, 22, 35);
    b->TimerBatch_Action();
    EXPECT_EQ(a.BatchTempo, 30);
    b->EdFieldTimer->FocusLost();
    EXPECT_EQ(b->EdFieldTimer->Text(), QStringLiteral("30"));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The time fields keep valid values, with one beep for each correction.
TEST_F(BatchFixture, TimeFields) {
    App& a = app();

    // Hour typed 2 then 24: refused, the last valid hour in two digits; the format comes after
    // the pause or on leaving the field.
    beeps = 0;
    b->TextFieldHrMnSc[0]->SetText(QStringLiteral("2"));
    EXPECT_EQ(b->HrMnScRet[0], 2);
    EXPECT_EQ(b->TimerHrMnSc->RunMode(), Timer::RunModes::Single);
    b->TextFieldHrMnSc[0]->SetText(QStringLiteral("24"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(b->TextFieldHrMnSc[0]->Text(), QStringLiteral("02"));
    b->TextFieldHrMnSc[0]->SetText(QStringLiteral("7"));
    b->TextFieldHrMnSc_FocusLost(0);
    EXPECT_EQ(b->TextFieldHrMnSc[0]->Text(), QStringLiteral("07"));
    EXPECT_EQ(b->TimerHrMnSc->RunMode(), Timer::RunModes::Off);

    // Arrows wrap without carrying into the hour.
    struct Step {
        int field;
        const char* start;
        bool up;
        const char* result;
    } steps[] = {{0, "23", true, "00"}, {0, "00", false, "23"}, {1, "59", true, "00"}, {1, "00", false, "59"}};
    for (const Step& s : steps) {
        b->TextFieldHrMnSc[s.field]->SetText(QString::fromLatin1(s.start));
        b->TextFieldHrMnSc_FocusReceived(s.field);
        if (s.up) b->UpDwnArrHrMnSc_UpPressed();
        else b->UpDwnArrHrMnSc_DownPressed();
        EXPECT_EQ(b->TextFieldHrMnSc[s.field]->Text(), QString::fromLatin1(s.result)) << s.field << s.start;
    }
    EXPECT_EQ(b->TextFieldHrMnSc[0]->Text(), QStringLiteral("23"));
    // A click on the unit without Option changes nothing.
    const bool tmn = a.BatchTmn;
    b->STxtFieldMnSec_MouseUp(2, 2);
    EXPECT_EQ(a.BatchTmn, tmn);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Drags move the dragged configuration with all its settings and its mark; configuration 0
// never changes; drops the store cannot follow are refused.
TEST_F(BatchFixture, DragReordersTheStore) {
    b->Show();
    Tick(2, true);
    w->CfDossSource[3] = QStringLiteral("disk:three:");
    w->CfModeSync[3] = 2;
    w->CfMargeTps[3] = 7;
    const QStringList zero = Record(*w, 0);
    const QStringList three = Record(*w, 3);

    // The selection is elsewhere: the dragged row is what moves.
    b->ListBoxBatch->SetSelectedRowIndex(0);
    w->PopupConfig->SetSelectedRowIndex(1);
    Drop(2, 0, false);
    EXPECT_EQ(Order(), QStringLiteral("31245"));
    EXPECT_EQ(Record(*w, 1), three);
    EXPECT_EQ(w->PopupConfig->SelectedRowIndex(), 2);  // the loaded configuration at its new place
    ExpectListMirrorsStore();
    Drop(0, 4, true);
    EXPECT_EQ(Order(), QStringLiteral("12453"));
    EXPECT_EQ(Record(*w, 5), three);
    Drop(1, 1, true);
    EXPECT_EQ(Order(), QStringLiteral("12453"));
    ExpectListMirrorsStore();
    EXPECT_EQ(Record(*w, 0), zero);
    EXPECT_TRUE(Fncts::AinitProg);
    EXPECT_TRUE(boxes.isEmpty());

    // The list out of step with the store: refused, rebuilt, nothing moved.
    w->CfRemoveAt(5);
    beeps = 0;
    Drop(0, 2, true);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error ! Please contact the authors.\nReorderCpte Pas bon nb de Regl dans liste.")});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Order(), QStringLiteral("1245"));
    ExpectListMirrorsStore();
    EXPECT_EQ(Record(*w, 0), zero);
    b->Hide();
}

// Through the window: configurations 3 and 5 marked, one batch runs exactly those, 3 then 5,
// each with its own folders; after 5 is dragged above 3 the next batch runs 5 then 3.
TEST_F(BatchFixture, BatchRunsTheMarkedConfigurationsInOrder) {
    testsupport::TempDir tmp;
    for (int k = 1; k <= 5; ++k) {
        const std::string s = tmp / ("S" + std::to_string(k)), c = tmp / ("C" + std::to_string(k));
        testsupport::writeFile(s + "/a" + std::to_string(k), "x");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(c)));
        w->CfDossSource[k] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(s)), true);
        w->CfDossCible[k] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(c)), true);
        w->CfModeSync[std::size_t(k)] = 1;
        w->CfSimul[std::size_t(k)] = false;
        w->CfEffDirectElts[std::size_t(k)] = true;
    }
    const QStringList zero = Record(*w, 0);
    b->FaireListe();
    Tick(2, true);
    Tick(4, true);
    b->Show();
    const auto runBatch = [&] {
        ASSERT_TRUE(b->PushButtBatchSync->Enabled());
        b->PushButtBatchSync_Pressed();
        ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(30)));
    };
    // The journal's source entries that name one of the files, in journal order.
    const auto copied = [] {
        QStringList names;
        for (qsizetype j = 0; j < app().JournCol5.size(); ++j)
            for (const char* f : {"a1", "a2", "a3", "a4", "a5", "b3", "b5"})
                if (app().JournCol5.at(j).endsWith(QString::fromLatin1(f))) names << QString::fromLatin1(f);
        return names;
    };
    runBatch();
    EXPECT_EQ(copied(), (QStringList{"a3", "a5"}));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(testsupport::onDisk(tmp / ("C" + std::to_string(k) + "/a" + std::to_string(k))), k == 3 || k == 5) << k;

    Drop(4, 2, false);
    EXPECT_EQ(Order(), QStringLiteral("12534"));
    testsupport::writeFile(tmp / "S3/b3", "y");
    testsupport::writeFile(tmp / "S5/b5", "y");
    runBatch();
    EXPECT_EQ(copied(), (QStringList{"b5", "b3"}));
    EXPECT_EQ(Record(*w, 0).mid(0, 1), zero.mid(0, 1));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    b->Hide();
}

// A configuration whose target's disk is not plugged in is not run: its line draws the
// configuration's own direction and says once which folder and which disk are missing.
TEST_F(BatchFixture, ALineOfAPairNotRunDrawsItsModesArrowAndSaysItsWordsOnce) {
    testsupport::TempDir tmp;
    const struct {
        std::int16_t mode;
        const char* arrow;
    } modes[] = {{0, "＜ー＞"}, {1, "ー＞"}, {2, "ー＞"}};
    const QString disk = QStringLiteral("AWAY%1").arg(::getpid());
    for (int k = 1; k <= 3; ++k) {
        const std::string s = tmp / ("S" + std::to_string(k));
        testsupport::writeFile(s + "/a", "x");
        w->CfDossSource[k] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(s)), true);
        w->CfDossCible[k] = disk + QStringLiteral(":Backup%1:").arg(k);
        w->CfModeSync[std::size_t(k)] = modes[k - 1].mode;
        w->CfSimul[std::size_t(k)] = false;
        w->CfBatch[std::size_t(k)] = true;
    }
    b->FaireListe();
    b->PushButtBatchSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([] { return !app().SyncEnCours; }, std::chrono::seconds(30)));
    App& a = app();
    std::vector<int> lines;
    for (qsizetype j = 0; j < a.JournCol1.size(); ++j)
        if (a.JournCol1.at(j) == QLatin1String("NeRienFaire")) lines.push_back(int(j));
    ASSERT_EQ(lines.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("mode " + std::to_string(modes[k - 1].mode));
        const int j = lines[std::size_t(k - 1)];
        EXPECT_EQ(a.JournCol6.at(j), QString::fromUtf8(modes[k - 1].arrow));
        const QString shown = disk + QStringLiteral("/Backup%1").arg(k);
        EXPECT_EQ(WinLog::JournalWords(j), Localisation::Insert(Localisation::Txt_LogCibDisqueAbsent(), {shown, disk}));
    }
    EXPECT_EQ(w->NbErrRemplAnc, 3u);
}

// A close from the window manager hides the window as the toggle does; a quit goes round
// through the main window; every key but Tab is the window's.
TEST_F(BatchFixture, CloseAndKeys) {
    App& a = app();
    Tick(0, true);
    b->CheckBoxBatchTtes->SetValue(true);
    b->Show();
    a.DrapOkQuit = false;
    EXPECT_TRUE(b->Event_CancelClosing(false));
    EXPECT_FALSE(b->Visible());
    EXPECT_FALSE(w->SegButtAffBatch->SegmentAt(0).Selected());
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Off);
    EXPECT_FALSE(b->DrapBatchEnab);
    EXPECT_EQ(w->TimerQuit->RunMode(), Timer::RunModes::Off);
    EXPECT_TRUE(boxes.isEmpty());

    EXPECT_TRUE(b->Event_CancelClosing(true));
    EXPECT_EQ(w->TimerQuit->RunMode(), Timer::RunModes::Single);
    w->TimerQuit->SetRunMode(Timer::RunModes::Off);

    EXPECT_FALSE(b->Event_KeyDown(QString(QChar(9))));
    EXPECT_TRUE(b->Event_KeyDown(QStringLiteral("a")));

    // Escape stops a run going, and with none going changes nothing.
    w->SegButtAffBatch->SegmentAt(0).SetSelected(true);
    w->SegButtAffBatch_Pressed(0);
    ASSERT_TRUE(b->DrapBatchEnab);
    b->ActButtBatchSync();
    ASSERT_TRUE(a.SyncEnCours);
    EXPECT_TRUE(b->Event_KeyDown(QString(QChar(27))));
    EXPECT_TRUE(Fncts::ArretUrg);
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_TRUE(b->Event_KeyDown(QString(QChar(27))));
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_FALSE(a.SyncEnCours);
}

// Quit and relaunch: the marks, the interval, its unit and the time come back, and a window
// left as a fresh start leaves it reads back without damage.
TEST_F(BatchFixture, PreferencesRoundTrip) {
    App& a = app();
    const FolderItem folder = Fncts::DossierPref;
    ASSERT_FALSE(folder.IsNil());
    Tick(1, true);
    Tick(3, true);
    a.BatchTempo = 45;
    a.BatchTmn = false;
    b->EdFieldTimer->SetText(QStringLiteral("45"));
    b->TextFieldHrMnSc[0]->SetText(QStringLiteral("07"));
    b->TextFieldHrMnSc[1]->SetText(QStringLiteral("05"));
    b->SegButt_Jsem->SegmentAt(2).SetSelected(true);
    b->CheckBoxBatchTtes->SetValue(true);
    a.DateDuJour = DateTime::FromMSecsSinceEpoch(now);
    Fncts::AinitProg = false;
    a.PrefsSauver(false);
    const std::set<std::string> names = testsupport::rawNames(folder.NativePath().toStdString());

    // The next launch: the reader meets an empty store.
    ResetStore(0);
    while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
    const QStringList symbols = w->TabSymb;
    w->TabSymb.clear();
    a.BatchTempo = 30;
    a.BatchTmn = true;
    b->InitWinBatch = false;
    b->CheckBoxBatchTtes->SetValue(false);
    b->SegButt_Jsem->SegmentAt(2).SetSelected(false);
    for (int k = 0; k < 3; ++k) b->TextFieldHrMnSc[k]->SetText(QStringLiteral("12"));
    SetMessageBoxTestResponder([this](const QString& t) {
        if (!t.contains(QStringLiteral("CtrlFenetrOuv"))) boxes << t;  // the windows of this run are open
    });
    boxes.clear();
    beeps = 0;
    EXPECT_FALSE(a.PrefsCharger());
    EXPECT_EQ(w->TabSymb, symbols);
    Fncts::DrapMenu = false;
    b->FenetrInitA();
    Fncts::DrapMenu = true;
    b->FenetrInitB();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(testsupport::rawNames(folder.NativePath().toStdString()), names);  // no backup
    ASSERT_EQ(w->CfLastIndex(), 5);
    EXPECT_EQ((std::vector<bool>(w->CfBatch.begin() + 1, w->CfBatch.end())),
              (std::vector<bool>{false, true, false, true, false}));
    ExpectListMirrorsStore();
    EXPECT_EQ(a.BatchTempo, 45);
    EXPECT_FALSE(a.BatchTmn);
    EXPECT_EQ(b->STxtFieldMnSec->Text(), Localisation::StaticTextSec());
    EXPECT_EQ(b->HrMnScRet[0], 7);
    EXPECT_EQ(b->HrMnScRet[1], 5);
    EXPECT_TRUE(b->CheckBoxBatchTtes->Value());
    EXPECT_TRUE(b->SegButt_Jsem->SegmentAt(2).Selected());
    Fncts::AinitProg = true;
}

// Quitting right after typing in the hour or minute field, before the two-digit form shows,
// saves the time as that form will show it: the next launch reads it back without calling the
// file damaged.
TEST_F(BatchFixture, TimeBeingTypedIsSavedAsItWillShow) {
    App& a = app();
    const FolderItem folder = Fncts::DossierPref;
    ASSERT_FALSE(folder.IsNil());
    const std::string file = folder.NativePath().toStdString() + "/Velutra Prefs.txt";
    const struct {
        const char* hour;
        const char* minute;
        const char* saved;
        int h, m;
    } cases[] = {{"", "007", "00\t07\t00", 0, 7}, {"7", "5", "7\t5\t00", 7, 5}, {"23", "", "23\t00\t00", 23, 0}};
    a.DateDuJour = DateTime::FromMSecsSinceEpoch(now);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        b->TextFieldHrMnSc[0]->SetText(QString::fromLatin1(c.hour));
        b->TextFieldHrMnSc[1]->SetText(QString::fromLatin1(c.minute));
        ASSERT_EQ(b->TimerHrMnSc->RunMode(), Timer::RunModes::Single);  // the two-digit form is still to come
        Fncts::AinitProg = false;
        a.PrefsSauver(false);
        Fncts::AinitProg = true;
        EXPECT_NE(testsupport::readFile(file).find(std::string("Batch Hr Mn :@: ") + c.saved + "\n"), std::string::npos);
        const std::set<std::string> names = testsupport::rawNames(folder.NativePath().toStdString());

        // The next launch: the reader meets an empty store.
        b->TimerHrMnSc->SetRunMode(Timer::RunModes::Off);
        ResetStore(0);
        while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
        w->TabSymb.clear();
        b->InitWinBatch = false;
        for (int k = 0; k < 2; ++k) b->TextFieldHrMnSc[k]->SetText(QStringLiteral("12"));
        SetMessageBoxTestResponder([this](const QString& t) {
            if (!t.contains(QStringLiteral("CtrlFenetrOuv"))) boxes << t;  // the windows of this run are open
        });
        beeps = 0;
        EXPECT_FALSE(a.PrefsCharger());
        Fncts::DrapMenu = false;
        b->FenetrInitA();
        Fncts::DrapMenu = true;
        b->FenetrInitB();
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(testsupport::rawNames(folder.NativePath().toStdString()), names);  // no backup
        EXPECT_EQ(b->HrMnScRet[0], c.h);
        EXPECT_EQ(b->HrMnScRet[1], c.m);
        ResetStore(5);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Writes winbatch-light.png and winbatch-dark.png for a look by eye, and the schedule row three
// times enlarged (winbatch-schedule-*.png) with the hour field holding the focus. In both
// palettes a chosen day stands out from the others and its caption from its background, and
// the field with the focus is framed unlike the other.
TEST_F(BatchFixture, Screenshots) {
    Tick(1, true);
    Tick(3, true);
    b->CheckBoxBatchTtes->SetValue(true);
    b->SegButt_Jsem->SegmentAt(0).SetSelected(true);
    b->SegButt_Jsem->SegmentAt(3).SetSelected(true);
    b->CheckBoxBatchPrg->SetValue(true);
    EXPECT_TRUE(b->CheckBoxBatchPrg->Value());
    b->Show();
    b->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return b->isActiveWindow(); }, std::chrono::seconds(5)));
    b->TextFieldHrMnSc[0]->SetFocus();
    ASSERT_TRUE(b->TextFieldHrMnSc[0]->hasFocus());
    const QPalette saved = QApplication::palette();
    const auto distance = [](const QColor& x, const QColor& y) {
        return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
    };
    // The largest lightness difference from a segment's corner inside the segment.
    const auto inkOn = [](const QImage& img, const QRect& r) {
        const int ground = img.pixelColor(r.left() + 2, r.top() + 2).lightness();
        int most = 0;
        for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
            for (int x = r.left() + 2; x < r.right() - 1; ++x)
                most = std::max(most, std::abs(img.pixelColor(x, y).lightness() - ground));
        return most;
    };
    for (bool dark : {false, true}) {
        if (dark) {
            QPalette p = saved;
            p.setColor(QPalette::Window, QColor(40, 40, 40));
            p.setColor(QPalette::WindowText, QColor(230, 230, 230));
            p.setColor(QPalette::Base, QColor(30, 30, 30));
            p.setColor(QPalette::Text, QColor(230, 230, 230));
            p.setColor(QPalette::Button, QColor(50, 50, 50));
            p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
            p.setColor(QPalette::Highlight, QColor(40, 90, 160));
            QApplication::setPalette(p);
            b->setPalette(p);  // as a dark desktop gives it to the windows it starts
        }
        SCOPED_TRACE(dark ? "dark" : "light");
        EXPECT_EQ(Color::IsDarkMode(), dark);
        const QImage shot = b->grab().toImage();
        EXPECT_EQ(shot.width(), 264);
        EXPECT_TRUE(shot.save(QDir::current().filePath(dark ? QStringLiteral("winbatch-dark.png")
                                                              : QStringLiteral("winbatch-light.png"))));
        const QImage row = b->Content()->grab(QRect(0, 536, 264, 60)).toImage();
        EXPECT_TRUE(row.scaled(row.size() * 3).save(QDir::current().filePath(
            dark ? QStringLiteral("winbatch-schedule-dark.png") : QStringLiteral("winbatch-schedule-light.png"))));

        const QImage days = b->SegButt_Jsem->grab().toImage();
        const auto segment = [&](int k) {
            const QWidget* button = b->SegButt_Jsem->childAt(b->SegButt_Jsem->width() * (2 * k + 1) / 14, 12);
            return button ? button->geometry() : QRect();
        };
        const QRect chosen = segment(0), other = segment(1);
        ASSERT_FALSE(chosen.isEmpty() || other.isEmpty());
        EXPECT_GT(distance(days.pixelColor(chosen.left() + 2, chosen.top() + 2),
                           days.pixelColor(other.left() + 2, other.top() + 2)),
                  120);
        EXPECT_GT(inkOn(days, chosen), 100);
        EXPECT_GT(inkOn(days, other), 100);

        const QImage focused = b->TextFieldHrMnSc[0]->grab().toImage();
        const QImage unfocused = b->TextFieldHrMnSc[1]->grab().toImage();
        EXPECT_GT(distance(focused.pixelColor(0, focused.height() / 2), unfocused.pixelColor(0, unfocused.height() / 2)),
                  120);
    }
    QApplication::setPalette(saved);
    b->setPalette(saved);
    b->CanvFocus->SetFocus();
    b->Hide();
}

// The window stands beside the main window on the first screen: the default place, following
// the main window's moves, a place dropped by the user (its title bar pulled onto the screen).
TEST_F(BatchFixture, PlacementBesideTheMainWindow) {
    const int ml = w->Left(), mt = w->Top();
    Fncts::AinitProg = false;
    w->SetLeft(20);
    w->SetTop(100);
    WinRegl()->RePosFenetr(false, true);
    // Its own place covers neither the main window nor the settings window where the screen has
    // room for the three side by side.
    b->RePosFenetr(false, true);
    EXPECT_FALSE(Fncts::Encadrement(b).intersects(Fncts::Encadrement(w)));
    EXPECT_FALSE(Fncts::Encadrement(b).intersects(Fncts::Encadrement(WinRegl())));
    const int bl = b->Left(), bt = b->Top();
    w->SetLeft(10);
    w->SetTop(105);
    b->RePosFenetr(true, false);
    EXPECT_EQ(b->Left(), bl - 10);
    EXPECT_EQ(b->Top(), bt + 5);
    b->SetTop(10);
    b->RePosFenetr(false, false);
    EXPECT_EQ(b->Top() - Fncts::Cadre(b).top(), Fncts::EcranDispo().top());
    b->SetLeft(-30);
    b->RePosFenetr(false, false);
    EXPECT_GE(b->Left(), 0);
    // Before start-up has finished a move of the window repositions nothing.
    b->SetTop(50);
    b->Event_Moved();
    EXPECT_EQ(b->Top(), 50);
    w->SetLeft(ml);
    w->SetTop(mt);
    Fncts::AinitProg = true;
}

// Help tags follow the preference: cleared when off, the designed ones back when on.
TEST_F(BatchFixture, HelpTags) {
    const bool saved = Fncts::AffHelpTag;
    Fncts::AffHelpTag = false;
    b->AffMasqHelpTag(QString(), QString());
    EXPECT_TRUE(b->PushButtBatchSync->toolTip().isEmpty());
    EXPECT_TRUE(b->CheckBoxBatchPrg->toolTip().isEmpty());
    Fncts::AffHelpTag = true;
    b->AffMasqHelpTag(QString(), QString());
    EXPECT_EQ(b->PushButtBatchSync->toolTip(), Localisation::SyncBatch_HT());
    EXPECT_EQ(b->CheckBoxBatchPrg->toolTip(), Localisation::ChBoxBatchP_HT());
    Fncts::AffHelpTag = saved;
    b->AffMasqHelpTag(QString(), QString());
}

// A scheduled batch closes a shown log window unless the log is to be kept open; the batch
// button never closes it.
TEST_F(BatchFixture, ScheduledBatchClosesTheLogWindowUnlessKept) {
    App& a = app();
    const bool keep = a.OuvLogLch;
    Tick(0, true);
    b->CheckBoxBatchTtes->SetValue(true);
    for (bool kept : {false, true}) {
        a.OuvLogLch = kept;
        w->SegButtAffLog->SegmentAt(0).SetSelected(true);
        w->SegButtAffLog_Pressed(0);
        ASSERT_TRUE(w->SegButtAffLog->SegmentAt(0).Selected());
        now = b->DateBatchSync.MSecsSinceEpoch() + 1;
        b->TimerBatch_Action();
        ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
        EXPECT_EQ(w->SegButtAffLog->SegmentAt(0).Selected(), kept) << kept;
    }
    b->PushButtBatchSync_Pressed();
    ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
    EXPECT_TRUE(w->SegButtAffLog->SegmentAt(0).Selected());
    w->SegButtAffLog->SegmentAt(0).SetSelected(false);
    w->SegButtAffLog_Pressed(0);
    a.OuvLogLch = keep;
}

// A scheduled batch shows its rows in the log window without taking the keyboard from the window
// the user is in, run after run: the shown log window stays where it stands.
TEST_F(BatchFixture, ScheduledBatchLeavesTheFocusWhereItIs) {
    App& a = app();
    const bool keep = a.OuvLogLch, after = a.OuvLogApS;
    a.OuvLogApS = true;
    a.OuvLogLch = true;
    // A log window an earlier test closed is gone before this one opens its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Tick(0, true);
    b->CheckBoxBatchTtes->SetValue(true);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        w->SegButtAffLog->SegmentAt(0).SetSelected(true);
        w->SegButtAffLog_Pressed(0);
        b->Show();
        ASSERT_TRUE(testsupport::waitFor([&] { return b->isActiveWindow(); }, std::chrono::seconds(5)));
        now = b->DateBatchSync.MSecsSinceEpoch() + 1;
        b->TimerBatch_Action();
        ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
        DesktopWindow* log = AppWindows().WinLog();
        ASSERT_TRUE(testsupport::waitFor([&] { return log->Visible(); }, std::chrono::seconds(5)));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), b);
        EXPECT_NE(DesktopApplication::WindowAt(0), log);
    }
    w->SegButtAffLog->SegmentAt(0).SetSelected(false);
    w->SegButtAffLog_Pressed(0);
    a.OuvLogLch = keep;
    a.OuvLogApS = after;
}

// After a batch run the log window's path field shows its hint from the start, whether the log
// was open before the run or the run opened it (written as log-after-batch-light.png and
// log-after-batch-dark.png).
TEST_F(BatchFixture, ABatchRunLeavesThePathHintReadFromItsStart) {
    App& a = app();
    const bool after = a.OuvLogApS;
    Tick(0, true);
    b->CheckBoxBatchTtes->SetValue(true);
    for (const bool openBefore : {true, false}) {
        SCOPED_TRACE(openBefore);
        a.OuvLogApS = !openBefore;
        w->SegButtAffLog->SegmentAt(0).SetSelected(openBefore);
        w->SegButtAffLog_Pressed(0);
        // A log window closed here is gone before the run opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        b->PushButtBatchSync_Pressed();
        ASSERT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
        class WinLog* log = WinLog();
        ASSERT_TRUE(testsupport::waitFor([&] { return log->Visible(); }, std::chrono::seconds(5)));
        EXPECT_EQ(log->EditFieldPath->Text(), Localisation::EditFieldPath_Note());
        EXPECT_EQ(log->EditFieldPath->cursorPosition(), 0);
        if (openBefore) {
            EXPECT_TRUE(testsupport::saveLightAndDark(log, QStringLiteral("log-after-batch")));
        }
    }
    w->SegButtAffLog->SegmentAt(0).SetSelected(false);
    w->SegButtAffLog_Pressed(0);
    a.OuvLogApS = after;
}

// A click into the hour or minute field selects both digits, so what the user then types
// replaces the time rather than joining the old digits.
TEST_F(BatchFixture, ClickThenTypeReplacesTheTime) {
    Tick(0, true);
    b->Show();
    b->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return b->isActiveWindow(); }, std::chrono::seconds(5)));
    struct Case {
        int field;
        const char* typed;
        int value;
        const char* shown;  // after leaving the field
    } cases[] = {{0, "7", 7, "07"}, {1, "45", 45, "45"}, {0, "19", 19, "19"}};
    for (const Case& c : cases) {
        DesktopTextField* f = b->TextFieldHrMnSc[c.field];
        b->CanvFocus->SetFocus();
        const QPointF at(f->width() - 3, f->height() / 2.0);
        // As the desktop delivers a click: the focus first, then the press.
        f->setFocus(Qt::MouseFocusReason);
        QMouseEvent press(QEvent::MouseButtonPress, at, f->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(f, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, f->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(f, &release);
        ASSERT_TRUE(f->hasFocus()) << c.field;
        beeps = 0;
        for (const char ch : std::string(c.typed)) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (ch - '0'), Qt::NoModifier, QString(QLatin1Char(ch)));
            QApplication::sendEvent(f, &key);
        }
        EXPECT_EQ(beeps, 0) << c.field << ' ' << c.typed;
        EXPECT_EQ(b->HrMnScRet[c.field], c.value) << c.field << ' ' << c.typed;
        b->CanvFocus->SetFocus();
        EXPECT_EQ(f->Text(), QString::fromLatin1(c.shown)) << c.field << ' ' << c.typed;
        // Only the field with the focus shows its digits selected.
        EXPECT_FALSE(b->TextFieldHrMnSc[0]->hasSelectedText() || b->TextFieldHrMnSc[1]->hasSelectedText());
    }
}

// A modified click inside the unit switches minutes and seconds; Ctrl serves where the window
// manager keeps Alt+click for itself. A plain click, or a release outside, changes nothing.
TEST_F(BatchFixture, UnitClickSwitchesMinutesAndSeconds) {
    App& a = app();
    Tick(0, true);
    DesktopTextField* unit = b->STxtFieldMnSec;
    const QPoint in(3, 3), out(unit->width() + 2, 3);
    const struct {
        QPoint release;
        Qt::KeyboardModifiers mods;
        bool switches;
    } cases[] = {{in, Qt::NoModifier, false}, {out, Qt::ControlModifier, false}, {in, Qt::ShiftModifier, false},
                 {in, Qt::AltModifier, true},  {in, Qt::ControlModifier, true}};
    for (const auto& c : cases) {
        a.BatchTmn = true;
        unit->SetText(Localisation::StaticTextMn());
        for (const auto& [type, point, buttons] : {std::tuple{QEvent::MouseButtonPress, in, Qt::LeftButton},
                                                  std::tuple{QEvent::MouseButtonRelease, c.release, Qt::NoButton}}) {
            QMouseEvent e(type, QPointF(point), QPointF(unit->mapToGlobal(point)), Qt::LeftButton, buttons, c.mods);
            QSpontaneKeyEvent::setSpontaneous(&e);
            QApplication::instance()->notify(unit, &e);
        }
        EXPECT_EQ(a.BatchTmn, !c.switches) << int(c.mods);
        EXPECT_EQ(unit->Text(), c.switches ? Localisation::StaticTextSec() : Localisation::StaticTextMn()) << int(c.mods);
    }
    a.BatchTmn = true;
    unit->SetText(Localisation::StaticTextMn());
}

namespace {

// The batch part of the main window's opening, with the batch toggle as the preferences gave it.
void Opening(class WinMain* w, bool shown) {
    w->SegButtAffBatch->SegmentAt(0).SetSelected(shown);
    Fncts::AinitProg = false;
    Fncts::DrapMenu = false;
    RePosWinBatch(false, false);
    WinBatchInitA();
    Fncts::AinitProg = true;
    Fncts::DrapMenu = true;
    app().EnableMenuBoutons(true, true);
    WinBatchInitB();
}

void Toggle(class WinMain* w, bool on) {
    w->SegButtAffBatch->SegmentAt(0).SetSelected(on);
    w->SegButtAffBatch_Pressed(0);
}

}  // namespace

// Made when the user first shows it, the window is the one a start-up would have made and
// kept hidden until then: values, enabling, schedule, list and place beside the main window
// (which moved meanwhile) are the same.
TEST_F(BatchFixture, WindowMadeWhenShownMatchesOneMadeAtStartUp) {
    App& a = app();
    w->CfBatch[2] = w->CfBatch[4] = true;
    w->PopupConfig->SetSelectedRowIndex(3);
    a.BatchTempo = 45;
    a.BatchTmn = false;
    WinBatchReglages r;
    r.Place = QRect(300, 200, 264, 400);
    r.BatchTtes = r.BatchPrg = true;
    r.Jsem[2] = true;
    r.HrMnSc[0] = QStringLiteral("07");
    r.HrMnSc[1] = QStringLiteral("05");
    const int ml = w->Left();
    QStringList seen[2];
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "made when shown" : "made at start-up");
        Toggle(w, false);
        ForgetWinBatchForTests(true);
        SetBatchReglages(r);
        if (!lazy) WinBatch();  // as the preferences reader once made it
        Opening(w, false);
        EXPECT_EQ(WinBatchIfBuilt() != nullptr, !lazy);
        w->SetLeft(ml + 30);
        w->Event_Moved();
        now += 5000;
        Toggle(w, true);
        b = WinBatch();
        seen[lazy] = Seen(*b);
        now -= 5000;
        w->SetLeft(ml);
        w->Event_Moved();
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(b->DrapBatchEnab);
    EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
    EXPECT_EQ(b->HrMnScRet[1], 5);
    EXPECT_TRUE(b->ListBoxBatch->RowSelectedAt(2));
    EXPECT_TRUE(b->PushButtBatchSync->Enabled());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The start-up makes the window when the preferences show it, and its schedule arms as
// before; hidden, it is not made and no batch can run, while the kept settings get what the
// window's opening gives: a damaged time becomes 12:00 with three beeps, a time programmed on
// no weekday is unticked. Shown later, the window starts from them.
TEST_F(BatchFixture, StartUpMakesTheWindowOnlyWhenShown) {
    w->CfBatch[2] = true;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        Toggle(w, false);
        ForgetWinBatchForTests(true);
        WinBatchReglages r;
        r.BatchPrg = true;
        r.Jsem[3] = true;
        r.HrMnSc[0] = QStringLiteral("07");
        r.HrMnSc[1] = QStringLiteral("05");
        SetBatchReglages(r);
        Opening(w, shown);
        ASSERT_EQ(WinBatchIfBuilt() != nullptr, shown);
        EXPECT_EQ(AppWindows().DrapBatchEnab(), shown);
        if (shown) {
            b = WinBatch();
            EXPECT_TRUE(b->InitWinBatch);
            EXPECT_EQ(b->TimerBatch->RunMode(), Timer::RunModes::Single);
            EXPECT_EQ(b->DateBatchSync.MSecsSinceEpoch(), At(17, 7, 5));
        }
    }

    WinBatchReglages r;
    r.BatchPrg = true;
    r.HrMnSc[0] = QStringLiteral("7x");
    SetBatchReglages(r);
    beeps = 0;
    Opening(w, false);
    EXPECT_EQ(WinBatchIfBuilt(), nullptr);
    EXPECT_EQ(beeps, 3);
    const WinBatchReglages kept = BatchReglages();
    EXPECT_FALSE(kept.BatchPrg);
    EXPECT_EQ(kept.HrMnSc[0], QStringLiteral("12"));
    EXPECT_EQ(kept.HrMnSc[1], QStringLiteral("00"));

    Toggle(w, true);
    b = WinBatch();
    EXPECT_TRUE(b->Visible());
    EXPECT_FALSE(b->CheckBoxBatchPrg->Value());
    EXPECT_EQ(b->TextFieldHrMnSc[0]->Text(), QStringLiteral("12"));
    EXPECT_EQ(b->HrMnScRet[0], 12);
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// Run in a copy of this program launched with preferences that show the batch window.
TEST(BatchStartupChild, DISABLED_ShownWindowIsMadeAndArmed) {
    EXPECT_TRUE(madeAtStartup.made);
    EXPECT_TRUE(madeAtStartup.shown);
    EXPECT_TRUE(madeAtStartup.init);
    EXPECT_TRUE(madeAtStartup.enab);
    EXPECT_EQ(madeAtStartup.mode, Timer::RunModes::Single);
    EXPECT_GT(madeAtStartup.dueMs, QDateTime::currentMSecsSinceEpoch());
}

// A launch whose preferences show the batch window, with a marked configuration and a time
// programmed on three weekdays, makes the window at start-up and arms its schedule.
TEST(BatchStartup, PreferencesShowingTheWindowMakeItAtStartUp) {
    const std::string here = __FILE__;
    std::string prefs = testsupport::readFile(here.substr(0, here.rfind('/')) + "/../prefs/data/golden.txt");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Aff F Batch :@: False", "Aff F Batch :@: True"},
                                   {"Batch Ttes :@: True", "Batch Ttes :@: False"},
                                   {"Auto Check Update :@: True", "Auto Check Update :@: False"}}) {
        const std::size_t at = prefs.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        prefs.replace(at, from.size(), to);
    }
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "prefs.txt", prefs);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELUTRA_TEST_PREFS"), dir.qpath() + QStringLiteral("/prefs.txt"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                  QStringLiteral("--gtest_filter=BatchStartupChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
