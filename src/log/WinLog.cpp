/*
 * Builds the program's log window, restores its stored state when it opens, decides whether it may
 * close, and writes the run header above the list. The constructor makes the controls, then
 * attaches the handlers; Event_Opening then applies the place, text size, column widths and
 * encoding kept in App, and Event_CancelClosing stores them back once a close is accepted. One
 * window exists at a time, reached through the accessor at the end, which makes it on demand,
 * while PrepareWinLog can build it beforehand. The main window's segment button is kept in step at
 * opening and at closing.
 */
#include "log/WinLog.h"

#include "app/App.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "control/RunControl.h"
#include "framework/Color.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "core/Exceptions.h"
#include "framework/Keyboard.h"
#include "framework/MessageBox.h"
#include "core/Timer.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsWindows.h"
#include "texts/Localisation.h"
#include "texts/MenuBar1.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

// The help-tag table outlives every log window.
QStringList& helpTagTable() {
    // Starts empty, which CmAffMasqHelpTag takes as the sign to record the controls' tags; being
    // static, it still holds them when a later log window is made.
    static QStringList table;
    return table;
}

// One entry for each of the eight columns. The two starred ones are columns 4 and 6, the same that
// are shortened in the middle and that show a whole path as their tooltip, so a change of column
// order must follow in all these places.
constexpr const char* kDesignedWidths = "22,40,30,40,*,40,*,0";

}  // namespace

