#pragma once

#include "texts/MenuBar1Items.h"

#include "core/DateTime.h"
#include "framework/DesktopWindow.h"
#include "core/FolderItem.h"
#include "core/ItemState.h"
#include "core/OwnFiles.h"
#include "system/DiskQuery.h"
#include "system/Volumes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace Fncts {
struct StoredFolder;
}

class DesktopButton;
class DesktopCanvas;
class DesktopCheckBox;
class DesktopGroupBox;
class DesktopLabel;
class DesktopMenuItem;
class DesktopPopupMenu;
class DesktopProgressBar;
class DesktopProgressWheel;
class DesktopRadioGroup;
class DesktopScrollbar;
class DesktopSegmentedButton;
class DesktopTextField;
class DragItem;
struct JournalItems;
struct JournalLineCheck;
struct ReadyCopy;
class Graphics;
class RuntimeException;
class Shell;
class Thread;
class Timer;
class URLConnection;

// The main window and the owner of the program's working state for the whole life of the
// process: the folder pair, the current settings and their mirrors, the configuration store
// (the Cf* arrays, one element per configuration), the snapshot the run's worker reads, the
// mailbox, the run's counters, trash folders and path roots, and the log symbols.
//
// The class is declared here once; each part of the program defines the methods it owns in
// its own folder (configurations here, copy and trash in fileops, preparation and journal in
// run, the engine in engine, layout and handlers in mainwin).
class WinMain : public DesktopWindow, public MenuBar1Items {
public:
    WinMain();
    // Joins the workers: their bodies use this window.
    ~WinMain() override;

