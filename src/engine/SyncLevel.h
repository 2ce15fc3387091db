#pragma once

#include "app/App.h"
#include "config/WinMain.h"
#include "engine/CopyPool.h"
#include "engine/EngineListing.h"
#include "engine/KeyIndex.h"
#include "engine/ListingPool.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An item of the current pair, its path joined only when something asks for it: on a re-run
// most pairs compare equal by their listed states and never need the item.
class PairItem {
public:
    void Set(const FolderItem& folder, const QString& name) {
        folder_ = &folder;
        name_ = name;
        built_ = false;
    }
    FolderItem& Item() const {
        if (!built_) {
            item_ = folder_->Child(name_, false);
            built_ = true;
        }
        return item_;
    }
    operator const FolderItem&() const { return Item(); }

private:
    const FolderItem* folder_ = nullptr;
    QString name_;
    mutable FolderItem item_;
    mutable bool built_ = true;
};

// One level of the synchronisation: a source folder and its target folder. Built by
// WinMain::SynchroRcs; the per-case decisions live in WinMainEngineCases.cpp.
class SyncLevel {
public:
    SyncLevel(class WinMain& w, const FolderItem& src, const FolderItem& cib, const ItemState* srcState = nullptr,
              const ItemState* cibState = nullptr)
        : w(w), Src(src), Cib(cib), SrcState(srcState), CibState(cibState) {}
    ~SyncLevel();
    SyncLevel(const SyncLevel&) = delete;
    SyncLevel& operator=(const SyncLevel&) = delete;
    QString Run();

    // The readers of the run's walk, set by its top level for the levels below (null: each
    // level reads its folders itself).
    static inline thread_local ListingPool* Pool = nullptr;
    // The listing progress's "waiting" word, looked up as the walk's readers are made.
    static inline thread_local QString WaitingWord;
    // The copiers of the run's new items, set alike (null: each copy is made at its turn).
    static inline thread_local CopyPool* Copies = nullptr;

    // Fixed value of a date that could not be read.
    static constexpr std::int64_t kDateFail = -2208946161LL;

    // Runs as each level starts, with its source folder; empty in the program. Tests make a
    // level fail unexpectedly through it.
    static inline std::function<void(const FolderItem&)> OnLevelStart;

private:
    class WinMain& w;
    const FolderItem& Src;
    const FolderItem& Cib;
    // As the level above listed them; null at the top.
    const ItemState* SrcState;
    const ItemState* CibState;
    std::vector<EngineEntry> S, C;
    KeyIndex keyS, keyC;              // caseless key -> index, or -1 when held twice on a side
    std::vector<int> pairS;           // the target entry each source entry pairs with, or -1
    QSet<QString> twinKeys;           // keys held twice on a side by entries without an exact partner
    // Keys left out of the level's run on both sides, with the words said of each item: what
    // someone else's move leads to; an item shown again in this run, silently (it was said).
    QHash<QString, JournalNote> waitingKeys;
    QString Action;
    QString PathS;
    // The item PathS (or the listing's progress) names, or a folder above it on its volume.
    const FolderItem* PathNear = nullptr;
    // The level's folders, open: the levels below are opened and listed relative to them, so no
    // path length limits the walk.
    int fdS = -1, fdC = -1;
    // Their path texts as the journal shows them, and the mounts they lie on (0: unknown).
    QString TextS, TextC;
    std::uint64_t mountS = 0, mountC = 0;
    // The devices and inodes of the folders opened below the top, and whether the run's disk checks
    // know them (RunDisks::Enter).
    std::pair<std::uint64_t, std::uint64_t> selfS, selfC;
    bool enteredS = false, enteredC = false;
    // Pairs of folders below, in the order the walk enters them, and their listings read ahead.
    struct Ahead {
        int index;
        std::shared_ptr<ListingPool::Job> jobS, jobC;
    };
    std::vector<Ahead> ahead;
    QByteArray place;  // this level's, in the walk's order: its pairs' listings are ranked below it
    // Listings of this level's subfolders its readers sent, not yet taken into `ahead`.
    ListingPool::Below belowS, belowC;
    std::shared_ptr<ListingPool::Job> sideC;  // the target side's listing while it is read
    // The listings read ahead for this level, taken as it opens (opened when there is one); `of*`:
    // of the very folder a reader kept open for it.
    RawListing readS, readC;
    bool ofS = false, ofC = false;
    std::size_t aheadSent = 0, aheadUsed = 0;
    // Source entries without a partner, copied ahead to temporary names in listing order; each is
    // judged, placed and written in the journal at its own turn.
    struct CopyAhead {
        int index;
        std::shared_ptr<CopyPool::Job> job;
    };
    std::deque<CopyAhead> copiesAhead;
    int copyScan = 0;
    bool copyAheadOn = false;
    // What a level hands to the one it enters.
    struct Entry {
        const SyncLevel* parent;
        std::shared_ptr<ListingPool::Job> jobS, jobC;
        QByteArray place;  // the level's place in the walk's order (ListingPool::PlaceBelow)
    };
    static inline thread_local const Entry* Entering = nullptr;
    // The entry whose path the next progress report shows, made into text only when shown.
    const PairItem* progressItem = nullptr;
    // Current pair.
    int is = -1, ic = -1;
    QString NomS, NomC;
    PairItem FitemS, FitemC;