WinLog::WinLog() {
    SetTitle(Localisation::WinLog_Title());
    SetMenuBar(MenuBar1());
    SetType(Types::Document);
    SetResizeable(true);
    SetHasCloseButton(true);
    SetHasMinimizeButton(true);
    SetHasMaximizeButton(true);
    // Event_Opening rejects a stored size under the same 740 by 300 and passes 300 to PlaceLibre
    // as the least height, so these numbers must change together.
    SetMinimumSize(740, 300);
    SetMaximumSize(32000, 32000);
    SetBounds(20, 68, 740, 500);

    // Designed values first, handlers last: filling the controls runs none of them.
    PushButtFermer = NewControl<DesktopButton>(this, "PushButtFermer", 620, 465, 100, 20);
    PushButtFermer->SetCaption(Localisation::Btn_Fermer());
    PushButtFermer->SetDefault(true);
    // The locks go left, top, right, bottom: this button follows the bottom right corner, while
    // the list, locked on four sides, stretches with the window.
    PushButtFermer->SetLocks(false, false, true, true);

    PushButtEnregF = NewControl<DesktopButton>(this, "PushButtEnregF", 458, 465, 150, 20);
    PushButtEnregF->SetCaption(Localisation::Btn_EnregSs());
    PushButtEnregF->SetLocks(false, false, true, true);
    // Stays disabled until Event_Opening finds Fncts::DrapMenu True; the same goes for
    // PushButtLogSync and PushButtCheck.
    PushButtEnregF->SetEnabled(false);

    ListBoxLog = NewControl<DesktopListBox>(this, "ListBoxLog", 20, 39, 700, 387);
    ListBoxLog->SetLocks(true, true, true, true);
    ListBoxLog->SetColumnCount(8);
    ListBoxLog->SetHasHeader(true);
    ListBoxLog->SetInitialValue(Localisation::ListLog_TitreCol());
    ListBoxLog->SetColumnWidths(QString::fromLatin1(kDesignedWidths));
    ListBoxLog->SetRowSelectionType(DesktopListBox::Multiple);
    ListBoxLog->SetAllowResizableColumns(true);
    ListBoxLog->SetHasVerticalScrollbar(true);
    ListBoxLog->SetHasHorizontalScrollbar(false);
    ListBoxLog->SetFontSize(11);
    ListBoxLog->SetEnabled(false);
    ListBoxLog->SetColumnElidesMiddleAt(4, true);
    ListBoxLog->SetColumnElidesMiddleAt(6, true);

    PopupTailleTextEdFldP = NewControl<DesktopPopupMenu>(this, "PopupTailleTextEdFldP", 20, 430, 60, 20);
    PopupTailleTextEdFldP->SetLocks(true, false, false, true);
    // Only a placeholder: Event_Opening removes it and fills the popup from Fncts::TabFontTailles.
    PopupTailleTextEdFldP->AddRow(QStringLiteral("0"));
    PopupTailleTextEdFldP->SetSelectedRowIndex(0);

    EditFieldPath = NewControl<DesktopTextField>(this, "EditFieldPath", 92, 429, 628, 22);
    EditFieldPath->SetLocks(true, false, true, true);
    EditFieldPath->SetReadOnly(true);
    ShowInPathField(Localisation::EditFieldPath_Note());
    EditFieldPath->SetBackgroundColor(QColor(255, 255, 255));
    EditFieldPath->SetTextColor(QColor(0, 0, 0));

    PushButtLogSync = NewControl<DesktopButton>(this, "PushButtLogSync", 80, 465, 150, 20);
    PushButtLogSync->SetCaption(Localisation::Btn_LogSync());
    PushButtLogSync->SetLocks(true, false, false, true);
    PushButtLogSync->SetEnabled(false);

    ProgWheelLog = NewControl<DesktopProgressWheel>(this, "ProgWheelLog", 52, 467, 16, 16);
    ProgWheelLog->SetLocks(true, false, false, true);
    ProgWheelLog->SetVisible(false);

    PopupEncodSrc = NewControl<DesktopPopupMenu>(this, "PopupEncodSrc", 246, 465, 200, 20);
    PopupEncodSrc->SetLocks(false, false, true, true);
    PopupEncodSrc->AddRow(QStringLiteral("MacRoman"));
    PopupEncodSrc->SetSelectedRowIndex(0);

    TimerCellCheck = new Timer(this);
    TimerCellCheck->SetPeriod(200);
    TimerCellCheck->SetRunMode(Timer::RunModes::Off);
    TimerLogSync = new Timer(this);
    TimerLogSync->SetPeriod(10);
    TimerLogSync->SetRunMode(Timer::RunModes::Off);

    TextAreaLog = NewControl<DesktopTextArea>(this, "TextAreaLog", 20, 14, 700, 20);
    TextAreaLog->SetLocks(true, true, true, false);
    TextAreaLog->SetReadOnly(true);
    TextAreaLog->SetMultiline(false);
    TextAreaLog->SetHasVerticalScrollbar(false);
    TextAreaLog->SetHasBorder(true);
    TextAreaLog->SetFontSize(11);
    TextAreaLog->SetBackgroundColor(QColor(255, 255, 255));
    TextAreaLog->SetTextColor(QColor(0, 0, 0));

    auto* lab = NewControl<DesktopLabel>(this, "LabBlockUI", 0, 0, 16, 16);
    lab->SetIndex(0);
    lab->SetText(QStringLiteral("UI"));
    lab->SetTextAlignment(2);
    lab->SetTextColor(Qt::red);
    lab->SetVisible(false);
    // The label's position in this vector must equal its SetIndex value, since LabBlockUI(index)
    // looks it up by position.
    LabBlockUISet.push_back(lab);

    PushButtCheck = NewControl<DesktopButton>(this, "PushButtCheck", 20, 465, 26, 20);
    PushButtCheck->SetCaption(QStringLiteral("✓"));
    PushButtCheck->SetTooltip(Localisation::Btn_Check_HT());
    PushButtCheck->SetLocks(true, false, false, true);
    PushButtCheck->SetEnabled(false);

    PushButtDebug = NewControl<DesktopButton>(this, "PushButtDebug", 44, 486, 98, 15);
    PushButtDebug->SetCaption(QStringLiteral("Debug Butt"));
    PushButtDebug->SetLocks(true, false, false, true);
    PushButtDebug->SetVisible(false);

    CanvFocus = NewControl<DesktopCanvas>(this, "CanvFocus", 724, 0, 16, 20);
    CanvFocus->SetLocks(false, true, true, false);
    CanvFocus->SetTransparent(true);
    // Needed because the key handlers of the path field and of the header area hand the keyboard
    // focus to this canvas.
    CanvFocus->SetAllowFocus(true);

    // Tab goes down the window, not in creation order.
    const QList<QWidget*> tabOrder{TextAreaLog,    ListBoxLog,     EditFieldPath,  ProgWheelLog,
                                   PushButtCheck,  PopupTailleTextEdFldP,          PopupEncodSrc,
                                   PushButtLogSync, PushButtEnregF, PushButtFermer, lab,
                                   PushButtDebug,  CanvFocus};
    // Links each control to the one before it, so the calls must run in list order; the 13 entries
    // give 12 links, starting at i = 1.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    ListBoxLog_Opening();

    PushButtFermer->Pressed = [this] { PushButtFermer_Pressed(); };
    PushButtEnregF->Pressed = [this] { PushButtEnregF_Pressed(); };
    // The source is asked by journal index j, not by row, and captures nothing of the window. The
    // tooltip handler below starts from a row instead and goes through JournalIndexOfRow for the
    // path columns.
    ListBoxLog->SetCellSource([](int j, int column) { return JournalCellText(j, column); });
    ListBoxLog->RowComparison = [this](int r1, int r2, int c, int& res) {
        return ListBoxLog_RowComparison(r1, r2, c, res);
    };
    ListBoxLog->MouseMove = [this](int x, int y) { ListBoxLog_MouseMove(x, y); };
    ListBoxLog->CellTooltip = [this](int r, int c) {
        return c == 4 || c == 6 ? WholePathAt(r, c, JournalIndexOfRow(r)) : RowWords(r);
    };
    ListBoxLog->CellPressed = [this](int r, int c, int x, int y) { return ListBoxLog_CellPressed(r, c, x, y); };
    ListBoxLog->PaintCellText = [this](QPainter& g, const QRect& cell, int r, int c, int x, int y) {
        // PaintShownSymbols runs only when ListBoxLog_PaintCellText returned false, so the order
        // of the two matters.
        return ListBoxLog_PaintCellText(g, r, c) || PaintShownSymbols(g, cell, r, c, x, y);
    };
    ListBoxLog->PaintCellBackground = [this](QPainter& g, const QRect& cell, int r, int c) {
        return ListBoxLog_PaintCellBackground(g, cell, r, c);
    };
    ListBoxLog->MouseDown = [this](int x, int y) { return ListBoxLog_MouseDown(x, y); };
    ListBoxLog->SelectionChanged = [this] { ListBoxLog_SelectionChanged(); };
    PopupTailleTextEdFldP->SelectionChanged = [this] { PopupTailleTextEdFldP_SelectionChanged(); };
    EditFieldPath->KeyDown = [this](const QString& k) { return EditFieldPath_KeyDown(k); };
    PushButtLogSync->Pressed = [this] { PushButtLogSync_Pressed(); };
    TimerCellCheck->Action = [this] { TimerCellCheck_Action(); };
    TimerLogSync->Action = [this] { TimerLogSync_Action(); };
    TextAreaLog->KeyDown = [this](const QString& k) { return TextAreaLog_KeyDown(k); };
    TextAreaLog->MouseDown = [this](int x, int y) { return TextAreaLog_MouseDown(x, y); };
    TextAreaLog->MouseUp = [this](int x, int y) { TextAreaLog_MouseUp(x, y); };
    lab->Opening = [this, lab] { LabBlockUI_Opening(lab); };
    PushButtCheck->Pressed = [this] { PushButtCheck_Pressed(); };
    PushButtDebug->Pressed = [this] { PushButtDebug_Pressed(); };

    Opening = [this] { Event_Opening(); };
    KeyDown = [this](const QString& key) { return Event_KeyDown(key); };
    CancelClosing = [this](bool appQuitting) { return Event_CancelClosing(appQuitting); };
    Activated = [this] { Event_Activated(); };
    Minimized = [this] { Event_Minimized(); };

}