    // ---- fields, in declared order ----------------------------------------------------------
    FolderItem DossierSource;
    FolderItem DossierCible;
    QString GTextTrash;
    QStringList CfDossSource;
    QStringList CfDossCible;
    std::vector<std::int16_t> CfModeSync;
    std::vector<bool> CfGererDate;
    std::vector<bool> CfRemplRecent;
    std::vector<bool> CfTrashIfBegin;
    QStringList CfTextTrash;
    std::vector<bool> CfSyncIcones;
    std::vector<bool> CfSimul;
    QString NomConfig;
    QStringList CfNomConfig;

private:
    QString NomDerConfig;

public:
    DateTime DateSync;
    std::vector<std::uint16_t> CfMargeTps;
    std::vector<bool> CfDossPackFich;
    std::vector<bool> CfDossExtFich;
    std::vector<bool> CfBatch;
    bool DrapBatch = false;
    QStringList CfIgnorEltList;

private:
    QStringList MemIgnorEltNom;

public:
    std::vector<bool> CfIgnorElt;
    std::vector<bool> CfPremNiv;
    std::uint16_t MemMargeTps = 0;
    bool DrapSyncEnab = false;
    // The disk a side of the pair has not answered for yet, its deadline not passed, while nothing
    // else keeps the pair from running ("" otherwise): a run waits for it rather than refuse it.
    QString DiskAwaited;
    // The single run's opening is served through the mailbox, once the disk awaited has answered.
    bool OpenOnWorker = false;
    // Each change of the settings or of the configuration shown: a start put off is for the pair
    // as it was pressed.
    std::uint64_t NbChangesConfig = 0;
    FolderItem DossCibTrash;
    FolderItem DossSrcTrash;
    std::uint32_t NbErrRemplAnc = 0;
    std::vector<bool> CfDittoNoRsrc;
    QStringList TabSymb;
    // The mark of the journal line that says a volume did not keep the copies' permissions: kept
    // apart from TabSymb's marks, whose meanings are fixed (its "?" reads as an unexpected error),
    // and within ASCII, so a log saved in any encoding keeps it rather than a "?".
    static inline const QString SymbDroitsNonGardes = QStringLiteral("*");
    // The same for the lines of a move of the user's items a stopped run left halfway, and of the
    // items such a move holds: each line's note (App.LogNote) says which of them it is.
    static inline const QString SymbDeplacement = QStringLiteral("^");

private:
    std::int16_t FinPathSrc = 0;
    std::int16_t FinPathCib = 0;

public:
    std::vector<std::int16_t> CfBarOutils;

private:
    QStringList MemIgnorEltExt;
    QStringList MemPasIgnor;

public:
    std::vector<bool> CfPasIgnor;
    QStringList CfPasIgnorList;

private:
    QString DossSrcPath;
    QString DossCibPath;
    // The stored path text of a side whose disk is not plugged in: it stays the side (stored,
    // shown, back when the disk is) until the user chooses another folder. "" otherwise.
    QString AwaySrc;
    QString AwayCib;
    // The folder each side last showed and its path text: a side whose disk has left since is
    // known by the text, never by the empty folder the disk leaves behind.
    FolderItem DossSrcVu;
    FolderItem DossCibVu;
    QString DossSrcVuPath;
    QString DossCibVuPath;
    // The disk each side's folder was chosen or last found on. While that very mount stays in the
    // mount table a side waiting for it is found on it alone: another disk of its name is never
    // taken for it because it answered first.
    DiskQuery::Mount SrcDisk;
    DiskQuery::Mount CibDisk;
    // The other disks of that disk's name mounted while the side was found on it: once its own has left,
    // none of them is taken for it without the user's word, however briefly its own was out.
    std::vector<DiskQuery::Mount> SrcBeside;
    std::vector<DiskQuery::Mount> CibBeside;
    // The user chose the side's folder on a disk that has not answered since: the side waits for it.
    bool SrcChoiceWaits = false;
    bool CibChoiceWaits = false;

public:
    std::vector<bool> CfMngInv;

private:
    QStringList TjIgnorEltInvNom;
    QStringList TjIgnorEltInvExt;
    std::int16_t Fin_TjIgnorNom = 0;
    std::int16_t Fin_TjIgnorExt = 0;

public:
    std::vector<std::int16_t> CfUseCopy;
    std::int32_t MemDecHor = 0;
    std::vector<std::int32_t> CfDecHor;
    std::vector<bool> CfRenomCass;
    std::int16_t ThrNo = 0;
    std::int16_t ThrPn1 = 0;
    QString ThrPt1;
    bool ThSegButtAffLog = false;

private:
    bool ThMngInv = false;
    bool ThPremNiv = false;

public:
    bool ThPrgBarCopVis = false;

private:
    bool ThRenomCass = false;
    bool ThGererDate = false;
    bool ThSimul = false;
    bool ThRemplRecent = false;
    std::int16_t ThRdGrpSyncMode = 0;
    bool ThSyncIcones = false;
    std::int16_t ThBarOutils = 0;
    std::int16_t ThUseCopy = 0;
    bool ThDittoNoRsrc = false;

public:
    bool ThDossExtFich = false;
    bool ThDossPackFich = false;

private:
    bool ThrPd1 = false;

public:
    std::vector<bool> CfEffDirectElts;
    std::uint32_t NbTotFich = 0;

private:
    QString NomIgnrTrash;
    QString ThShCopyTxt;

public:
    // ---- members (created with the window; nullptr until then) -----------------------------
    DesktopGroupBox* GroupBoxSource = nullptr;
    DesktopButton* PushButtSource = nullptr;
    DesktopLabel* StTextDossSource = nullptr;
    DesktopGroupBox* GroupBoxCible = nullptr;
    DesktopButton* PushButtCible = nullptr;
    DesktopLabel* StTextDossCible = nullptr;
    DesktopGroupBox* GroupBoxSyncMode = nullptr;
    DesktopRadioGroup* RadGrpSyncMode = nullptr;
    DesktopCheckBox* CheckBoxGererDate = nullptr;
    DesktopCheckBox* CheckBoxRemplRecent = nullptr;
    DesktopCheckBox* CheckBoxTrashIfBegin = nullptr;
    DesktopTextField* EditFieldTrashBegin = nullptr;
    DesktopTextField* EditFieldIgnorElt = nullptr;
    DesktopCheckBox* CheckBoxIgnorElt = nullptr;
    DesktopCheckBox* CheckBoxSyncIc = nullptr;
    DesktopCheckBox* CheckBoxSimu = nullptr;
    DesktopCheckBox* CheckBoxPremNiv = nullptr;
    DesktopPopupMenu* PopupBarOutils = nullptr;
    DesktopTextField* EditFieldPasIgnor = nullptr;
    DesktopCheckBox* CheckBoxPasIgnor = nullptr;
    DesktopCheckBox* CheckBoxMngInv = nullptr;
    DesktopCheckBox* CheckBoxEffDirectElts = nullptr;
    DesktopButton* PushButtSync = nullptr;
    DesktopProgressWheel* ProgWheelSync = nullptr;
    DesktopPopupMenu* PopupConfig = nullptr;
    DesktopButton* PushButtAddConfig = nullptr;
    DesktopButton* PushButtDelConfig = nullptr;
    DesktopButton* PushButtInvDoss = nullptr;
    DesktopCanvas* CanvPtitRond = nullptr;
    DesktopCheckBox* CheckBoxLierNav = nullptr;
    DesktopCanvas* CanvSyncMode = nullptr;
    DesktopScrollbar* ScrollBarWM = nullptr;
    Timer* TimerVerMaJ = nullptr;
    DesktopProgressBar* PrgBarCopie = nullptr;
    Timer* TimerAddTxtTrash = nullptr;
    Timer* TimerQuit = nullptr;
    Thread* ThreadSync = nullptr;
    Timer* TimerThr = nullptr;
    Timer* TimerFinWMOpen = nullptr;
    // The overlay control set: element 0 is designed with the window, element 1 is its clone.
    std::vector<DesktopLabel*> LabBlockUISet;
    DesktopLabel* LabBlockUI(std::int64_t index) const;
    DesktopSegmentedButton* SegButtAffRegl = nullptr;
    DesktopSegmentedButton* SegButtAffLog = nullptr;
    DesktopSegmentedButton* SegButtAffBatch = nullptr;
    URLConnection* URLCnctVerMaJ = nullptr;
    Shell* ShellCopy = nullptr;
    Thread* ThreadCopy = nullptr;
    DesktopCanvas* CanvDrag = nullptr;
    Timer* TimerFinThShCopy = nullptr;

