#include "batch/WinBatch.h"

#include "app/App.h"
#include "app/Windows.h"
#include "config/BatchListLink.h"
#include "config/WinMain.h"
#include "framework/Color.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopUpDownArrows.h"
#include "framework/Keyboard.h"
#include "framework/MessageBox.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QDateTime>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace {

// The user makes the window shorter or taller between these heights.
constexpr int kMinHeight = 300;
constexpr int kMaxHeight = 636;

template <class T>
T* place(QWidget* parent, const char* name, int left, int top, int width, int height, bool lockLeft,
         bool lockTop, bool lockRight, bool lockBottom) {
    auto* c = NewControl<T>(parent, name, left, top, width, height);
    c->SetLocks(lockLeft, lockTop, lockRight, lockBottom);
    return c;
}

Timer* timer(QObject* owner, const char* name, int period) {
    auto* t = new Timer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->SetPeriod(period);
    t->SetRunMode(Timer::RunModes::Off);
    return t;
}

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

// The number a text starts with, as a plain decimal reading does ("12a" is 12, "" is 0),
// kept within the signed 32-bit range.
std::int64_t Val(const QString& text) {
    const QString t = text.trimmed();
    int k = 0;
    bool negative = false;
    if (k < t.size() && (t[k] == QLatin1Char('-') || t[k] == QLatin1Char('+'))) {
        negative = t[k] == QLatin1Char('-');
        ++k;
    }
    std::int64_t v = 0;
    for (; k < t.size() && t[k] >= QLatin1Char('0') && t[k] <= QLatin1Char('9'); ++k)
        v = std::min<std::int64_t>(v * 10 + (t[k].unicode() - '0'), 0x7FFFFFFF);
    return negative ? -v : v;
}

QString Deux(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

bool Selected0(DesktopSegmentedButton* b) { return b && b->SegmentCount() > 0 && b->SegmentAt(0).Selected(); }

// The largest value each time field holds: hour, minute, second.
constexpr int kHrMnScMax[3] = {23, 59, 59};
// The time fields' design values.
constexpr int kHrMnScDesign[3] = {12, 0, 0};

std::function<qint64()>& TestClock() {
    static std::function<qint64()> clock;
    return clock;
}

QTimeZone& TestZone() {
    static QTimeZone zone;
    return zone;
}

QPointer<class WinBatch>& Instance() {
    static QPointer<class WinBatch> instance;
    return instance;
}

// The settings of a window not made yet.
WinBatchReglages& Kept() {
    static WinBatchReglages kept;
    return kept;
}

// The main window's opening has done the batch window's share.
bool& MainOpened() {
    static bool opened = false;
    return opened;
}

// The batch window opens while the main window's opening still holds the menus.
void CheckOpening() {
    if (Fncts::DrapMenu)
        MessageBox(kErrHead + QStringLiteral("WinBatch.Open, DrapMenu should be False because event WinMain.Open "
                                             "shouldn't be finished !"));
}

// The window's default place, after the main and settings windows (Fncts::PlaceLibre), framed like
// `framed`: itself once made, else the main window. It may be shorter than `size`.
QRect DefaultPlace(const class WinMain* m, const DesktopWindow* framed, QSize size) {
    return Fncts::PlaceLibre(framed, size, kMinHeight, {Fncts::Encadrement(m), Fncts::Encadrement(AppWindows().WinRegl())});
}

// A height the screen holds whole, title bar included, within the window's limits.
int HauteurTenue(const DesktopWindow* framed, int height) {
    const QMargins c = Fncts::Cadre(framed);
    return std::max(kMinHeight, std::min(height, Fncts::EcranDispo().height() - c.top() - c.bottom()));
}

}  // namespace

WinBatch::WinBatch() {
    Layout();
    CreateControls();
}

void WinBatch::Layout() {
    SetTitle(Localisation::Btn_BatchSync());
    SetMenuBar(MenuBar1());
    // So narrow a window would stack the menus in rows over the list: one row, the menus that do
    // not fit behind the bar's extension arrow.
    if (QMenuBar* bar = QtMenuBar()) bar->setFixedHeight(bar->sizeHint().height());
    SetType(Types::Document);
    SetHasCloseButton(false);
    SetHasMinimizeButton(false);
    SetHasMaximizeButton(false);
    SetHasBackgroundColor(false);
    SetResizeable(true);
    SetMinimumSize(264, kMinHeight);
    SetMaximumSize(264, kMaxHeight);
    SetBounds(700, 120, 264, kMaxHeight);
}

void WinBatch::CreateControls() { _CreateControls0(); }