DesktopLabel* WinLog::LabBlockUI(std::int64_t index) const {
    // Gives nullptr for a negative index or one past the end: with the single label made here, 0
    // finds it and 1 does not.
    if (index < 0 || index >= std::int64_t(LabBlockUISet.size())) return nullptr;
    return LabBlockUISet[size_t(index)];
}

DesktopMenuItem* WinLog::MenuItemNamed(const QString& name) { return MenuBar1()->Child(name); }

// ---- window events ----

void WinLog::Event_Opening() {
    App& a = app();
    Fncts::DecPosCtrl(this);

    std::vector<std::int16_t>& b = a.WinLogC;
    // The entries are left, top, width and height of the content. A missing one becomes 0, and a
    // width or height of 0 fails the size test below, so an incomplete place leads to PlaceLibre.
    // As b is a reference, corrections go straight into App.
    if (b.size() < 4) b.resize(4, 0);
    // The place is checked against the part of the screen that windows may take (without the
    // desktop's panels), so the whole window, title bar included, is in view.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect display = screen ? screen->availableGeometry() : QRect(0, 0, 32000, 32000);
    // The last of the windows placed by one rule (Fncts::PlaceLibre); a stored place that would
    // hide a title bar of the others, or lies within the main window, gives way too.
    const class WinMain* m = WinMain();
    // The main window must come first, as PlaceLibre and PlaceGenante expect. The batch window's
    // frame is worked out from its stored Place with the main window's borders, so that window
    // need not exist.
    const std::vector<QRect> others{Fncts::Encadrement(m), Fncts::Encadrement(AppWindows().WinRegl()),
                                    Fncts::Encadrement(m, BatchReglages().Place)};
    // QRect::right() and bottom() are the last pixel inside, hence the + 1. On a display 1920 wide
    // starting at 0, right() is 1919: a window 740 wide may start at 1180 (1180 + 740 = 1920) but
    // not at 1181.
    if (b[0] < display.left() || b[1] < display.top() + 68 || b[2] < 740 || b[3] < 300 ||
        display.right() + 1 < b[0] + b[2] || display.bottom() + 1 < b[1] + b[3] ||
        Fncts::PlaceGenante(this, QRect(b[0], b[1], b[2], b[3]), others)) {
        const QRect p = Fncts::PlaceLibre(this, QSize(740, 500), 300, others);
        // The height is taken from the result because PlaceLibre may shorten the 500 asked for
        // down to 300; the width stays 740.
        b = {std::int16_t(p.x()), std::int16_t(p.y()), 740, std::int16_t(p.height())};
    }
    SetLeft(b[0]);
    SetTop(b[1]);
    SetWidth(b[2]);
    SetHeight(b[3]);

    PopupTailleTextEdFldP->RemoveAllRows();
    PopupTailleTextEdFldP->AddRow(QStringLiteral("--"));
    int sizeRow = 0;
    // Starts at 1 because row 0 is the "--" added above, which keeps row numbers equal to table
    // indexes. When no size matches the stored text, sizeRow stays 0 and "--" is selected.
    for (int i = 1; i < Fncts::TabFontTailles.size(); ++i) {
        PopupTailleTextEdFldP->AddRow(Fncts::TabFontTailles[i]);
        if (Fncts::TabFontTailles[i] == a.WLogTailText) sizeRow = i;
    }
    PopupTailleTextEdFldP->SetSelectedRowIndex(sizeRow);
    // Called directly so that the path field gets the size whether or not selecting a row by code
    // runs the handler.
    PopupTailleTextEdFldP_SelectionChanged();

    // Must be read before the stored widths are applied: TextAreaLog_MouseUp goes back to these.
    DefLargeColListLog = ListBoxLog->ColumnWidths();
    // Stored widths are used only when they have one entry per column; a list of seven, for
    // instance, is ignored and the designed widths stay.
    if (!a.WLogLargCol.isEmpty() && a.WLogLargCol.split(u',').size() == ListBoxLog->ColumnCount()) {
        ListBoxLog->SetColumnWidths(a.WLogLargCol);
    }

    // The popup has to be filled before the row is chosen, since the range test below uses its
    // RowCount.
    a.CreerEncodPopup(PopupEncodSrc);
    // A stored row past the reduced popup stands for no offered encoding: UTF-8 (row 0) then.
    const int row = a.WLogEncIndex;
    PopupEncodSrc->SetSelectedRowIndex(row >= 0 && row < PopupEncodSrc->RowCount() ? row : 0);

    if (class WinMain* m = WinMain()) {
        // The segment is set only when it is not yet selected, so a window opened from that button
        // does not select it a second time.
        if (m->SegButtAffLog && !m->SegButtAffLog->SegmentAt(0).Selected()) m->SegButtAffLog->SegmentAt(0).SetSelected(true);
        m->ThSegButtAffLog = true;
    }
    a.TampOpenLog = false;

    EcrEdFieldLog();
    TextAreaLog->SetTooltip(HeaderTooltip());
    // Comes after the header's tooltip is set, because the first call records the tags as the
    // controls have them at that moment.
    AffMasqHelpTag(QString(), QString());

    // Reset before AfficherJournal and read after it: PushButtLogSync is enabled only when the
    // count is no longer 0.
    NbCellsCheck = 0;
    AfficherJournal(true);
    if (Fncts::DrapMenu) {
        PushButtCheck->SetEnabled(true);
        PushButtEnregF->SetEnabled(true);
        PushButtLogSync->SetEnabled(NbCellsCheck != 0);
    }
}