    // ---- creators ----------------------------------------------------------------------------
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void _CreateControls1();

    // ---- event handlers of the members -------------------------------------------------------
    void GroupBoxSource_DropObject(DragItem& obj, int action);
    bool GroupBoxSource_DragEnter(DragItem& obj, int action);
    void GroupBoxSource_DragExit(DragItem& obj, int action);
    void PushButtSource_Pressed();
    void GroupBoxCible_DropObject(DragItem& obj, int action);
    bool GroupBoxCible_DragEnter(DragItem& obj, int action);
    void GroupBoxCible_DragExit(DragItem& obj, int action);
    void PushButtCible_Pressed();
    void RadGrpSyncMode_SelectionChanged();
    void CheckBoxGererDate_ValueChanged();
    void CheckBoxRemplRecent_ValueChanged();
    void CheckBoxTrashIfBegin_ValueChanged();
    void CheckBoxTrashIfBegin_DropObject(DragItem& obj, int action);
    bool CheckBoxTrashIfBegin_DragEnter(DragItem& obj, int action);
    void CheckBoxTrashIfBegin_DragExit(DragItem& obj, int action);
    void EditFieldTrashBegin_TextChanged();
    void EditFieldIgnorElt_TextChanged();
    void CheckBoxIgnorElt_DropObject(DragItem& obj, int action);
    void CheckBoxIgnorElt_ValueChanged();
    bool CheckBoxIgnorElt_DragEnter(DragItem& obj, int action);
    void CheckBoxIgnorElt_DragExit(DragItem& obj, int action);
    void CheckBoxSyncIc_ValueChanged();
    void CheckBoxSimu_ValueChanged();
    void CheckBoxPremNiv_ValueChanged();
    void PopupBarOutils_SelectionChanged();
    void EditFieldPasIgnor_TextChanged();
    void CheckBoxPasIgnor_DropObject(DragItem& obj, int action);
    void CheckBoxPasIgnor_ValueChanged();
    bool CheckBoxPasIgnor_DragEnter(DragItem& obj, int action);
    void CheckBoxPasIgnor_DragExit(DragItem& obj, int action);
    void CheckBoxMngInv_ValueChanged();
    void CheckBoxEffDirectElts_ValueChanged();
    void PushButtSync_Pressed();
    void PopupConfig_SelectionChanged();
    void PushButtAddConfig_Pressed();
    void PushButtDelConfig_Pressed();
    void PushButtInvDoss_Pressed();
    void CanvPtitRond_Paint(Graphics& g);
    void CanvSyncMode_Paint(Graphics& g);
    void ScrollBarWM_ValueChanged();
    void TimerVerMaJ_Action();
    void TimerAddTxtTrash_Action();
    void TimerQuit_Action();
    void ThreadSync_Run();
    void TimerThr_Action();
    void TimerFinWMOpen_Action();
    void LabBlockUI_Opening(std::int64_t index);
    void SegButtAffRegl_Pressed(int segmentIndex);
    void SegButtAffLog_Pressed(int segmentIndex);
    void SegButtAffBatch_Pressed(int segmentIndex);
    void URLCnctVerMaJ_ContentReceived(const QString& url, int httpStatus, const QByteArray& content);
    void URLCnctVerMaJ_Error(const RuntimeException& error);
    void ShellCopy_Completed();
    void ShellCopy_DataAvailable();
    void ThreadCopy_Run();
    void CanvDrag_Paint(Graphics& g);
    void TimerFinThShCopy_Action();

