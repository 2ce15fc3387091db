#pragma once

#include "app/JournalCodeColumn.h"
#include "app/JournalCopyFailure.h"
#include "app/JournalFutureDate.h"
#include "app/JournalItemColumn.h"
#include "app/JournalNote.h"
#include "app/JournalPathColumn.h"
#include "app/JournalRepeatColumn.h"
#include "core/DateTime.h"
#include "framework/DesktopApplication.h"
#include "core/FolderItem.h"
#include "core/ItemState.h"
#include "core/TextEncoding.h"
#include "system/LoggedItemState.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

// What a pending journal line (one a simulation only logged) remembers for its later redo:
// the state of its items when it was written, and the ignore lists its folder copy follows.
struct JournalLineCheck {
    LoggedItemState EtatSrc;
    LoggedItemState EtatCib;
    QStringList IgnorEltNom;
    QStringList IgnorEltExt;
};

class DesktopPopupMenu;
class DesktopMenuItem;
struct AppTest;
struct ReadyCopy;

// What one journal line records about its items, in the order of the App.Log* arrays
// (LogReglages apart, which the run control fills once per folder pair).
struct JournalItems {
    FolderItem EltSrc;
    FolderItem EltCib;
    FolderItem DossTrash;  // Nil: deleted for good
    std::int16_t UseCopy = 0;
    bool DittoNoRsrc = false;
    std::int32_t DecHor = 0;
    bool CopiDoss = false;
    JournalNote Note = JournalNote::None;  // kept in App.LogNote
};

// The application object: one instance for the whole process, created before any window.
// It answers the application events, carries the menu handlers bound by name at start-up, and
// holds the state that outlives every window (preferences, run flags, run journal, the queue of
// items opened with the application, the encoding table, the copy hand-over fields).
// Main thread only, except where a field says otherwise.
class App : public DesktopApplication {
public:
    App(int& argc, char** argv);
    ~App() override;

    // Version data, given by the start-up.
    int MajorVersion = 0;
    int MinorVersion = 0;
    int BugVersion = 0;
    int NonReleaseVersion = 0;
    int StageCode = 0;
    QString Version;
    QString Description;
    QString Copyright;

    // ---- Fields, in their declared order ----
    bool DragDropAlerte = false;
    bool DragDropOuv = false;
    std::vector<std::int16_t> WinLogC = std::vector<std::int16_t>(4, 0);
    QString WLogLargCol;
    QString WLogTailText;
    bool SyncEnCours = false;
    QString NomFenetrFront;
    bool SelLBoxBatch = true;
    FolderItem FichLog;
    bool AutoCheckUpdt = false;
    DateTime DateDuJour;
    DateTime DateDerLaunch;
    std::uint16_t BatchTempo = 0;
    std::int16_t IndDelTrash = 0;
    std::int16_t IndAmovTrash = 0;
    QString NomDossHistTrash;
    JournalItemColumn LogEltSrc;
    JournalItemColumn LogEltCib;
    JournalItemColumn LogDossTrash;
    JournalCodeColumn JournCol1;
    JournalCodeColumn JournCol4;
    JournalCodeColumn JournCol3;
    JournalPathColumn JournCol5;
    JournalCodeColumn JournCol6;
    bool LogSEnCours = false;
    std::vector<std::int16_t> LogUseCopy;
    std::vector<bool> LogDittoNoRsrc;
    bool CoulDsListLog = false;
    bool RelPathLog = false;
    bool OuvLogLch = false;
    std::atomic<bool> TampCloseLog = false;  // read by the run's worker at its safe points
    bool AlertReglDef = false;
    std::uint16_t TimeOutCopy = 0;
    bool ChgWinMainWH = false;
    std::int16_t WLogEncIndex = 0;
    std::vector<TextEncoding> EncodFich;
    std::vector<std::int16_t> JourDcoulPos = std::vector<std::int16_t>(5, 0);
    bool OuvLogApS = false;
    JournalPathColumn JournCol7;
    JournalRepeatColumn JournCol5b;
    JournalRepeatColumn JournCol7b;
    std::vector<FolderItem> EltsDragDrop;
    bool DrapOkQuit = false;
    std::vector<std::int32_t> LogDecHor;
    bool LaunchedAdmin = false;
    bool BatchTmn = false;
    bool AppIsFront = false;
    std::int64_t TicksEvent = 0;
    std::atomic<bool> TampOpenLog = false;   // read by the run's worker at its safe points
    bool SfCopiDel = false;
    std::vector<bool> LogCopiDoss;
    JournalRepeatColumn LogReglages;
    QString JournalDd;
    QString JournalDf;
    QString JournalDm;
    QString JournalD_HT;
    QString JournalDs;  // the header's end after a log re-synchronisation: the lines it carried out
    QString ExtAliasLnk;
    std::vector<std::int16_t> IndLstBxFont = std::vector<std::int16_t>(3, 0);
    bool AppNapHighCpu = false;
    // Where a run's copies stand, each run its own (RunLife::Own): a copy thread of a run given up
    // on that wakes late never writes the next run's.
    struct CopyOutcome {
        QString RepFitemCp;
        // After a copy judged good: the device of the copy when its file system did not keep the
        // source's permissions, else 0.
        std::uint64_t CopyDroitsPerdus = 0;
        // Why the copy FitemCopyFin last judged failed; Unknown after a success.
        CopyFailure EchecCopie = CopyFailure::Unknown;
        // The copy FitemCopyFin last judged was not made because a stop came: nothing was written,
        // its item stays to do and is no failure.
        bool CopieArretee = false;
        // The item DeleteFileOrFolder last handled was not moved whole into the trash because a
        // stop came between two of its items: its record stays for the next run to finish, and it
        // is left to do, no failure.
        bool SupprArretee = false;
        // The copy FitemCopyFin judged was placed whole after its run had been given up on: the work
        // it was part of is done, though that run has ended without it.
        bool PlacedLate = false;
    };
    static CopyOutcome& Cp();
    FolderItem ThrCopySrc;
    FolderItem ThrCopyDest;  // where the copy thread writes: a free temporary name