// Escape (27) asks the main window for the stop while a synchronisation or re-synchronisation
// runs. The result is false for codes 9, 13 and 3 and true for other keys; an empty key counts as
// code 0 and gives true.
bool WinLog::Event_KeyDown(const QString& key) {
    App& a = app();
    const char16_t c = key.isEmpty() ? 0 : key.at(0).unicode();
    if ((a.SyncEnCours || a.LogSEnCours) && c == 27) {
        if (class WinMain* m = WinMain()) m->FaireArretUrg();
    }
    return !(c == 9 || c == 13 || c == 3);
}

// Returns true to keep the window open. The tests go from the running re-synchronisation to a
// quit, a running synchronisation and a busy interface; only a close that passes them reaches the
// part that stores the window's state and returns false.
bool WinLog::Event_CancelClosing(bool appQuitting) {
    App& a = app();
    // A quit while the stop is under way, or while nothing has been done but wait for a disk, goes on
    // to the main window, which carries it out once the re-synchronisation has ended.
    class WinMain* m = WinMain();
    const bool quitWhileStopping = appQuitting && (Fncts::ArretUrg || (m && RunControl::WaitsOnlyForDisk(*m)));
    if (a.LogSEnCours && !quitWhileStopping) {
        Fncts::BeepNbT(1);
        // Once a stop has been asked for, a further close only beeps. Otherwise the user chooses,
        // and answer 2 starts the stop; the close is refused whichever answer is given.
        if (!Fncts::ArretUrg) {
            const int answer = Fncts::MyDialogBox(Localisation::Txt_SyncEnCours(), QString(), Localisation::Btn_Cont(),
                                                  Localisation::Btn_Arreter(), QString(), Fncts::IconNote, nullptr, true);
            if (answer == 2 && m) m->FaireArretUrg();
        }
        return true;
    }
    // With DrapOkQuit set, a quit goes on to the storing below without looking at TampClose or
    // DrapMenu.
    if (appQuitting) {
        // A quit not yet accepted by the main window becomes a close of the main window, whose
        // closing work closes this window in its turn.
        if (!a.DrapOkQuit) {
            if (m) m->TimerQuit->SetRunMode(Timer::RunModes::Single);
            return true;
        }
    } else if (a.SyncEnCours) {
        // The wish to close is noted in TampCloseLog and refused until TampClose is true; the flag
        // is cleared when a close finally goes through.
        a.TampCloseLog = true;
        if (!TampClose) return true;
    } else if (!Fncts::DrapMenu) {
        // DrapMenu stays False while, for example, a movable-modal window is open, so the log
        // window cannot be closed under it.
        Fncts::BeepNbT(1);
        return true;
    }

    // Same order as Event_Opening reads. The maximum size of 32000 keeps width and height within
    // the 32767 a 16-bit integer holds.
    a.WinLogC = {std::int16_t(Left()), std::int16_t(Top()), std::int16_t(Width()), std::int16_t(Height())};
    a.WLogLargCol = ListBoxLog->ColumnWidths();
    a.WLogTailText = PopupTailleTextEdFldP->SelectedRowText();
    const int row = PopupEncodSrc->SelectedRowIndex();
    // No selected row is stored as 0, the row Event_Opening also falls back to.
    a.WLogEncIndex = std::int16_t(row >= 0 ? row : 0);
    // Undoes what Event_Opening did on the main window, and only once the close is certain, so a
    // refused close leaves the button showing the log as open.
    if (m) {
        if (m->SegButtAffLog && m->SegButtAffLog->SegmentAt(0).Selected()) m->SegButtAffLog->SegmentAt(0).SetSelected(false);
        m->ThSegButtAffLog = false;
    }
    a.TampCloseLog = false;
    return false;
}