    // ---- window events ------------------------------------------------------------------------
    void Event_Opening();
    bool Event_CancelClosing(bool appQuitting);
    bool Event_KeyDown(const QString& key);
    void Event_Activated();
    void Event_Moved();
    void Event_Resized();
    void Event_Minimized();
    void Event_Restored();

    // ---- public methods -----------------------------------------------------------------------
    void ActButtSync();
    void ActButtSource(const FolderItem& item);
    void ActButtCible(const FolderItem& item);
    void ChangeConfig(std::int16_t i);
    void FairePopupConfig();
    QString StTextLire(const QString& shown);
    void L_ThreadSync();
    QString TextIgnorElts(bool ignoreLists);
    // A list as TabIgnorElts keeps it, as TextIgnorElts would then give it back.
    QString IgnorEltsKept(const QString& list, bool ignoreLists);
    void AffMasqHelpTag(const QString& key, const QString& tag);
    void RedimWin(bool fit, std::int16_t delta);
    void FitemEffIgnor(const FolderItem& folder);
    // The same removal with the ignore lists a journal line recorded.
    void FitemEffIgnor(const FolderItem& folder, const QStringList& ignorEltNom, const QStringList& ignorEltExt);
    void FaireArretUrg();
    // The user chose `side` (DossierSource or DossierCible) anew: a disk it waited for is forgotten.
    void SideChosen(const FolderItem& side);
    // The user chose a folder for `side` (DossierSource or DossierCible) on a disk that does not answer:
    // the side waits under the folder's path text until its disk answers; `path` (the folder's own
    // path) names that disk, and "" keeps the one the side waits for already.
    void SideAwaits(FolderItem& side, const QString& pathText, const QString& path = QString());
    // The disk a side was chosen or last found on, for FindStoredFolder (Nil: none known).
    DiskQuery::Mount SideDisk(bool source) const;
    // The other disks of that disk's name that were mounted while the side was found on it.
    const std::vector<DiskQuery::Mount>& SideBeside(bool source) const;
    // Whether Synchronise can be pressed: a valid pair, or one whose missing sides wait for their
    // disks (pressing it then says which disk is missing).
    bool SyncPressable() const;
    // A disk came or went: a waiting side whose folder is found again comes back, a side whose
    // folder is no longer found as chosen waits.
    void RevoirDisques();
    // The words for a chosen folder's path text that does not find it now: its disk is not plugged
    // in, has no such folder, holds a link in its place, or is another disk of that name; "" when
    // the text finds it (or is no path text).
    // A disk that has not answered yet is said to be waited for while a run waits for it, or where
    // `awaited` (the user's choice of the side waits for it); else nothing is said of it until its
    // deadline has passed. Where the words say that the disk does not answer, its name goes to
    // `silentDisk`.
    static QString AwayWords(const QString& pathText, const QString& language = QString(),
                             const DiskQuery::Mount& onDisk = {}, bool awaited = false, QString* silentDisk = nullptr,
                             const std::vector<DiskQuery::Mount>& beside = {});
    // The same words, for a stored folder as FindStoredFolder found it (asked of its disk by the caller).
    static QString FoundWords(const Fncts::StoredFolder& found, const QString& language = QString());
    // Which of the disks of a name holding a side's folder the user says is theirs: its index among
    // `found.namesakes`, or -1 for Cancel.
    static int AskWhichNamesake(const Fncts::StoredFolder& found);
    // Says, once in the program's life, that the disks file or its lock is not the program's own
    // (every disk but the computer's own is then another than a folder's own).
    static void SayDiskMemory();
    // A termination signal asks the program to quit: a run stops as the stop stops it, and once
    // it has ended the program quits as the Quit command does, asking nothing on the way.
    void QuitOnSignal();
    bool QuitOnSignalAsked = false;
    // A quit that waits for the run's end (a signal's, or a Quit or close asked while the run
    // stops): the run stops if it has not begun to, and the run's end calls this again to quit.
    void QuitAfterRun();
    bool QuitAfterRunAsked = false;

private:
    // Tests of every folder reach the private state through this one friend.
    friend struct WinMainTestAccess;

