#pragma once

#include "framework/FolderItem.h"
#include "framework/ItemState.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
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
    QString extAliasLnk;
    QString markFolder, markAlias;
    std::function<bool(const FolderItem&, const QString&)> walkFolder;  // descend into it?
    std::function<bool(const FolderItem&)> excluded;  // a folder the walk must leave out entirely
    std::function<void(int)> progress;  // before each child, with its index (may be empty)
    // Receives the names of items that carry the temporary marker without being our own
    // temporary items: a user's items, never listed, copied or deleted (may be null).
    std::vector<QString>* reserved = nullptr;
    // The folder as the level above listed it (may be null): a folder of the same path reached
    // otherwise (a folder on the way swapped for a link meanwhile) is not listed.
    const ItemState* expected = nullptr;
};

// Lists `folder` once (readdir + lstat relative to the open folder; links are never
// followed) and fills `out` with files, then walked folders, then aliases, each group in
// case-insensitive name order. `counted` (may be null) grows by the children met that count
// as items; `rawCount` receives the number of children on disk. Returns false when the
// listing was cut short (stop flag, unreadable folder or child): the caller must not trust
// the side as complete.
bool ListLevel(const FolderItem& folder, const ListingRules& rules, std::vector<EngineEntry>& out,
               std::uint32_t* counted, int* rawCount);

// The extension of a file name as the program shows it: ".txt"; "" for none and for a name
// that is only a dotted word such as ".profile".
QString FileNameExtension(const QString& name);