void WinBatch::_CreateControls0() {
    ListBoxBatch = place<DesktopListBox>(this, "ListBoxBatch", 10, 10, 244, 520, true, true, true, true);
    ListBoxBatch->SetColumnCount(2);
    ListBoxBatch->SetColumnWidths(QStringLiteral("20,*"));
    ListBoxBatch->SetHasHeader(false);
    ListBoxBatch->SetDefaultRowHeight(18);
    ListBoxBatch->SetRowSelectionType(DesktopListBox::Single);
    ListBoxBatch->SetAllowRowReordering(true);
    ListBoxBatch->SetAllowResizableColumns(false);
    ListBoxBatch->SetHasVerticalScrollbar(true);
    ListBoxBatch->SetHasHorizontalScrollbar(false);
    ListBoxBatch->DragReorderRows = [this](int n, int p) { return ListBoxBatch_DragReorderRows(n, p); };
    ListBoxBatch->CellAction = [this](int r, int c) { ListBoxBatch_CellAction(r, c); };
    ListBoxBatch->CellPressed = [this](int r, int c, int x, int y) { return ListBoxBatch_CellPressed(r, c, x, y); };
    ListBoxBatch->KeyDown = [this](const QString& k) { return ListBoxBatch_KeyDown(k); };
    ListBoxBatch->Opening = [this] { ListBoxBatch_Opening(); };
    ListBoxBatch->PaintCellBackground = [this](QPainter& g, const QRect& cell, int r, int c) {
        return ListBoxBatch_PaintCellBackground(g, cell, r, c);
    };

    PushButtBatchSync = place<DesktopButton>(this, "PushButtBatchSync", 98, 607, 146, 20, false, false, true, true);
    PushButtBatchSync->SetCaption(Localisation::Btn_BatchSync());
    PushButtBatchSync->SetTooltip(Localisation::SyncBatch_HT());
    PushButtBatchSync->Pressed = [this] { PushButtBatchSync_Pressed(); };

    CheckBoxBatchTtes = place<DesktopCheckBox>(this, "CheckBoxBatchTtes", 10, 543, 144, 20, true, false, false, true);
    CheckBoxBatchTtes->SetCaption(Localisation::ChBoxBatchTtes());
    CheckBoxBatchTtes->SetTooltip(Localisation::ChBoxBatchT_HT());
    CheckBoxBatchTtes->ValueChanged = [this] { CheckBoxBatchTtes_ValueChanged(); };

    TimerBatch = timer(this, "TimerBatch", 20);
    TimerBatch->Action = [this] { TimerBatch_Action(); };

    EdFieldTimer = place<DesktopTextField>(this, "EdFieldTimer", 157, 542, 52, 22, false, false, true, true);
    EdFieldTimer->SetValidationMask(QStringLiteral("999999"));
    EdFieldTimer->SetTextAlignment(DesktopTextField::AlignRight);
    EdFieldTimer->SetBackgroundColor(Qt::white);
    EdFieldTimer->SetTextColor(Qt::black);
    EdFieldTimer->SetText(QStringLiteral("88888"));
    EdFieldTimer->TextChanged = [this] { EdFieldTimer_TextChanged(); };
    EdFieldTimer->KeyDown = [this](const QString& k) { return EdFieldTimer_KeyDown(k); };
    EdFieldTimer->FocusLost = [this] { EdFieldTimer_FocusLost(); };
    TimerTempo = timer(this, "TimerTempo", 800);
    TimerTempo->Action = [this] { TimerTempo_Action(); };

    CheckBoxBatchPrg = place<DesktopCheckBox>(this, "CheckBoxBatchPrg", 10, 568, 20, 20, true, false, false, true);
    CheckBoxBatchPrg->SetTooltip(Localisation::ChBoxBatchP_HT());
    CheckBoxBatchPrg->ValueChanged = [this] { CheckBoxBatchPrg_ValueChanged(); };

    UpDwnArrHrMnSc = place<DesktopUpDownArrows>(this, "UpDwnArrHrMnSc", 241, 567, 13, 23, false, false, true, true);
    UpDwnArrHrMnSc->UpPressed = [this] { UpDwnArrHrMnSc_UpPressed(); };
    UpDwnArrHrMnSc->DownPressed = [this] { UpDwnArrHrMnSc_DownPressed(); };

    // The minute field is made first, then the hour, then the hidden second.
    struct TimeField {
        int index, left, top;
        bool right;
    };
    for (const TimeField f : {TimeField{1, 216, 570, true}, TimeField{0, 193, 570, true}, TimeField{2, 225, 589, false}}) {
        auto* t = place<DesktopTextField>(this, "TextFieldHrMnSc", f.left, f.top, 21, 18, !f.right, false, f.right, true);
        t->SetIndex(f.index);
        t->SetValidationMask(QStringLiteral("999"));
        t->SetTextAlignment(DesktopTextField::AlignRight);
        // Two digits legible in the designed 21 by 18 (see StyleHoraire for the frame).
        t->SetFontSize(13);
        t->SetBackgroundColor(Qt::white);
        t->SetTextColor(Qt::black);
        t->SetText(Deux(kHrMnScDesign[f.index]));
        t->SetVisible(f.index != 2);
        const int i = f.index;
        t->FocusReceived = [this, i] { TextFieldHrMnSc_FocusReceived(i); };
        t->TextChanged = [this, i] { TextFieldHrMnSc_TextChanged(i); };
        t->FocusLost = [this, i] { TextFieldHrMnSc_FocusLost(i); };
        TextFieldHrMnSc[i] = t;
    }
    TimerHrMnSc = timer(this, "TimerHrMnSc", 800);
    TimerHrMnSc->Action = [this] { TimerHrMnSc_Action(); };

    LabelTimerTest = place<DesktopLabel>(this, "LabelTimerTest", 10, 592, 211, 10, true, false, false, true);
    LabelTimerTest->SetText(QStringLiteral("Debug DateBatch et Tempo"));
    LabelTimerTest->SetTooltip(QStringLiteral("Date Hour -> Delay, Timer On(1) Off(0)\rIf the Date is in a long time, "
                                              "then the Delay very long, the Timer will launch some minutes before to "
                                              "re-ajust itself"));
    LabelTimerTest->SetTextColor(Qt::red);
    LabelTimerTest->SetFontSize(9);
    LabelTimerTest->SetVisible(false);

    CanvFocus = place<DesktopCanvas>(this, "CanvFocus", 0, 617, 30, 20, true, false, false, true);
    CanvFocus->SetTransparent(true);
    CanvFocus->SetAllowFocus(true);

    STxtFieldMnSec = place<DesktopTextField>(this, "STxtFieldMnSec", 212, 545, 42, 22, false, false, true, true);
    STxtFieldMnSec->SetReadOnly(true);
    STxtFieldMnSec->SetHasBorder(false);
    STxtFieldMnSec->SetTextAlignment(DesktopTextField::AlignLeft);
    // The window shows through the unit text once it has opened, so the text takes the
    // window's text colour: black would vanish on a dark window.
    STxtFieldMnSec->SetBackgroundColor(Qt::white);
    STxtFieldMnSec->setFocusPolicy(Qt::NoFocus);
    STxtFieldMnSec->SetText(Localisation::StaticTextMn());
    STxtFieldMnSec->MouseDown = [this](int x, int y) { return STxtFieldMnSec_MouseDown(x, y); };
    STxtFieldMnSec->MouseUp = [this](int x, int y) { STxtFieldMnSec_MouseUp(x, y); };

    Fncts::CreerLabBlockUI(this, LabBlockUISet, [this] { LabBlockUI_Opening(); });

    SegButt_Jsem = place<DesktopSegmentedButton>(this, "SegButt_Jsem", 26, 567, 160, 24, true, false, false, true);
    SegButt_Jsem->setFocusPolicy(Qt::NoFocus);
    for (const QString& day : {Localisation::Btn_J_Lu(), Localisation::Btn_J_Ma(), Localisation::Btn_J_Me(),
                               Localisation::Btn_J_Je(), Localisation::Btn_J_Ve(), Localisation::Btn_J_Sa(),
                               Localisation::Btn_J_Di()})
        SegButt_Jsem->AddSegment(day, 22);
    SegButt_Jsem->ResizeSegmentsToFit();
    StyleHoraire();
    SegButt_Jsem->Pressed = [this](int s) { SegButt_Jsem_Pressed(s); };

    // Keyboard focus order: the canvas first, then the fields.
    QWidget::setTabOrder(CanvFocus, EdFieldTimer);
    QWidget::setTabOrder(EdFieldTimer, TextFieldHrMnSc[0]);
    QWidget::setTabOrder(TextFieldHrMnSc[0], TextFieldHrMnSc[1]);
    QWidget::setTabOrder(TextFieldHrMnSc[1], CheckBoxBatchTtes);
    QWidget::setTabOrder(CheckBoxBatchTtes, CheckBoxBatchPrg);
    QWidget::setTabOrder(CheckBoxBatchPrg, PushButtBatchSync);
    ListBoxBatch->setFocusPolicy(Qt::ClickFocus);

    CancelClosing = [this](bool quitting) { return Event_CancelClosing(quitting); };
    KeyDown = [this](const QString& key) { return Event_KeyDown(key); };
    Moved = [this] { Event_Moved(); };
    Activated = [this] { Event_Activated(); };
}