    // True for good once the start-up has finished. Unlike Fncts::AinitProg (cleared whenever
    // the program fills controls, dialogs included), it tells reliably whether an item opened
    // with the application launched it.
    bool DemarrageFini = false;

    // ---- Application events ----
    void Event_DocumentOpened(const FolderItem& item);
    void Event_Opening();
    void Event_MenuBarSelected();
    void Event_Activated();
    void Event_Deactivated();
    void Event_AppearanceChanged();

    // ---- Menu handlers (True: the command is handled, also when nothing was done) ----
    bool _AppleApropos_Action();
    bool _AideAide_Action();
    bool _AppleVMaJ_Action();
    bool _FichierChDossC_Action();
    bool _FichierChDossS_Action();
    bool _FichierStop_Action();
    bool _FichierSynchro_Action();
    bool _ApplePrefs_Action();
    bool _WinFermer_Action();
    bool _FichierBatchSync_Action();
    bool _WinLogMenu_Action();
    bool _WinProgMenu_Action();
    bool _WinTteFenPplan_Action();

    // ---- Public methods ----
    bool PrefsCharger();
    void EnableMenuBoutons(bool batchWindow, bool otherWindows);
    void EnableBtnsA();
    void CaptSyncSimu(bool simu, bool verifyOnly, bool checkEnabling);
    void CreerEncodPopup(DesktopPopupMenu* CePopUp);
    std::int16_t DefVolSon(std::int16_t volume, bool set);
    void MngFenetr(const QString& windowName, bool show);
    void Constructor();

    // The entry of EncodFich at a stored index; UTF-8 when the index lies outside the table.
    TextEncoding EncodFichAt(int index) const;

    // The 107 encodings offered for the saved log, in table order (entry 0 UTF-8), each named
    // by its fixed display name; an encoding this system cannot convert has no internet name
    // and no converter, so it is never offered.
    static std::vector<TextEncoding> EncodTable();

    // The menu item of that name in the application's menu bar.
    static DesktopMenuItem* MenuItem(const QString& name);

    // Addresses set at build time: the web site and the version file (https), the authors'
    // e-mail address. An empty one leaves out what would use it (the FAQ lives on the site).
    static QString SiteAddress();
    static QString FaqAddress();
    static QString ContactAddress();
    static QString VersionFileAddress();
    // Tests: addresses in place of the build's; ResetAddressesForTests gives the build's back.
    static void SetAddressesForTests(const QString& site, const QString& contact, const QString& versionFile);
    static void ResetAddressesForTests();
    // The day this program was built (UTC, "2026-12-16"; a reproducible build's is its commit's
    // day), shown in the help message and the About window's build line.
    static QString BuildDate();
    // The platform in the interface's words, the separator, the tool chain (Fncts::TypeCompil).
    static QString BuildDescription(const QString& separator);

protected:
    bool event(QEvent* e) override;

private:
    friend struct AppTest;
    void CheckWinMenu();
    void CreerEncodTab();