    // ---- private methods, in declared order (each defined by the part that owns it) ----------
    // `awaited` (when given) is set when a disk has not answered in time: Nil is then returned, no dialog.
    FolderItem VerifFolders(const FolderItem& chosen, const FolderItem& other, bool alert, bool* awaited = nullptr);
    void UpdtSyncEnab(bool showPaths);
    void InitJournalSync();
    // A run stands recorded in the data folder from its start until it finishes, so that one a
    // stop, a signal or a crash cut short is still known at the next launch; the last run that
    // finished stays recorded with its date.
    void RecordRunStarted();
    void RecordRunFinished();
    // At start-up, after InitJournalSync: the header of the last run as its end left it (that of a
    // stopped run for one cut short), or no status at all when none is recorded; never the mark
    // of a run under way.
    void JournalOfLastRun();
    void EffaceReglage(std::int16_t i);
    void RemplReglage(std::int16_t i);
    void EcrireJournal(const QString& action, const QString& symbol, const QString& ext, const QString& src,
                       const QString& arrow, const QString& cib, const JournalItems& items);
    JournalLineCheck JournalCheckOf(const QString& action, const JournalItems& items) const;
    // `awaited` (when given) is set to the folder the other side would follow to when a disk has not
    // answered in time: Nil is then returned. An other side that waits for its disk under the path text
    // `otherAway` follows by that text: `awaitedText` is set to the text it would follow to.
    FolderItem LierFolders(const FolderItem& moved, const FolderItem& from, const FolderItem& otherSide,
                           FolderItem* awaited = nullptr, const QString& otherAway = QString(),
                           QString* awaitedText = nullptr);
    bool TraitComDoss(const FolderItem& folder, const QString& ext, bool stop);
    // Whether a folder (a package or not, with this extension) is walked into rather than taken whole.
    bool WalksInto(bool package, const QString& ext) const;
    void InitSynchro(bool prepare, bool batch);
    // Not interactive, the disks are asked off the main thread: `awaited` (when given) is set when one
    // has not answered in time, and Nil returned without a dialog.
    FolderItem DefDossTrash(const FolderItem& side, bool interactive, const QString& sideName, bool* awaited = nullptr);
    void VmemeNomVol();
    // The states are those the level above listed the two folders with (none at the top).
    QString SynchroRcs(const FolderItem& src, const FolderItem& cib, const ItemState* srcState = nullptr,
                       const ItemState* cibState = nullptr);
    void ZTestA();
    void StTextEcrire(DesktopLabel* label, const QString& pathText, const FolderItem& item = FolderItem());
    void VrifAlertReglDef(bool a, bool b);
    void TabIgnorElts(const QString& list, bool ignoreLists);
    // The entries of a list as the window keeps them; returns how many empty entries were dropped.
    int SplitIgnorElts(const QString& list, bool ignoreLists, QStringList& names, QStringList& exts);
    bool EstNomExt(const QString& entry);
    void AddTxtTrash(const FolderItem& item);
    bool DefDossPref(bool adminMode);
    void WinMinmizRest(bool minimise);
    void MemInterface();
    void F_ThreadSync();
    // near: the item the path text names, or a folder above it on its volume (volumes may share
    // a name); null when unknown.
    void SynchroAa(const QString& path, bool show, const FolderItem* near = nullptr);
    // The copy of one item, judged and placed, for the journal line `line` (-1: the run's next one;
    // a line of the log that "Sync log" carries out says nothing more of it); true when it failed.
    bool PrepCopyFitem(const FolderItem& src, const FolderItem& destFolder, const QString& name,
                       const FolderItem& replaced, std::int16_t useCopy, bool dittoNoRsrc, std::int32_t decHor,
                       bool copyFolder, const ItemState& replacedState = ItemState(), ReadyCopy* ready = nullptr,
                       const ItemState& sourceListed = ItemState(), std::int32_t line = -1);
    bool DefDossTrshB(const QString& volumeName);
    void SynchroAb(bool open);
    void FinThreadCopy(const QString& result, bool stopped);
    void AffCanvDrag(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height, bool a, bool b,
                     bool c, bool d);
    void FinShellCopy(const QString& result);

