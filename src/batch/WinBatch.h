#pragma once

#include "batch/BatchSchedule.h"
#include "core/DateTime.h"
#include "framework/DesktopWindow.h"
#include "helpers/FnctsWindows.h"
#include "texts/MenuBar1Items.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class DesktopButton;
class DesktopCanvas;
class DesktopCheckBox;
class DesktopLabel;
class DesktopListBox;
class DesktopSegmentedButton;
class DesktopTextField;
class DesktopUpDownArrows;
class QPainter;
class Timer;

// What the batch window holds of the preferences, kept apart from it so that the window is made
// only when it is shown or its schedule has to run: the reader fills it, a window made later
// starts from it, and the writer reads it back while no window was made.
struct WinBatchReglages {
    QRect Place{700, 120, 264, 636};  // left and top of the content, its width and height
    Fncts::DecalageSuiveur Decalage;
    bool BatchTtes = false;
    bool BatchPrg = false;
    std::array<bool, 7> Jsem{};  // Monday … Sunday
    QString HrMnSc[3] = {QStringLiteral("12"), QStringLiteral("00"), QStringLiteral("00")};
};

// The batch window, a drawer beside the main window: the named configurations with their batch
// marks, and the schedule that runs the marked ones every N minutes or seconds and/or at a time
// on chosen weekdays while the window is shown. One instance, created hidden on first use and
// never closed while the application runs.
class WinBatch : public DesktopWindow, public MenuBar1Items {
public:
    WinBatch();

    // ---- creators ----
    void Layout();
    void CreateControls();
    void _CreateControls0();

    // ---- controls, in creation order ----
    DesktopListBox* ListBoxBatch = nullptr;
    DesktopButton* PushButtBatchSync = nullptr;
    DesktopCheckBox* CheckBoxBatchTtes = nullptr;
    Timer* TimerBatch = nullptr;
    DesktopTextField* EdFieldTimer = nullptr;
    // The pause in typing after which an interval being typed is taken.
    Timer* TimerTempo = nullptr;
    DesktopCheckBox* CheckBoxBatchPrg = nullptr;
    DesktopUpDownArrows* UpDwnArrHrMnSc = nullptr;
    // The time-field control set: 0 hour, 1 minute, 2 second (hidden).
    DesktopTextField* TextFieldHrMnSc[3] = {nullptr, nullptr, nullptr};
    Timer* TimerHrMnSc = nullptr;
    DesktopLabel* LabelTimerTest = nullptr;
    DesktopCanvas* CanvFocus = nullptr;
    DesktopTextField* STxtFieldMnSec = nullptr;
    // The covering-label set: element 0 is made with the window, element 1 is its clone.
    std::vector<DesktopLabel*> LabBlockUISet;
    DesktopLabel* LabBlockUI(std::int64_t index) const;
    DesktopSegmentedButton* SegButt_Jsem = nullptr;

    // ---- control handlers ----
    bool ListBoxBatch_DragReorderRows(int newPosition, int parentRow);
    void ListBoxBatch_CellAction(int row, int column);
    bool ListBoxBatch_CellPressed(int row, int column, int x, int y);
    bool ListBoxBatch_KeyDown(const QString& key);
    void ListBoxBatch_Opening();
    bool ListBoxBatch_PaintCellBackground(QPainter& g, const QRect& cell, int row, int column);
    void PushButtBatchSync_Pressed();
    void CheckBoxBatchTtes_ValueChanged();
    void TimerBatch_Action();
    void EdFieldTimer_TextChanged();
    bool EdFieldTimer_KeyDown(const QString& key);
    void EdFieldTimer_FocusLost();
    void TimerTempo_Action();
    void CheckBoxBatchPrg_ValueChanged();
    void UpDwnArrHrMnSc_UpPressed();
    void UpDwnArrHrMnSc_DownPressed();
    void TextFieldHrMnSc_FocusReceived(int index);
    void TextFieldHrMnSc_TextChanged(int index);
    void TextFieldHrMnSc_FocusLost(int index);
    void TimerHrMnSc_Action();
    void STxtFieldMnSec_MouseUp(int x, int y);
    bool STxtFieldMnSec_MouseDown(int x, int y);
    void LabBlockUI_Opening();
    void SegButt_Jsem_Pressed(int segmentIndex);