// The toolkit's style marks a chosen day by a slightly darker grey, and shows a field's focus by
// a faint ring: a chosen day takes the selection colours and the field with the focus a thick
// frame in them, from the window's palette, set again when the palette changes.
void WinBatch::StyleHoraire() {
    const QPalette& p = palette();
    const auto c = [&p](QPalette::ColorRole r) { return p.color(r).name(); };
    SegButt_Jsem->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 0px; } "
                       "QToolButton:checked { background: %4; color: %5; border-color: %4; font-weight: bold; } "
                       "QToolButton:disabled { color: %3; }")
            .arg(c(QPalette::Button), c(QPalette::ButtonText), c(QPalette::Mid), c(QPalette::Highlight),
                 c(QPalette::HighlightedText)));
    for (DesktopTextField* t : TextFieldHrMnSc)
        t->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid gray; "
                                        "padding: 0px; selection-background-color: %1; selection-color: %2; } "
                                        "QLineEdit:focus { border: 2px solid %1; } QLineEdit:disabled { color: gray; }")
                             .arg(c(QPalette::Highlight), c(QPalette::HighlightedText)));
}

void WinBatch::changeEvent(QEvent* e) {
    DesktopWindow::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && SegButt_Jsem) StyleHoraire();
}

DesktopLabel* WinBatch::LabBlockUI(std::int64_t index) const {
    return Fncts::LabBlockUIAt(LabBlockUISet, index);
}

// ---- the clock ----

void WinBatch::SetClockForTests(std::function<qint64()> nowMs, const QTimeZone& zone) {
    TestClock() = std::move(nowMs);
    TestZone() = zone;
}

qint64 WinBatch::NowMs() { return TestClock() ? TestClock()() : QDateTime::currentMSecsSinceEpoch(); }

QTimeZone WinBatch::Zone() { return TestZone().isValid() ? TestZone() : QTimeZone::systemTimeZone(); }

BatchSchedule::Settings WinBatch::ScheduleSettings() const {
    const App& a = app();
    BatchSchedule::Settings s;
    s.interval = CheckBoxBatchTtes->Value();
    s.programmed = CheckBoxBatchPrg->Value();
    for (int k = 0; k < 7 && k < SegButt_Jsem->SegmentCount(); ++k) s.days[std::size_t(k)] = SegButt_Jsem->SegmentAt(k).Selected();
    s.hour = HrMnScRet[0];
    s.minute = HrMnScRet[1];
    s.tempo = a.BatchTempo;
    s.minutes = a.BatchTmn;
    return s;
}

// ---- the list ----

