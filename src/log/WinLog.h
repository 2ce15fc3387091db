#pragma once

#include "app/JournalCopyFailure.h"
#include "app/JournalFutureDate.h"
#include "app/JournalNote.h"
#include "framework/DesktopWindow.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class DesktopButton;
class DesktopCanvas;
class DesktopLabel;
class DesktopListBox;
class DesktopMenuItem;
class DesktopPopupMenu;
class DesktopProgressWheel;
class DesktopTextArea;
class DesktopTextField;
class FolderItem;
class QPainter;
class QPoint;
class QRect;
class Timer;

// The log window: the run journal of the last run as a list, saved on request as a text file,
// with boxes that choose the lines the log re-synchronisation redoes. One at a time, created on
// first use through WinLog(); closing deletes it. Main thread only.
class WinLog : public DesktopWindow {
public:
    WinLog();

    // ---- fields ----
    bool TampClose = false;          // the run control allows a close during a run
    std::int32_t NbCellsCheck = 0;   // ticked boxes: the lines the re-synchronisation redoes
    // Row the re-synchronisation handles: -1 before its first tick, the row count once every
    // row is done, one more after its first closing tick.
    std::int32_t ThrLign = 0;

    // ---- controls ----
    DesktopButton* PushButtFermer = nullptr;
    DesktopButton* PushButtEnregF = nullptr;
    DesktopListBox* ListBoxLog = nullptr;
    DesktopPopupMenu* PopupTailleTextEdFldP = nullptr;
    DesktopTextField* EditFieldPath = nullptr;
    DesktopButton* PushButtLogSync = nullptr;
    DesktopProgressWheel* ProgWheelLog = nullptr;
    DesktopPopupMenu* PopupEncodSrc = nullptr;
    Timer* TimerCellCheck = nullptr;
    Timer* TimerLogSync = nullptr;
    DesktopTextArea* TextAreaLog = nullptr;
    DesktopLabel* LabBlockUI(std::int64_t index) const;
    DesktopButton* PushButtCheck = nullptr;
    DesktopButton* PushButtDebug = nullptr;
    DesktopCanvas* CanvFocus = nullptr;

    // ---- control handlers ----
    void PushButtFermer_Pressed();
    void PushButtEnregF_Pressed();
    bool ListBoxLog_RowComparison(int row1, int row2, int column, int& result);
    void ListBoxLog_Opening();
    void ListBoxLog_MouseMove(int x, int y);
    bool ListBoxLog_CellPressed(int row, int column, int x, int y);
    bool ListBoxLog_PaintCellText(QPainter& g, int row, int column);
    // Draws a symbol cell whose text needs look-alikes (ShownSymbols); false for the list to draw it.
    bool PaintShownSymbols(QPainter& g, const QRect& cell, int row, int column, int x, int y);
    bool ListBoxLog_PaintCellBackground(QPainter& g, const QRect& cell, int row, int column);
    bool ListBoxLog_MouseDown(int x, int y);
    void ListBoxLog_SelectionChanged();
    void PopupTailleTextEdFldP_SelectionChanged();
    bool EditFieldPath_KeyDown(const QString& key);
    void PushButtLogSync_Pressed();
    void TimerCellCheck_Action();
    void TimerLogSync_Action();
    bool TextAreaLog_KeyDown(const QString& key);
    bool TextAreaLog_MouseDown(int x, int y);
    void TextAreaLog_MouseUp(int x, int y);
    void LabBlockUI_Opening(DesktopLabel* label);
    void PushButtCheck_Pressed();
    void PushButtDebug_Pressed();

    // ---- menu items of the window's menu bar (nullptr for an unknown name) ----
    static DesktopMenuItem* MenuItemNamed(const QString& name);
    DesktopMenuItem* WinLogMenu() const { return MenuItemNamed(QStringLiteral("WinLogMenu")); }

    // ---- window events ----
    void Event_Opening();
    bool Event_KeyDown(const QString& key);
    bool Event_CancelClosing(bool appQuitting);
    void Event_Activated();
    void Event_Minimized();