    // ---- run preparation state ----
    // The user's three lists as the preparation found them; the undo puts them back.
    QStringList SauvIgnorEltNom;
    QStringList SauvIgnorEltExt;
    QStringList SauvPasIgnor;
    bool ListesSauvees = false;
    // Device and inode of the pair's two folders and two trash folders: the walk never enters
    // them, wherever they lie in the tree.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ExclusParcours;
    // The program's own files (the key of move records, the mark of the run) as the pair's run
    // found them: the walk leaves them out on both sides.
    OwnFiles FichiersPropres;
    // Whether the walk must leave this folder out (a trash folder of the pair, or one of the
    // pair's folders reached again through a bind mount). Never follows a link.
    bool EstExcluDuParcours(const FolderItem& folder) const;
    // From the pair's folders and trash folders: NomIgnrTrash (the names of trash folders
    // lying directly in their synchronised folder) and the identities above.
    void DefTrashExclus();
    // Below the first level with "ignored names at the first level only": the ignored names
    // become exactly the built-in names when invisible items take part, none otherwise.
    void IgnorNomsPremNiv();

public:
    // ---- configuration store ----
    // The 26 per-configuration arrays change length or order only through these, which visit
    // them in one fixed order, so they always stay aligned.
    int CfLastIndex() const;     // last index of CfNomConfig (-1 for an empty store)
    bool CfAligned() const;      // all 26 arrays have the same length
    void CfAppendDefaults();     // one more configuration holding the values used when none is stored
    void CfRemoveAt(int i);      // removes configuration i from every array; no check
    void CfMoveRow(int from, int to);  // moves configuration `from` to place `to` in every array

private:
    // ---- copy completion state (defined in src/fileops) ----
    // The asynchronous copy ThShCopyTxt reports on: a completion of another copy is dropped.
    std::uint64_t ThShCopySeq = 0;
    // Main thread: records the end of asynchronous copy seq and arms TimerFinThShCopy.
    void SignalFinCopy(std::uint64_t seq, const QString& text);
    // The devices whose file system did not keep a copy's permissions during this run, each
    // said once in the journal, and the folder of such a copy not said yet.
    std::vector<std::uint64_t> VolsSansDroits;
    FolderItem DossSansDroits;