// Moves the dragged configuration, with all its settings and its batch mark, to the dropped
// place; the list then moves its row. Configuration 0 never moves, and a drop the store cannot
// follow is refused and the list rebuilt from the store.
bool WinBatch::ListBoxBatch_DragReorderRows(int newPosition, int) {
    class WinMain* w = WinMain();
    const int n = w->CfLastIndex();
    const int dragged = ListBoxBatch->DragSourceRow() >= 0 ? ListBoxBatch->DragSourceRow() : ListBoxBatch->SelectedRowIndex();
    bool ok = true;
    if (ListBoxBatch->RowCount() != n) {
        MessageBox(kErrHead + QStringLiteral("ReorderCpte Pas bon nb de Regl dans liste."));
        ok = false;
    }
    const int s = dragged + 1;
    const int i = newPosition + 1;
    if (!ok || s < 1 || s > n || i < 1 || i > n || !w->CfAligned()) {
        Fncts::BeepNbT(1);
        FaireListe();
        return true;
    }
    // Where the configuration the main window shows lands once the moved one has left its place.
    const int loaded = w->PopupConfig->SelectedRowIndex();
    int shown = loaded;
    if (loaded == s) shown = i;
    else if (s < i && loaded > s && loaded <= i) shown = loaded - 1;
    else if (s > i && loaded >= i && loaded < s) shown = loaded + 1;
    w->CfMoveRow(s, i);
    Fncts::AinitProg = false;
    w->FairePopupConfig();
    w->PopupConfig->SetSelectedRowIndex(shown);
    Fncts::AinitProg = true;
    return false;
}

void WinBatch::ListBoxBatch_CellAction(int row, int column) {
    if (!InitWinBatch) return;
    // Only a box tells a batch mark.
    if (column != 0) return;
    class WinMain* w = WinMain();
    const int n = w->CfLastIndex();
    if (row < 0 || row >= n || row >= ListBoxBatch->RowCount() || std::size_t(row + 1) >= w->CfBatch.size()) return;
    w->CfBatch[std::size_t(row + 1)] = ListBoxBatch->CellCheckBoxValueAt(row, 0);
    UpdtBatchEnabTim(true, false, true);
    app().EnableMenuBoutons(true, false);
    for (int r = 0; r < n && r < ListBoxBatch->RowCount(); ++r) ListBoxBatch->SetRowSelectedAt(r, r == row);
}

bool WinBatch::ListBoxBatch_CellPressed(int row, int, int, int) {
    App& a = app();
    if (!Fncts::AinitProg)
        MessageBox(kErrHead + QStringLiteral("ListboxBatch.CellClick, initProg should be True."));
    a.SelLBoxBatch = false;
    WinMain()->PopupConfig->SetSelectedRowIndex(row + 1);
    a.SelLBoxBatch = true;
    return false;
}

bool WinBatch::ListBoxBatch_KeyDown(const QString& key) {
    App& a = app();
    if (!Fncts::AinitProg) return false;
    const int s = ListBoxBatch->SelectedRowIndex();
    const int n = ListBoxBatch->RowCount();
    if (!Fncts::DrapMenu) {
        Fncts::BeepNbT(1);
        MessageBox(kErrHead + QStringLiteral("ListboxBatch.KeyDown, DrapMenu is False"));
        return false;
    }
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    int t = -2;
    if (c == 30) t = s == -1 ? 1 : s;
    else if (c == 31) t = s == -1 ? 1 : s + 2;
    if (t >= 1 && t <= n && !Fncts::KbAsyncShCutKey()) {
        a.SelLBoxBatch = false;
        WinMain()->PopupConfig->SetSelectedRowIndex(t);
        a.SelLBoxBatch = true;
    }
    return false;
}

void WinBatch::ListBoxBatch_Opening() {
    ListBoxBatch->SetColumnTypeAt(0, DesktopListBox::CheckBox);
    ListBoxBatch->SetColumnTypeAt(1, DesktopListBox::Normal);
    ListBoxBatch->SetColumnMinimumWidthAt(0, 10);
    ListBoxBatch->SetColumnMinimumWidthAt(1, 10);
}

bool WinBatch::ListBoxBatch_PaintCellBackground(QPainter& g, const QRect& cell, int row, int) {
    if (Color::IsDarkMode()) {
        g.fillRect(cell, row % 2 == 0 ? QColor(0x29, 0x26, 0x26) : QColor(0x21, 0x1E, 0x1E));
    } else if (row % 2 == 0) {
        g.fillRect(cell, QColor(0xF3, 0xF6, 0xFA));
    }
    return false;
}

void WinBatch::FaireListe() {
    class WinMain* w = WinMain();
    const int n = w->CfLastIndex();
    ListBoxBatch->RemoveAllRows();
    for (int i = 0; i < n; ++i) {
        ListBoxBatch->AddRow(QString());
        const auto k = std::size_t(i + 1);
        ListBoxBatch->SetCellCheckBoxValueAt(i, 0, k < w->CfBatch.size() && w->CfBatch[k]);
        ListBoxBatch->SetCellTextAt(i, 1, w->CfNomConfig.value(i + 1));
    }
    const int p = w->PopupConfig ? w->PopupConfig->SelectedRowIndex() : -1;
    if (p > 0 && p - 1 < ListBoxBatch->RowCount()) ListBoxBatch->SetSelectedRowIndex(p - 1);
    UpdtBatchEnabTim(true, InitWinBatch, InitWinBatch);
    app().EnableMenuBoutons(true, false);
}

// ---- schedule controls ----

void WinBatch::PushButtBatchSync_Pressed() { ActButtBatchSync(); }

void WinBatch::CheckBoxBatchTtes_ValueChanged() {
    if (!InitWinBatch) return;
    // A fresh choice of the user: an earlier stop no longer speaks for it.
    if (CheckBoxBatchTtes->Value()) ArretMemo = false;
    UpdtBatchEnabTim(false, true, true);
}

void WinBatch::CheckBoxBatchPrg_ValueChanged() {
    if (InitWinBatch) UpdtBatchEnabTim(false, true, true);
}