    // ---- public methods ----
    // True: fills the list from the whole journal; False: the rows were added live. Both then
    // sort by entry number.
    void AfficherJournal(bool DrapFaireJ);
    // Appends the row of journal entry j.
    void FaireLigne(const QString& code, std::int32_t j, const QString& symbols, const QString& extension,
                    const QString& source, const QString& direction, const QString& target);
    // Appends the row of journal entry j, read from the journal itself (a name may hold a TAB).
    void FaireLigneJournal(std::int32_t j);
    void AffMasqHelpTag(const QString& key, const QString& tag);
    void EcrEdFieldLog();
    // The header with these counts: problems, log lines, items met (while a run goes, those it
    // handed over last).
    void EcrEdFieldLog(std::uint32_t problems, std::uint64_t lines, std::uint32_t items);
    void CptNbCellsCheck(bool count);
    // Puts a text in the path field, shown from its start.
    void ShowInPathField(const QString& text);

    // ---- log re-synchronisation ----
    // Starts redoing the ticked rows, unless something else runs (then nothing changes).
    void L_TimerLogSync();
    // Marks row ThrLign, which shows journal entry j, as dealt with: new symbols, nothing left to
    // do, no box. Raises OutOfBoundsException when the row and the entry do not match.
    void LogSyncA(std::int32_t j, const QString& symbols);
    // Shows the main window's copy bar while the next ticked row is a copy (hidden again only
    // 6 ticks after a copy row was last seen ahead) and keeps row ThrLign five rows below the
    // list's top, scrolling at most once per 7 ticks. -3: the end (hide and scroll at once).
    void MngPrgBarScroll(std::int32_t lastRow);
    // Tests: the tick source of MngPrgBarScroll (empty = System::Ticks).
    static void SetTicksForTests(std::function<std::int64_t()> ticks);
    // The worker's part (RunControl::LogSyncBody): the ticked rows handed over, carried out one after
    // the other with a run's own work on an item, each taken by the window (request 15) before its
    // work. Touches no window: what it has to say goes through the mailbox.
    static void LogSyncLines(class WinMain& w);
    // Main thread, request 15: the rows the worker has done are marked, and the row it takes next
    // becomes row ThrLign.
    void LogSyncNextLine();
    // Main thread: the worker has ended (joined), or was given up on while it waited on `disk` (its
    // deadline passed: `deadline`; stopped while its call was out within the deadline: `busy`); what
    // it did is marked, and the end follows.
    void LogSyncWorkerEnded(const QString& disk, bool deadline, bool busy = false);
    // Main thread: line k of the "Sync log" of run `run`, given up on, was placed whole since by its
    // worker: its row is marked done with `symbols`, while nothing else has run.
    void LogSyncLateDone(std::uint64_t run, std::size_t k, const QString& symbols);
    // Main thread: the path field says that "Sync log" waits for that disk ("": for none).
    void LogSyncWaits(const QString& disk);
    // Main thread, once "Sync log" has ended for a disk that did not answer: the path field says so
    // only until that disk answers (looked at again whenever a disk's late answer comes).
    void FollowSilentDisk();
    // A tick of the re-synchronisation is in hand (its timer is off meanwhile, as it waits in a pause
    // or a box of its end).
    bool LogSyncTickInHand() const { return InLogSyncTick; }
    // No line of the worker's has got past its check yet (its first may wait for its disk there):
    // nothing has been changed.
    static bool LogSyncChangedNothing();

