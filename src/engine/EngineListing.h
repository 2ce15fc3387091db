#pragma once

#include "engine/ListingPool.h"
#include "core/ItemState.h"
#include "core/OwnFiles.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// One listed child of a folder level. The name keeps the on-disk bytes (losslessly); the key
// (normal form, case folded) serves only to compare names across the two sides.
struct EngineEntry {
    QString name;
    QString key;
    QString ext;              // extension with its dot, the folder mark or the alias mark
    bool isDoss = false;      // a folder to descend into
    bool isLink = false;      // a symbolic link (a file named like an alias is no link)
    bool done = false;        // consumed by an earlier case of the level
    ItemState state;          // as listed: what a deletion or replacement checks before it acts
};

// What the listing of one side needs from the run's settings.
struct ListingRules {
    const QStringList* ignorNom = nullptr;
    const QStringList* ignorExt = nullptr;
    const QStringList* pasIgnor = nullptr;
    QString trashA, trashB;   // names of the pair's trash folders at the top level ("" = none)
    bool mngInv = false;
    bool removeLeftovers = false;  // a real run's: a simulation changes nothing on disk
    QString extAliasLnk;
    QString markFolder, markAlias;
    std::function<bool(const QString&, const QString&)> walkFolder;  // (on-disk name, extension): descend?
    // A folder the walk must leave out entirely, by device and inode (may be empty).
    std::function<bool(std::uint64_t, std::uint64_t)> excluded;
    // The program's own files that bear no marker (the key of move records, the mark of the run),
    // left out wherever they lie.
    OwnFiles own;
    std::function<void(int)> progress;  // before each child, with its index (may be empty)
    // Receives the names of items that carry the temporary marker without being our own
    // temporary items: a user's items, never listed, copied or deleted (may be null).
    std::vector<QString>* reserved = nullptr;
};

// Applies the walk's rules to what reading the folder open on `dirFd` found (in key order), and
// fills `out` with files, then walked folders, then aliases, each group in case-insensitive name order.
// Temporary copies a killed run left behind are removed through `dirFd` when the rules say so. `counted` (may be
// null) grows by the children met that count as items; `rawCount` receives the number of
// children on disk. Returns false when the listing was cut short (stop flag, unreadable folder
// or child): the caller must not trust the side as complete.
bool ListLevel(int dirFd, RawListing& raw, const ListingRules& rules, std::vector<EngineEntry>& out,
               std::uint32_t* counted, int* rawCount);

// The extension of a file name as the program shows it: ".txt"; "" for none and for a name
// that is only a dotted word such as ".profile".
QString FileNameExtension(const QString& name);