    // ---- synchronisation engine state (defined in src/engine) ----
    // One level of the walk works on the window's state through this helper.
    friend class SyncLevel;
    // Nesting depth of SynchroRcs; past SyncMaxDepth a level answers "O" (stack overflow)
    // instead of descending, so the worker's stack is never exhausted. The walking thread's own: a
    // worker given up on unwinds its levels after its run has ended, and a later run's walk must
    // still begin at its top.
    static inline thread_local int SyncDepth = 0;
    int SyncMaxDepth = FolderItem::MaximumDepth;
    // The pair of folders the limit kept the walk out of, for the run's failure line.
    FolderItem SyncTooDeepSrc, SyncTooDeepCib;
    // The step in seconds of the dates both folders of the pair keep (2 for FAT, else 1).
    int PasDates = 1;
    // How each folder of the pair keeps dates: a date one side cannot hold is compared as it holds it.
    DateKeeping DatesSrc, DatesCib;

    // ---- opening, closing and placement state (defined in src/mainwin) ----
    // The data folder choice of the opening; on a refusal the window is closed, which quits
    // without writing anything. True: the opening goes on. No screen is too small: the windows
    // are placed with their title bars on it.
    bool OuvrirAvecDossierPref();
    // The work of an accepted close: saves the interface state and the preferences (unless
    // start-up never finished or the launch only brought items dropped on the icon), then arms
    // the quit.
    void SequenceFermeture();
    // Administrator mode: offers to empty the Trash of the account the program runs under.
    void ProposerViderTrash();
    // The batch window's height before the follower windows were put away for a minimise.
    std::int16_t WinBatchHeight = 0;
    // Whether the follower windows are put away while the main window is minimised.
    bool SuiveursReplies = false;
    // The scroll value the controls currently stand at.
    std::int16_t AncScrBarWMVal = 0;
    // How many times the closing work wrote the preferences file in this process.
    int NbPrefsSauvees = 0;

public:
    // ---- run control (defined in src/control) ----
    // Hands mailbox request `no` and its parameters to the main thread. From another thread
    // it returns once the main thread has served that very request (requests 12 and 14 never
    // wait: 12 ends the run, 14 only replaces the progress text still waiting); on the main
    // thread the request is served at once.
    void PostThr(std::int16_t no, std::int16_t pn1 = 0, const QString& pt1 = QString(), bool pd1 = false);
    // Journal entry j is written: the live log shows it and every entry before it. Never waits.
    void PostJournalLine(std::int32_t j);

private:
    friend class RunControl;
    // "Sync log" carries out a line with the run's own copy of an item, on the run's worker.
    friend class WinLog;

    // ---- drop highlight over one control (defined in src/mainwin) ----
    void VeilOver(const DesktopUIControl& c);  // AffCanvDrag over the control's bounds and locks
    void VeilHide();                           // AffCanvDrag parked

protected:
    // The wheel anywhere over the window scrolls what a short screen leaves out of it.
    void wheelEvent(QWheelEvent* e) override;
};

// The main window, created (and opened) on first use.
class WinMain* WinMain();