    // ---- pure helpers (tested directly) ----
    // The colour of a column-2 symbol text with that symbol table and appearance.
    static QColor SymbolColour(const QString& text, const QStringList& symbols, bool dark);
    // A symbol text as the list draws it: characters that the fonts every desktop has (DejaVu)
    // lack are drawn as look-alikes they hold. The journal and the saved log keep the text itself.
    static QString ShownSymbols(const QString& text);
    // The stripe under a displayed row; invalid when nothing is painted.
    static QColor StripeColour(int row, bool dark);
    // Digits grouped by three with one space, "0" for zero.
    static QString GroupedNumber(std::uint64_t n);
    // What happened to a journal line and what to do about it, in words, from the line's own
    // codes and the symbol table; "" when its codes say nothing known. A pair that was not run
    // names the first of its folders that is not there now; a failed copy, why it failed; a pair
    // left uncompared for a date in the future, that date and its side; a line with a note, what
    // the note says; a line that failed because a disk of the run left, that disk (diskLeft).
    static QString LineWords(const QString& code, const QString& symbols, const QString& extension,
                             const QString& source, const QString& direction, const QString& target,
                             const QStringList& symbolTable, const QString& language = QString(),
                             CopyFailure failure = CopyFailure::Unknown,
                             const std::optional<FutureDate>& future = std::nullopt,
                             JournalNote note = JournalNote::None, const QString& diskLeft = QString());
    // The words of journal line j, in `language` ("" the interface's); "" outside the journal.
    static QString JournalWords(int j, const QString& language = QString());
    // The words of a row's journal line; "" outside the journal.
    QString RowWords(int row) const;
    // Shows the item in the file manager; a message says so when no file manager answers.
    void RevealInFileManager(const FolderItem& item);
    // The width column 1 needs for a seven-digit entry number in the list's font.
    int RowNumberWidth() const;
    // The header's help tag: its counts, then the symbols' legend, in words.
    static QString HeaderTooltip();
    // The saved log's whole text: legend, title, header, an empty line, then the rows
    // (each the texts of columns 1 to 6 joined by TABs), every line ending in LF.
    static QString LogFileText(const QString& legend, const QString& version, const QString& header,
                               const DesktopListBox& list);

private:
    // Column 1 of the row of entry j: j + 1 in plain digits, then one space.
    static QString RowNumberText(std::int32_t j);
    // The text of a column of the row of entry j, read from the journal: rows of the journal keep no texts
    // of their own; paths read as Linux paths. "" outside the journal.
    static QString JournalCellText(std::int32_t j, int column);
    // Appends the row of entry j, whose texts the journal gives.
    void AddJournalRow(std::int32_t j, bool noBox);
    // The journal index that a row's column 1 names; -1 when the row or its number is unusable.
    int JournalIndexOfRow(int row) const;
    // The whole Linux path of a Source or Cible cell; "" when the row is out of range.
    QString WholePathAt(int row, int column, int j) const;
    static QString AbsPathSiExist(const FolderItem& item);
    // The menu of a right-click on a path cell (item: the logged item, Nil when it is gone).
    void ShowPathMenu(const FolderItem& item, const QPoint& at);
    void SetLogSyncEnabledFromCount();
    void ConsistencyCheck(const char* where, const char* lastName, int last);

    // Stages of one re-synchronisation tick: the wait for the rows' disks and the start of the
    // worker, then the two closing ticks once it has ended.
    void LogSyncTick();
    void LogSyncInit();
    // Hands the ticked rows from ThrLign on to the run's worker and starts it; false when none is
    // ticked or no worker could start.
    bool LogSyncStart();
    void LogSyncTail();
    void LogSyncEnd1();
    void LogSyncEnd2();
    void LogSyncHandler();
    bool RowTicked(int row) const;

    // What the worker made of a row: carried out, failed or refused (counted), left ticked by a stop
    // that ended its copy, or a fault that ends the re-synchronisation.
    enum class LineEnd { Done, Failed, Kept, Fault };
    struct LogSyncLine;
    struct LogSyncDone;
    struct LogSyncWork;
    static LogSyncWork& Work();
    // Worker: one row, checked on its disks and carried out; `symbols` its new symbols.
    static LineEnd LogSyncCarryOut(class WinMain& w, const LogSyncLine& line, QString& symbols);
    // Main thread: marks the rows the worker has handed over.
    void LogSyncTakeDone();

    std::int32_t Nb_Ligns = 0;
    std::uint32_t NbErrDebut = 0;
    std::int32_t NbFaites = 0;  // rows the log re-synchronisation carried out
    bool InLogSyncTick = false;
    QString SilentDisk;   // the disk that did not answer, which ended the re-synchronisation
    bool SilentBox = false;  // its deadline passed: a box says so
    bool SilentBusy = false; // or it was stopped while that disk was busy
    QString WaitedDisk;   // the disk the path field says is waited for
    std::int32_t ScanFrom = 0;  // MngPrgBarScroll: the rows before it from ThrLign on hold no tick
    QString DefLargeColListLog;
    std::vector<DesktopLabel*> LabBlockUISet;
};

// The log window, created on first use (hidden until shown).
class WinLog* WinLog();
// The log window built unseen and unlisted while a run walks its folders:
// the run's end then only fills and shows it. Dropped when nothing claimed it.
void PrepareWinLog();
void DropPreparedWinLog();