void WinLog::Event_Activated() {
    if (Fncts::CmLabBlockUI(2, this, nullptr, nullptr)) app().NomFenetrFront = QStringLiteral("WinLog");
}

void WinLog::Event_Minimized() {
    if (DesktopMenuItem* item = WinLogMenu()) item->SetHasCheckMark(false);
}

void WinLog::AffMasqHelpTag(const QString& key, const QString& tag) {
    QStringList& table = helpTagTable();
    table = Fncts::CmAffMasqHelpTag(this, table, key, tag);
}

void WinLog::LabBlockUI_Opening(DesktopLabel*) {
    Fncts::OuvrirLabBlockUI(this, LabBlockUISet);
}

// ---- path field, header area, text size ----

void WinLog::PopupTailleTextEdFldP_SelectionChanged() {
    bool ok = false;
    const double size = PopupTailleTextEdFldP->SelectedRowText().toDouble(&ok);
    // "--" does not convert to a number, so ok is false and 0 is passed; a row "12" passes 12.
    EditFieldPath->SetFontSize(ok && size > 0 ? size : 0);
}

bool WinLog::EditFieldPath_KeyDown(const QString&) {
    // The field is read-only, so a key press just moves the focus away from it.
    CanvFocus->SetFocus();
    return false;
}

bool WinLog::TextAreaLog_KeyDown(const QString&) {
    CanvFocus->SetFocus();
    return false;
}