    QString Sym(int i) const { return w.TabSymb.value(i); }
    static QString ExtRule(const QString& s, const QString& c);
    void Line(const QString& cell, const QString& ext, const QString& src, const QString& arrow,
              const QString& cib, const JournalItems& items);
    JournalItems Finding(const FolderItem& s, const FolderItem& c) const;
    void AbortedLine();
    // The line saying that the folder a copy just went to cannot keep permissions.
    void PermissionsLine();
    bool FinishMoves(bool sourceSide, int fd, const RawListing& raw);
    bool ShowHeld(bool sourceSide, int fd, const RawListing& raw, std::vector<QString>& reserved);
    void KeepWaiting();
    // A line about a move of the user's items, or an item it holds: `item` is the level's folder or an
    // item of it, the only path the line shows; `kind` gives its words. Status 2 counts as a problem.
    void MoveLine(bool sourceSide, JournalNote kind, const FolderItem& item, int status);
    // Opens both folders, through the parent level's when there is one, and names them.
    [[gnu::noinline]] void OpenSides(const Entry* entry);
    static void KeepIfListed(int& fd, const ItemState* listed, const FolderItem& folder, const RawListing* readOfFd,
                             ListingPool::Below& below, std::pair<std::uint64_t, std::uint64_t>* identity);
    // Lists both folders; false when either listing was cut short.
    [[gnu::noinline]] bool ListSides(ListingRules& rules, QString& listingText, int* rawS, int* rawC,
                                     const Entry* entry);
    // Sends the folder pairs the walk enters next to the pool, a few ahead.
    [[gnu::noinline]] void ReadAhead();
    // Sends the next new items of the level to the copiers, a few ahead.
    [[gnu::noinline]] void SendCopiesAhead();
    // The copy made ahead for the current source entry (null: none).
    std::shared_ptr<CopyPool::Job> CopyAheadOfCurrent();
    // Enters the folder pair of the current entries.
    [[gnu::noinline]] QString Enter();
    // The journal's text of an item of the level's source or target folder.
    QString ItemText(const QString& levelText, const FolderItem& item) const;
    QString TextOfS(const FolderItem& item) const { return ItemText(TextS, item); }
    QString TextOfC(const FolderItem& item) const { return ItemText(TextC, item); }
    void PostMessage(const QString& text);
    // The paced progress report of the walk's loops.
    void Progress();
    void ProgressPath();
    static QString ListingText(const QString& folderText);
    bool Ambiguous(const QString& key) const;
    // Kept out of Run: its locals would weigh on every nested level's frame.
    [[gnu::noinline]] void PairNames();
    // Whether the two links of the current pair hold different texts; false when one cannot be read.
    [[gnu::noinline]] bool LinkTextsDiffer() const;

    // Cases of loop 1 and loop 2.
    void Conflict(bool sourceSide, int index);
    void SourceOnly();
    bool BothSides();   // false: the level must end at once (stop requested)
    void TargetOnly();
    void CaseRename();
    // Deletes an item only while it is still the one listed or compared; True on failure.
    // The trash is taken by value: the run's field it comes from may be a later run's once a call
    // on the disk has answered late.
    bool DeleteListed(const FolderItem& item, const ItemState& listed, FolderItem trash);
    // A write of the line written next found its side's folder gone from where the run began (its
    // disk left, RunDisks::Holds): the line fails, with the disk's name where it left, and the run
    // stops. True.
    bool SideLeft();
    // The delete-prefix cases plug in here; true when they consumed the entry.
    bool PrefixCasesSource();
    bool PrefixCasesTarget();

    // Helpers of the delete-prefix cases (SyncLevelPrefix.cpp).
    bool PrefixedSource(const QString& plain);
    bool TwinOfSource();
    int Waiting(bool sourceSide, const QString& key, int after) const;
    FolderItem TargetItem(int index, const QString& name) const;
    bool PlainMayGo(const EngineEntry& plain, const FolderItem& plainItem, const EngineEntry& prefixed,
                    const FolderItem& prefixedItem, bool plainInSource) const;
    void DeletionLine(bool sourceSide, const FolderItem& item, const QString& ext, const ItemState& listed);
    void ConflictLine(const QString& ext, const FolderItem& s, const FolderItem& c);
    void AnomalyLine(bool sourceSide, const FolderItem& item, const QString& code,
                     JournalNote note = JournalNote::None);
};