    std::int16_t volumeSon_ = 0;
    // Display names of the popup rows, in step with EncodFich once the popup was first filled.
    QStringList TampTab;

public:
    // ---- run journal ----
    // Guards the sixteen journal arrays against a reader on another thread: the worker appends
    // each whole line under it (WinMain::EcrireJournal, the only writer of a line), the journal
    // is emptied under it, and a reader takes its snapshot under it.
    mutable std::mutex JournalMutex;
    // JournalMutex taken by a writer of the journal; a thread of a run given up is parked there for
    // good instead (the run's end has been written without it).
    std::unique_lock<std::mutex> JournalWriter();
    // After a folder pair: appends the pair's traversal settings text to LogReglages until it
    // is as long as LogEltSrc.
    void JournalFillReglages(const QString& settings);
    // Per pending line, by journal index: what its redo checks first (only such lines have one).
    std::unordered_map<std::int32_t, JournalLineCheck> LogVerif;
    // Per failed copy line, by journal index: why its copy failed (only where the error told).
    std::unordered_map<std::int32_t, CopyFailure> LogEchecCopie;
    // Per pair left uncompared for a date in the future, by journal index: that date and its side.
    std::unordered_map<std::int32_t, FutureDate> LogDateFutur;
    // Per line of a move, a held item or an item named like ours, by journal index: what it says.
    std::unordered_map<std::int32_t, JournalNote> LogNote;
    // The disk that left during the run the journal holds, as its lines' words name it ("" none).
    QString DisqueParti;
    // The disk that stopped answering during that run ("" none): the last one, for the lines still to be written.
    QString DisqueMuet;
    // Per line of a pair given up on, by journal index: the disk it did not answer for (a batch may
    // give up on several, each line naming its own).
    std::unordered_map<std::int32_t, QString> LogDisqueMuet;

    // ---- copy and deletion (defined in src/fileops) ----
    // Starts the copy of one item into destFolder (oldName: the item it replaces, "" for a plain
    // copy; trash: where that item goes, Nil = deleted). Leaves the result code in RepFitemCp.
    // oldState: that item as it was compared (when not given, as it stands at the start); an
    // item found otherwise when the copy is placed is left where it is and the copy fails.
    void FitemCopyDeb(const FolderItem& source, const FolderItem& destFolder, const QString& oldName,
                      const FolderItem& trash, std::int16_t useCopy, bool noRsrc, std::int32_t decHor,
                      const ItemState& oldState = ItemState(), const ItemState& sourceListed = ItemState());
    // Takes the plain copy of a file made ahead of its turn (ready) as FitemCopyDeb would have
    // made it, for a new item or to replace oldName (with trash and oldState as there): the copy
    // is then judged and placed by FitemCopyFin alike.
    void FitemCopyReady(const FolderItem& source, const FolderItem& destFolder, ReadyCopy&& ready,
                        std::int16_t useCopy, std::int32_t decHor, const QString& oldName = QString(),
                        const FolderItem& trash = FolderItem(), const ItemState& oldState = ItemState());
    // name not "": remembers the copy, False. name "": judges the ended copy, puts it in place and
    // empties RepFitemCp; True on FAILURE.
    bool FitemCopyFin(const FolderItem& source, const FolderItem& destFolder, const QString& name,
                      std::int16_t useCopy, std::int32_t decHor);
    // Records for journal line j (-1: the line written next) why its copy failed, from EchecCopie
    // (failed false: that it did not fail). Takes JournalMutex.
    void NoteEchecCopie(std::int32_t j, bool failed);
    // Records the date in the future of the journal line written next. Takes JournalMutex.
    void NoteDateFutur(const FutureDate& date);
    // A write found its side's folder no longer where the run began (fileops/RunDisks.h): the run
    // stops as a stop stops it; where the side's disk has left, EchecCopie says so and the journal
    // keeps the disk's name; where something was mounted over a folder of it, EchecCopie says that.
    // Takes JournalMutex.
    void NoteDisqueParti();
    // Moves the item into trash (Nil: deletes it for good); True on FAILURE.
    bool DeleteFileOrFolder(const FolderItem& item, const FolderItem& trash, bool playSound);
    // The first "name n.ext" that neither folder holds; name itself when none is free.
    QString NomIndex_Doss(const QString& name, const QString& extension, const FolderItem& folder1,
                          const FolderItem& folder2);
    // True when a delete prefix or history folder name is NOT acceptable.
    bool CtrlTextNomTrash(const QString& text, std::int64_t maxLength);
    // The first character of text that such a name may not hold (a whole code point); "" when none.
    static QString CarRefuseNomTrash(const QString& text);
    // The characters CtrlTextNomTrash accepts, in the order the refusal message lists them.
    static const QString& CarsNomTrash();

    // ---- preferences file (defined in src/prefs) ----
    // Saves every preference and configuration into the data folder's preferences file, all at
    // once: a failure leaves the old file as it was and is reported. logShown: the log window
    // was shown when the quit began. finishLater (the quit's save): the files reach the disk on a
    // thread of their own while the windows close, and PrefsFinish waits for them.
    void PrefsSauver(bool logShown, bool finishLater = false);
    // Waits for a save still reaching the disk and reports its failure; at once when none.
    void PrefsFinish();
    // The preferences file existed at start-up but could not be read (not a regular file, too
    // large, refused): the quit must not replace what was never read.
    bool PrefsIllisibles = false;
};

// The application object; it exists from the start-up on (raises NilObjectException before).
App& app();