// The press itself changes nothing; the work is done on release, in TextAreaLog_MouseUp.
bool WinLog::TextAreaLog_MouseDown(int, int) { return true; }

// A release within the header area with Alt and the shortcut key held puts back the column widths
// the window was designed with. Dragging out of the area before letting go cancels it. The widths
// put back are also the ones stored at the next close.
void WinLog::TextAreaLog_MouseUp(int x, int y) {
    if (x < 0 || y < 0 || x > TextAreaLog->Width() || y > TextAreaLog->Height()) return;
    if (Keyboard::AsyncAltKey() && Fncts::KbAsyncShCutKey()) ListBoxLog->SetColumnWidths(DefLargeColListLog);
}

QString WinLog::AbsPathSiExist(const FolderItem& item) {
    // IsNil is tested first so that Exists is not asked of a nil item. Callers get an empty string
    // for a nil item, one that does not exist and one whose path cannot be made.
    if (item.IsNil() || !item.Exists()) return QString();
    try {
        return Fncts::AbsPath_f(item, true);
    } catch (const RuntimeException&) {
        return QString();  // no mounted volume holds it: not where it was logged
    }
}

// ---- buttons of the bottom row ----

void WinLog::PushButtFermer_Pressed() { Close(); }

// ---- run header ----

QString WinLog::GroupedNumber(std::uint64_t n) {
    QString digits = QString::number(n);
    QString out;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        // A space goes in wherever the digits still to come number a multiple of three: 1234567
        // has 6 left at i = 1 and 3 left at i = 4, giving "1 234 567". The i > 0 test keeps 123456
        // from starting with a space.
        if (i > 0 && (len - i) % 3 == 0) out += u' ';
        out += digits[i];
    }
    return out;
}

// Gathers the current figures and passes them to the overload below. The journal lock covers only
// the reading of the size and is released before any control is touched; without a main window the
// two other figures are 0.
void WinLog::EcrEdFieldLog() {
    App& a = app();
    class WinMain* m = WinMain();
    qsizetype lines = 0;
    {
        std::lock_guard lock(a.JournalMutex);
        lines = a.JournCol1.size();
    }
    EcrEdFieldLog(m ? m->NbErrRemplAnc : 0, std::uint64_t(lines), m ? m->NbTotFich : 0);
}

