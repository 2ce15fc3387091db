#pragma once

#include "app/App.h"
#include "config/WinMain.h"
#include "engine/EngineListing.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

// One level of the synchronisation: a source folder and its target folder. Built by
// WinMain::SynchroRcs; the per-case decisions live in WinMainEngineCases.cpp.
class SyncLevel {
public:
    SyncLevel(class WinMain& w, const FolderItem& src, const FolderItem& cib, const ItemState* srcState = nullptr,
              const ItemState* cibState = nullptr)
        : w(w), Src(src), Cib(cib), SrcState(srcState), CibState(cibState) {}
    QString Run();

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
    QHash<QString, int> keyS, keyC;   // caseless key -> index, or -1 when held twice on a side
    std::vector<int> pairS;           // the target entry each source entry pairs with, or -1
    QSet<QString> twinKeys;           // keys held twice on a side by entries without an exact partner
    QString Action;
    QString PathS;
    // The entry whose path the next progress report shows, made into text only when shown.
    const FolderItem* progressItem = nullptr;
    // Current pair.
    int is = -1, ic = -1;
    QString NomS, NomC;
    FolderItem FitemS, FitemC;

    QString Sym(int i) const { return w.TabSymb.value(i); }
    static QString ExtRule(const QString& s, const QString& c);
    void Line(const QString& cell, const QString& ext, const QString& src, const QString& arrow,
              const QString& cib, const JournalItems& items);
    JournalItems Finding(const FolderItem& s, const FolderItem& c) const;
    void AbortedLine();
    // Lists both folders; false when either listing was cut short.
    [[gnu::noinline]] bool ListSides(ListingRules& rules, QString& listingText, int* rawS, int* rawC);
    void PostMessage(const QString& text);
    // The paced progress report of the walk's loops.
    void Progress();
    void ProgressPath();
    static QString ListingText(const FolderItem& folder);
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
    bool DeleteListed(const FolderItem& item, const ItemState& listed, const FolderItem& trash);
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
    void AnomalyLine(bool sourceSide, const FolderItem& item, const QString& code);
};