void WinBatch::SegButt_Jsem_Pressed(int) {
    if (InitWinBatch) UpdtBatchEnabTim(false, true, false);
    Fncts::WrkArrSegButBugF(this);
}

void WinBatch::SetLabelTimerTest(int digit) {
    LabelTimerTest->SetText(QStringLiteral("#") + QString::number(digit) + QStringLiteral(" - ") +
                            (DateBatchSync.IsNil() ? QString()
                                                   : QDateTime::fromMSecsSinceEpoch(DateBatchSync.MSecsSinceEpoch(), Zone())
                                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
                            QStringLiteral(", TM ") +
                            QString::number(int(TimerBatch->RunMode())));
}

void WinBatch::UpdtBatchEnabTim(bool recount, bool recompute, bool rearm) {
    const App& a = app();
    class WinMain* w = WinMain();
    if (TimerBatch->RunMode() == Timer::RunModes::Multiple)
        MessageBox(kErrHead +
                   QStringLiteral("UpdtBatchEnabTim, TimerBatch.RunMode shouldn't be Timer.RunModes.Multiple !"));
    if (recount) {
        DrapBatchEnab = false;
        const int n = w->CfLastIndex();
        for (int i = 0; i < n && i < ListBoxBatch->RowCount() && !DrapBatchEnab; ++i)
            DrapBatchEnab = ListBoxBatch->CellCheckBoxValueAt(i, 0);
        if (DrapBatchEnab && !Selected0(w->SegButtAffBatch)) DrapBatchEnab = false;
    }
    if (recompute) {
        const qint64 now = NowMs();
        const BatchSchedule::Due due = BatchSchedule::NextDue(now, ScheduleSettings(), Zone());
        if (due.untickProgrammed) {
            CheckBoxBatchPrg->SetValue(false);
            rearm = true;
        }
        if (!EditTempo && double(Val(EdFieldTimer->Text())) != double(a.BatchTempo))
            MessageBox(kErrHead + QStringLiteral("UpdtBatchEnabTim, EditFieldTimer should be equel to BatchTempo !"));
        DateBatchSync = DateTime::FromMSecsSinceEpoch(due.dueMs);
        if (TimerBatch->RunMode() == Timer::RunModes::Single) TimerBatch->Reset();
        TimerBatch->SetPeriod(due.periodMs);
    }
    if (rearm) {
        const bool armed = (CheckBoxBatchTtes->Value() || CheckBoxBatchPrg->Value()) && DrapBatchEnab;
        const Timer::RunModes mode = TimerBatch->RunMode();
        if (armed && mode == Timer::RunModes::Off) TimerBatch->SetRunMode(Timer::RunModes::Single);
        else if (!armed && mode == Timer::RunModes::Single) TimerBatch->SetRunMode(Timer::RunModes::Off);
    }
    SetLabelTimerTest(0);
}

void WinBatch::TimerBatch_Action() {
    App& a = app();
    const qint64 now = NowMs();
    const qint64 due = DateBatchSync.IsNil() ? now : DateBatchSync.MSecsSinceEpoch();
    BatchSchedule::TickState state;
    state.stopped = Fncts::ArretUrg || ArretMemo;
    state.syncEnCours = a.SyncEnCours;
    state.logSEnCours = a.LogSEnCours;
    state.drapMenu = Fncts::DrapMenu;
    // A stop that ended a run speaks for the next tick only.
    ArretMemo = false;
    switch (BatchSchedule::Tick(now, due, ScheduleSettings(), state)) {
    case BatchSchedule::TickAction::StopGuard:
        CheckBoxBatchTtes->SetValue(false);
        UpdtBatchEnabTim(false, true, true);
        return;
    case BatchSchedule::TickAction::Wait:
        TimerBatch->SetPeriod(BatchSchedule::WaitPeriodMs(now, due));
        TimerBatch->SetRunMode(Timer::RunModes::Single);
        if (LabelTimerTest->Visible()) {
            const int n = int(Val(LabelTimerTest->Text().mid(1, 1)));
            SetLabelTimerTest(n >= 9 ? 1 : n + 1);
        }
        // Keeps the keyboard off the weekday buttons, but never takes it from a field being typed in.
        if (!isActiveWindow()) CanvFocus->SetFocus();
        return;
    case BatchSchedule::TickAction::Fire: {
        class WinMain* w = WinMain();
        AppWindowLinks& links = AppWindows();
        if (Selected0(w->SegButtAffLog) && !a.OuvLogLch && links.WinLog) {
            if (DesktopWindow* log = links.WinLog()) log->Close();
        }
        ActButtBatchSync(false);
        break;
    }
    case BatchSchedule::TickAction::Skip:
        break;
    }
    UpdtBatchEnabTim(false, true, true);
}

void WinBatch::ActButtBatchSync(bool asked) {
    if (!DrapBatchEnab) {
        MessageBox(kErrHead + QStringLiteral("ActButtBatchSync shouldn't have been runned because DrapBatchEnab is False."));
        return;
    }
    class WinMain* w = WinMain();
    // A timed batch runs with nobody at the screen: a message would hold it. Its lines of pairs not
    // run say why, and the message waits for the user's next press.
    if (asked) WinMain::SayDiskMemory();
    w->DrapBatch = true;
    w->L_ThreadSync();
    // A refused start leaves no batch order behind for the next run.
    if (!app().SyncEnCours) w->DrapBatch = false;
}

void WinBatch::FinRun(bool stopped) {
    ArretMemo = stopped && TimerBatch->RunMode() != Timer::RunModes::Off;
}

// ---- interval and time fields ----

// Each keystroke only waits: "3" on the way to "30", or an emptied field, would bring the next
// batch nearer. The interval is taken once the user has finished typing it.
void WinBatch::EdFieldTimer_TextChanged() {
    if (!InitWinBatch) return;
    EditTempo = EdFieldTimer->Text() != QString::number(app().BatchTempo);
    if (EditTempo) {
        TimerTempo->SetRunMode(Timer::RunModes::Single);
        TimerTempo->Reset();
    } else {
        TimerTempo->SetRunMode(Timer::RunModes::Off);
    }
}

bool WinBatch::EdFieldTimer_KeyDown(const QString& key) {
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    if (c != 13 && c != 3) return false;
    PrendreTempo(true);
    return true;
}

void WinBatch::EdFieldTimer_FocusLost() { PrendreTempo(true); }

void WinBatch::TimerTempo_Action() { PrendreTempo(false); }

// Leading zeros are cut and a value above the limit is clamped, with a beep; a finished field
// below 1 gives back the interval before the edit, never a shorter one.
void WinBatch::PrendreTempo(bool complete) {
    if (!InitWinBatch || !EditTempo) return;
    TimerTempo->SetRunMode(Timer::RunModes::Off);
    App& a = app();
    std::int64_t n = Val(EdFieldTimer->Text());
    if (n < BatchSchedule::kTempoMin) {
        if (!complete) return;
        Fncts::BeepNbT(1);
        n = a.BatchTempo;
    } else if (n > BatchSchedule::kTempoMax) {
        Fncts::BeepNbT(1);
        n = BatchSchedule::kTempoMax;
    }
    const bool changed = n != a.BatchTempo;
    a.BatchTempo = std::uint16_t(n);
    EdFieldTimer->SetText(QString::number(n));
    EditTempo = false;
    if (changed) UpdtBatchEnabTim(false, true, false);
}

void WinBatch::TextFieldHrMnSc_FocusReceived(int index) {
    if (!InitWinBatch) return;
    HrMnScFocus = std::int16_t(index);
    TextFieldHrMnSc[index]->SetSelectionStart(0);
    TextFieldHrMnSc[index]->SetSelectionLength(2);
}

void WinBatch::TextFieldHrMnSc_TextChanged(int index) {
    if (!InitWinBatch) return;
    if (HrMnScFocus != index) HrMnScFocus = std::int16_t(index);
    const std::int64_t v = Val(TextFieldHrMnSc[index]->Text());
    if (v < 0 || v > kHrMnScMax[index]) {
        Fncts::BeepNbT(1);
        TextFieldHrMnSc[index]->SetText(Deux(HrMnScRet[index]));
        return;
    }
    HrMnScRet[index] = std::int16_t(v);
    TimerHrMnSc->SetRunMode(Timer::RunModes::Single);
    TimerHrMnSc->Reset();
}

void WinBatch::TextFieldHrMnSc_FocusLost(int) {
    if (!InitWinBatch) return;
    if (TimerHrMnSc->RunMode() == Timer::RunModes::Single) TimerHrMnSc->SetRunMode(Timer::RunModes::Off);
    FormatHrMnSc();
}

void WinBatch::TimerHrMnSc_Action() { FormatHrMnSc(); }

void WinBatch::FormatHrMnSc() {
    const int k = std::clamp<int>(HrMnScFocus, 0, 2);
    DesktopTextField* f = TextFieldHrMnSc[k];
    const QString s = Deux(HrMnScRet[k]);
    if (f->Text() != s) f->SetText(s);
    // Writing the two-digit form is no keystroke to wait for.
    TimerHrMnSc->SetRunMode(Timer::RunModes::Off);
    // A selection shows here even without the focus: only the field being typed in gets one.
    f->SetSelectionStart(0);
    if (f->hasFocus()) f->SetSelectionLength(2);
    UpdtBatchEnabTim(false, true, false);
}

void WinBatch::UpDwnArrHrMnSc_UpPressed() {
    if (Keyboard::AsyncAltKey() && Fncts::KbAsyncShCutKey()) {
        LabelTimerTest->SetVisible(!LabelTimerTest->Visible());
        return;
    }
    const int k = std::clamp<int>(HrMnScFocus, 0, 2);
    UpDwnHrMnSc(std::int16_t(Val(TextFieldHrMnSc[k]->Text()) + 1));
}

void WinBatch::UpDwnArrHrMnSc_DownPressed() {
    if (Keyboard::AsyncAltKey() && Fncts::KbAsyncShCutKey()) {
        LabelTimerTest->SetVisible(!LabelTimerTest->Visible());
        return;
    }
    const int k = std::clamp<int>(HrMnScFocus, 0, 2);
    UpDwnHrMnSc(std::int16_t(Val(TextFieldHrMnSc[k]->Text()) - 1));
}

void WinBatch::UpDwnHrMnSc(std::int16_t v) {
    const int k = std::clamp<int>(HrMnScFocus, 0, 2);
    if (TimerHrMnSc->RunMode() == Timer::RunModes::Single) TimerHrMnSc->SetRunMode(Timer::RunModes::Off);
    const int span = k == 0 ? 24 : 60;
    HrMnScRet[k] = std::int16_t(((v % span) + span) % span);
    FormatHrMnSc();
    TextFieldHrMnSc[k]->SetFocus();
    TextFieldHrMnSc[k]->update();
}

bool WinBatch::STxtFieldMnSec_MouseDown(int, int) { return true; }

// An Option-click (Alt here) on the unit switches minutes and seconds. Many Linux window
// managers keep Alt+click for moving windows, so a Ctrl-click switches too.
void WinBatch::STxtFieldMnSec_MouseUp(int x, int y) {
    if (x < 0 || y < 0 || x > STxtFieldMnSec->Width() || y > STxtFieldMnSec->Height()) return;
    if (!Keyboard::AsyncAltKey() && !Keyboard::AsyncOSKey()) return;
    App& a = app();
    a.BatchTmn = !a.BatchTmn;
    STxtFieldMnSec->SetText(a.BatchTmn ? Localisation::StaticTextMn() : Localisation::StaticTextSec());
    UpdtBatchEnabTim(false, true, false);
}

void WinBatch::LabBlockUI_Opening() { Fncts::OuvrirLabBlockUI(this, LabBlockUISet); }

// ---- window events ----

void WinBatch::Event_Opening() {
    ListBoxBatch->Opening();
    Fncts::DecPosCtrl(this);
    // Fully transparent: the window shows through the unit text.
    STxtFieldMnSec->SetBackgroundColor(QColor(255, 255, 255, 0));
    SegButt_Jsem->SetWidth(SegButt_Jsem->Width() + 6);
    AffMasqHelpTag(QString(), QString());
}

// A quit not yet accepted by the main window goes round through the main window's closing; a
// close of the window manager (the window shows no close box, but some managers still send one)
// hides the window as the main window's batch toggle does.
bool WinBatch::Event_CancelClosing(bool appQuitting) {
    App& a = app();
    if (a.DrapOkQuit) {
        Fncts::WAcrashWinClose(this);
        return false;
    }
    class WinMain* w = WinMain();
    if (!appQuitting) {
        if (Selected0(w->SegButtAffBatch)) {
            w->SegButtAffBatch->SegmentAt(0).SetSelected(false);
            w->SegButtAffBatch_Pressed(0);
        } else {
            Hide();
        }
        return true;
    }
    w->TimerQuit->SetRunMode(Timer::RunModes::Single);
    return true;
}

bool WinBatch::Event_KeyDown(const QString& key) {
    const App& a = app();
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    if ((a.SyncEnCours || a.LogSEnCours) && c == 27) WinMain()->FaireArretUrg();
    return c != 9;
}

void WinBatch::Event_Moved() {
    if (Fncts::AinitProg) RePosFenetr(false, Keyboard::AsyncAltKey());
}

void WinBatch::Event_Activated() {
    App& a = app();
    if (a.DrapOkQuit) return;
    if (Fncts::CmLabBlockUI(2, this, nullptr, nullptr)) a.NomFenetrFront = QStringLiteral("WinMain");
    Fncts::WrkArrSegButBugF(this);
}

// ---- public methods ----

void WinBatch::AffMasqHelpTag(const QString& ctrlName, const QString& newTag) {
    Fncts::CmAffMasqHelpTag(this, MemRctCtrlNomHlpTgTxt, ctrlName, newTag);
}

// Keeps the window beside the main window.
void WinBatch::RePosFenetr(bool followMain, bool optionKey) {
    const class WinMain* m = WinMain();
    if (!followMain && HauteurTenue(this, Height()) != Height()) SetHeight(HauteurTenue(this, Height()));
    QRect p;
    if (optionKey && !followMain) {
        p = DefaultPlace(m, this, QSize(Width(), Height()));
        if (p.height() != Height()) SetHeight(p.height());
    }
    Fncts::RePosSuiveur(this, m, Decalage, followMain, optionKey, p.x(), p.y());
}

bool WinBatch::LireHrMnSc(const QString texts[3], std::int16_t ret[3]) {
    bool damaged = false;
    for (int i = 0; i < 3; ++i) {
        const QString t = texts[i].trimmed();
        bool digits = !t.isEmpty() && t.size() <= 3;
        for (const QChar c : t) digits = digits && c.isDigit() && c.unicode() < 128;
        const int v = digits ? t.toInt() : -1;
        if (v >= 0 && v <= kHrMnScMax[i]) {
            ret[i] = std::int16_t(v);
        } else {
            damaged = true;
        }
    }
    if (damaged)
        for (int i = 0; i < 3; ++i) ret[i] = std::int16_t(kHrMnScDesign[i]);
    return !damaged;
}

WinBatchReglages WinBatch::Reglages() const {
    WinBatchReglages r;
    r.Place = QRect(Left(), Top(), Width(), Height());
    r.Decalage = Decalage;
    r.BatchTtes = CheckBoxBatchTtes->Value();
    r.BatchPrg = CheckBoxBatchPrg->Value();
    for (int k = 0; k < 7 && k < SegButt_Jsem->SegmentCount(); ++k) r.Jsem[std::size_t(k)] = SegButt_Jsem->SegmentAt(k).Selected();
    // A time still being typed that the preferences reader would refuse ("" or "007") is kept as
    // its formatting will show it; one or two digits stay as they are.
    for (int k = 0; k < 3; ++k) {
        const QString t = TextFieldHrMnSc[k]->Text();
        const bool read = !t.isEmpty() && t.size() <= 2 && Val(t) == HrMnScRet[k];
        r.HrMnSc[k] = !InitWinBatch || read ? t : Deux(HrMnScRet[k]);
    }
    return r;
}

// Only what differs is set, so a control that already holds its value sees no change.
void WinBatch::AppliquerReglages(const WinBatchReglages& r) {
    if (QRect(Left(), Top(), Width(), Height()) != r.Place)
        SetBounds(r.Place.left(), r.Place.top(), r.Place.width(), r.Place.height());
    Decalage = r.Decalage;
    if (CheckBoxBatchTtes->Value() != r.BatchTtes) CheckBoxBatchTtes->SetValue(r.BatchTtes);
    if (CheckBoxBatchPrg->Value() != r.BatchPrg) CheckBoxBatchPrg->SetValue(r.BatchPrg);
    for (int k = 0; k < 7 && k < SegButt_Jsem->SegmentCount(); ++k) {
        DesktopSegmentedButton::Segment day = SegButt_Jsem->SegmentAt(k);
        if (day.Selected() != r.Jsem[std::size_t(k)]) day.SetSelected(r.Jsem[std::size_t(k)]);
    }
    for (int k = 0; k < 3; ++k)
        if (TextFieldHrMnSc[k]->Text() != r.HrMnSc[k]) TextFieldHrMnSc[k]->SetText(r.HrMnSc[k]);
}

void WinBatch::FenetrInitA(bool atStartup) {
    const App& a = app();
    DateBatchSync = DateTime::FromMSecsSinceEpoch(NowMs());
    EdFieldTimer->SetText(QString::number(a.BatchTempo));
    STxtFieldMnSec->SetText(a.BatchTmn ? Localisation::StaticTextMn() : Localisation::StaticTextSec());
    FaireListe();
    // Only an hour and a minute that exist reach the schedule; a damaged value gives the design
    // time, written back in its two-digit form.
    const QString texts[3] = {TextFieldHrMnSc[0]->Text(), TextFieldHrMnSc[1]->Text(), TextFieldHrMnSc[2]->Text()};
    if (!LireHrMnSc(texts, HrMnScRet)) {
        for (int i = 0; i < 3; ++i) TextFieldHrMnSc[i]->SetText(Deux(HrMnScRet[i]));
        Fncts::BeepNbT(3);
    }
    HrMnScFocus = 0;
    TextFieldHrMnSc[HrMnScFocus]->SetFocus();
    EdFieldTimer->SetFocus();
    CanvFocus->SetFocus();
    if (atStartup) CheckOpening();
    if (DrapBatchEnab && !Selected0(WinMain()->SegButtAffBatch)) DrapBatchEnab = false;
}

void WinBatch::FenetrInitB() {
    if (CheckBoxBatchTtes->Value() && DrapBatchEnab) TimerBatch->SetRunMode(Timer::RunModes::Single);
    else UpdtBatchEnabTim(false, true, true);
    InitWinBatch = true;
}

class WinBatch* WinBatch() {
    QPointer<class WinBatch>& instance = Instance();
    if (!instance) {
        instance = new class WinBatch;
        instance->Event_Opening();
        instance->AppliquerReglages(Kept());
        if (MainOpened()) {
            // Made after the main window opened: the opening a hidden window had then, with
            // the configurations, the menus and the batch toggle of now.
            instance->FenetrInitA(false);
            instance->UpdtBatchEnabTim(false, true, true);
            instance->InitWinBatch = true;
        }
    }
    return instance.data();
}

class WinBatch* WinBatchIfBuilt() { return Instance().data(); }

WinBatchReglages BatchReglages() {
    const class WinBatch* b = WinBatchIfBuilt();
    return b ? b->Reglages() : Kept();
}

void SetBatchReglages(const WinBatchReglages& r) {
    if (class WinBatch* b = WinBatchIfBuilt()) b->AppliquerReglages(r);
    else Kept() = r;
}

void WinBatchInitA() {
    const class WinMain* w = WinMain();
    if (WinBatchIfBuilt() || Selected0(w->SegButtAffBatch)) {
        WinBatch()->FenetrInitA();
    } else {
        WinBatchReglages& r = Kept();
        std::int16_t hrMnSc[3];
        if (!WinBatch::LireHrMnSc(r.HrMnSc, hrMnSc)) {
            for (int i = 0; i < 3; ++i) r.HrMnSc[i] = Deux(hrMnSc[i]);
            Fncts::BeepNbT(3);
        }
        CheckOpening();
    }
}

void WinBatchInitB() {
    if (class WinBatch* b = WinBatchIfBuilt()) {
        b->FenetrInitB();
    } else {
        // The hidden window's first look at its schedule unticks a time programmed on no weekday.
        WinBatchReglages& r = Kept();
        if (r.BatchPrg && BatchSchedule::DaysToSelected(0, r.Jsem) < 0) r.BatchPrg = false;
    }
    MainOpened() = true;
}

void RePosWinBatch(bool followMain, bool optionKey) {
    if (class WinBatch* b = WinBatchIfBuilt()) {
        b->RePosFenetr(followMain, optionKey);
        return;
    }
    WinBatchReglages& r = Kept();
    const class WinMain* m = WinMain();
    if (!followMain) r.Place.setHeight(HauteurTenue(m, r.Place.height()));
    QRect p;
    if (optionKey && !followMain) {
        p = DefaultPlace(m, m, r.Place.size());
        r.Place.setHeight(p.height());
    }
    Fncts::RePosSuiveur(r.Place, m, r.Decalage, followMain, optionKey, p.x(), p.y());
}

void ForgetWinBatchForTests(bool reopen) {
    if (class WinBatch* b = WinBatchIfBuilt()) {
        Kept() = b->Reglages();
        delete b;
    }
    if (reopen) MainOpened() = false;
}

void LinkWinBatch(AppWindowLinks& links) {
    links.WinBatch = [] { return static_cast<DesktopWindow*>(WinBatch()); };
    links.WinBatchIfBuilt = [] { return static_cast<DesktopWindow*>(WinBatchIfBuilt()); };
    // No window, no toggle that was ever on: no batch possible.
    links.DrapBatchEnab = [] {
        const class WinBatch* b = WinBatchIfBuilt();
        return b && b->DrapBatchEnab;
    };
    links.ActButtBatchSync = [] { WinBatch()->ActButtBatchSync(); };
    BatchFaireListe() = [] {
        if (class WinBatch* b = WinBatchIfBuilt()) b->FaireListe();
    };
}