void WinLog::EcrEdFieldLog(std::uint32_t problems, std::uint64_t lines, std::uint32_t items) {
    App& a = app();
    const QString e = GroupedNumber(problems);
    // The colouring below counts characters in this string, so the order of its parts and the
    // stored positions in JourDcoulPos depend on each other.
    const QString header = a.JournalDd + e + a.JournalDm + GroupedNumber(lines) + QStringLiteral(" / ") +
                           GroupedNumber(items) + a.JournalDf + a.JournalDs;
    TextAreaLog->SetText(header);
    const bool darkAtStart = Color::IsDarkMode();
    const QColor defaultColour = darkAtStart ? QColor(0xDB, 0xDC, 0xDB) : QColor(0, 0, 0);
    // The whole text gets the default colour first, so no colour of an earlier header remains,
    // even when the colours are switched off and the method returns early.
    TextAreaLog->SetSelectionStart(0);
    TextAreaLog->SetSelectionLength(int(TextAreaLog->Text().size()));
    TextAreaLog->SetSelectionTextColor(defaultColour);
    // Nothing stays selected: the header would show highlighted when the window comes forward.
    const auto deselect = [this] {
        TextAreaLog->SetSelectionStart(0);
        TextAreaLog->SetSelectionLength(0);
    };
    if (!a.CoulDsListLog) return deselect();
    auto colourOf = [](int code) {
        const bool dark = Color::IsDarkMode();
        return code == 1 ? (dark ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0xC8, 0x00))
                         : (dark ? QColor(0xE0, 0x00, 0x00) : QColor(0xFF, 0x00, 0x00));
    };
    // Works on a copy, filled up to five entries. Entries 0 and 1 are the colour code and length
    // of a range at the start of the text; 2, 3 and 4 are the code, start and base length of a
    // second one. A missing code becomes 0, which colourRange ignores.
    std::vector<std::int16_t> pos = a.JourDcoulPos;
    pos.resize(5, 0);
    const int textLength = int(header.size());
    auto colourRange = [&](int start, int length, int code) {
        if (code != 1 && code != 2) return;
        // The start is clamped first, so the upper limit for the length cannot be negative. In a
        // text of 50 characters, start 45 and length 18 colour 5 characters; start 60 becomes 50
        // and colours none.
        start = std::clamp(start, 0, textLength);
        length = std::clamp(length, 0, textLength - start);
        TextAreaLog->SetSelectionStart(start);
        TextAreaLog->SetSelectionLength(length);
        TextAreaLog->SetSelectionTextColor(colourOf(code));
    };
    colourRange(0, pos[1], pos[0]);
    // The stored length leaves out the problem count, whose size varies: with pos[4] = 10 and a
    // count of "1 234" (5 characters), the range is 10 + 5 + 3 = 18 long.
    colourRange(pos[3], pos[4] + int(e.size()) + 3, pos[2]);
    deselect();
    TextAreaLog->SetTextColor(Color::IsDarkMode() ? QColor(0xDB, 0xDC, 0xDB) : QColor(0, 0, 0));
}

// ---- accessor ----

namespace {
QPointer<class WinLog>& Instance() {
    // QPointer turns null by itself when the window is deleted, so the accessor then makes a new
    // one instead of returning a dangling pointer.
    static QPointer<class WinLog> instance;
    return instance;
}
}  // namespace

// The function has the same name as the class and hides it, hence `class WinLog` wherever the type
// is meant. Calling it makes the window when there is none; code that must not create one has to
// look at Instance() instead.
class WinLog* WinLog() {
    QPointer<class WinLog>& instance = Instance();
    if (!instance) instance = new class WinLog;
    else instance->Claim();
    // The QPointer keeps no ownership: the caller gets a plain pointer that is valid only as long
    // as the window lives.
    return instance.data();
}

void PrepareWinLog() {
    QPointer<class WinLog>& instance = Instance();
    if (instance) return;
    // Must be a named object declared before the window is made, so that it is in force during the
    // construction; it lasts until the function returns.
    DesktopWindow::BuildAhead ahead;
    instance = new class WinLog;
    // The encodings its opening offers are sorted out now too (once a run of the program): the
    // opening then only fills its popup.
    app().CreerEncodPopup(nullptr);
}

void DropPreparedWinLog() {
    QPointer<class WinLog>& instance = Instance();
    // Deletes only a window that nobody has claimed, so one already handed out by WinLog() and
    // claimed there stays. The pointer clears itself, and a later call builds the window afresh.
    if (instance && !instance->Claimed()) delete instance.data();
}

void LinkWinLog(AppWindowLinks& links) {
    // Linking makes no window; WinLog() runs only when a link is called. Calling either link
    // therefore creates the log window if there is none, the header update included.
    links.WinLog = [] { return static_cast<DesktopWindow*>(WinLog()); };
    links.EcrEdFieldLog = [] { WinLog()->EcrEdFieldLog(); };
}