    // ---- window events ----
    void Event_Opening();
    bool Event_CancelClosing(bool appQuitting);
    bool Event_KeyDown(const QString& key);
    void Event_Moved();
    void Event_Activated();

    // ---- public methods ----
    void FaireListe();
    void ActButtBatchSync(bool asked = true);
    void UpdtBatchEnabTim(bool recount, bool recompute, bool rearm);
    void AffMasqHelpTag(const QString& ctrlName, const QString& newTag);
    void RePosFenetr(bool followMain, bool optionKey);
    // atStartup: called while the main window opens, which it checks.
    void FenetrInitA(bool atStartup = true);
    void FenetrInitB();

    // What the window holds of the preferences, and the same taken back into it.
    WinBatchReglages Reglages() const;
    void AppliquerReglages(const WinBatchReglages& r);

    // An hour, minute and second read from the time texts; false with the design time in `ret`
    // when one of them is damaged.
    static bool LireHrMnSc(const QString texts[3], std::int16_t ret[3]);

    // Called when a run or a log re-synchronisation ends, before the stop flag is cleared: a
    // stop that ended it is remembered for the next tick, however late it comes.
    void FinRun(bool stopped);

    // ---- fields ----
    DateTime DateBatchSync;
    std::int16_t HrMnScRet[3] = {0, 0, 0};
    std::int16_t HrMnScFocus = 0;
    bool DrapBatchEnab = false;
    bool InitWinBatch = false;

    // The window's schedule inputs as the schedule reads them.
    BatchSchedule::Settings ScheduleSettings() const;

    // The clock and time zone of the schedule; tests replace them (empty restores the system's).
    static void SetClockForTests(std::function<qint64()> nowMs, const QTimeZone& zone = QTimeZone());

protected:
    void changeEvent(QEvent* e) override;

private:
    friend struct WinBatchTestAccess;
    void StyleHoraire();
    void UpDwnHrMnSc(std::int16_t v);
    // Takes the interval being typed; `complete` when the user has finished it (Return, focus
    // leaving the field), else after a pause, which waits on for a field still empty or 0.
    void PrendreTempo(bool complete);
    void FormatHrMnSc();
    static qint64 NowMs();
    static QTimeZone Zone();
    void SetLabelTimerTest(int digit);

    // A stop ended a run since the last tick.
    bool ArretMemo = false;
    // The interval field holds an edit not taken yet: the schedule keeps the interval before it.
    bool EditTempo = false;
    // Placement relative to the main window, recorded by RePosFenetr.
    Fncts::DecalageSuiveur Decalage;
    // The saved help tags (Fncts::CmAffMasqHelpTag's table).
    QStringList MemRctCtrlNomHlpTgTxt;
};

// The batch window, created hidden on first use: when it is shown, or when its schedule or its
// own routines have to run. Made after start-up, it starts from the kept settings as if it had
// been made at start-up and hidden ever since.
class WinBatch* WinBatch();
// The batch window if it has been made, else nullptr: for whatever only keeps it up to date.
class WinBatch* WinBatchIfBuilt();

// The batch settings in force: the window's own once made, else the kept ones.
WinBatchReglages BatchReglages();
// Settings read from the preferences: into the window once made, else kept for it.
void SetBatchReglages(const WinBatchReglages& r);

// The batch window's share of the main window's opening, before and after the other windows
// are shown: the window is made when it will be shown, otherwise only the kept settings get
// what its opening would have given them.
void WinBatchInitA();
void WinBatchInitB();

// Places the batch window beside the main window (WinBatch::RePosFenetr), or its kept place.
void RePosWinBatch(bool followMain, bool optionKey);

// Drops the window, keeping its settings, as if it had never been made; with reopen, as if the
// main window's opening were still to come.
void ForgetWinBatchForTests(bool reopen);
