#pragma once

#include "core/DateTime.h"
#include "core/FolderItem.h"
#include "system/DiskQuery.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// Path texts and volumes, file-item tests, recursive deletion and reveal (module Fncts).
//
// A path text names an item across restarts: the name of the volume that holds it, then
// the names below the volume's mount point, each in display form (":" shown as "/"),
// joined by ":"; a folder's text ends with ":" when asked. Volumes come from the live
// mount table only, so a volume that is not mounted is never mistaken for its empty
// mount folder.
namespace Fncts {

// ---- path texts and volumes ----

// The path text of an item. Raises NilObjectException for Nil, RuntimeException when no
// volume holds the item.
QString AbsPath_f(const FolderItem& item, bool folderColon);
// The item a path text names, or Nil. Among mounted volumes of that name the first (in
// volume order) holding the whole path wins, else the first holding its folder (the item
// returned then does not exist). Names match exactly first, else by a unique normalised
// key, so a name stored in another Unicode form still finds its item. Links in the
// middle of the path are never followed; the last one is resolved only when asked.
FolderItem GetFitemAbsPath(const QString& pathText, bool resolveLast);
// What a person reads for a path text: the Linux path of the item it names ("/home/ana/a.txt", a
// folder without a final "/"), or for a text below a pair's root (":sub:a.txt") the path relative
// to that root ("sub/a.txt"; "." for the root itself). With homeAsTilde the home folder and what
// lies below it read "~" and "~/Photos", as file managers shorten them. Any other text (a
// placeholder, a text whose volume is no longer mounted) is given back as it is.
QString ShownPath_f(const QString& pathText, bool homeAsTilde = false);
// The same for a path text naming an item on the volume that holds `near` (the item itself or a
// folder above it, on its volume): volumes may share a name, and the text alone names the first.
// A text whose volume is no longer mounted reads as the path `near` gives it.
QString ShownPathNear_f(const QString& pathText, const FolderItem& near, bool homeAsTilde = false);
// The same for a window (main thread): the mount table alone tells it but where two mounted disks
// bear the text's name; which of them holds the item is then asked of them off the main thread
// (DiskQuery), and while they have not answered the path is the one below the disk `near` lies on
// by its path alone.
QString ShownPathNearAsked_f(const QString& pathText, const FolderItem& near, bool homeAsTilde = false);
// The name of the volume a path text names when no mounted volume bears it (a disk that is not
// plugged in), else "". Its empty mount folder is never that volume.
QString AbsentVolume_f(const QString& pathText);
// What a person reads for a path text on such a disk: the disk's name, then the names below it.
QString AwayPath_f(const QString& pathText);

// A folder the user chose, as its stored path text finds it now. Only a disk this account can use
// is looked at (never another account's mount, nor one it cannot read); where the folder was
// synchronised with a disk that something tells apart (see RememberDisk), a disk of the name is
// taken only if it is one of the folder's: by its id, or, for a disk nothing tells apart, by its
// exact name once kept for the folder; any other is OtherDisk. Where the folder never was, the
// name decides. A disks file or lock that is not the program's own knows every disk to be another.
// The computer's own disk (the one holding "/" and the home folder) is never another. The
// folder itself is never reached through a link that stands where it stood. Two disks of the name
// that both hold it and that nothing the memory knows tells apart are never chosen between: that is
// Namesakes, until the user says which (or the side's own disk is known by its mount). So is the one such
// disk left that was already mounted beside the side's own before that one left (`beside`): a disk
// pulled out for a moment is not replaced by the other of its name.
struct StoredFolder {
    enum class State { Found, DiskAway, NoFolder, Link, OtherDisk, NotAPathText, NoAnswer, Namesakes };
    State state = State::NotAPathText;
    FolderItem folder;  // Found: the folder; OtherDisk: the folder on that other disk; Namesakes: on the first
    QString disk;       // the disk's name as a person reads it
    QString below;      // the names below the disk, joined by "/"
    QString place;      // NoFolder, Link, OtherDisk on the computer's own disk: the folder's Linux path, else ""
    QString diskId;     // OtherDisk: what tells that disk apart, else its name (for AcceptDisk)
    struct Namesake {
        FolderItem folder;
        QString diskId;
    };
    std::vector<Namesake> namesakes;  // Namesakes: the folder on each disk that may be its own
};
// Among disks of the name that hold it, `current` (the folder the side has now) is kept. A mount that is
// not Nil is the side's own disk, still mounted: the folder is looked for on that mount alone.
StoredFolder FindStoredFolder(const QString& pathText, const FolderItem& current = FolderItem(),
                              const DiskQuery::Mount& onDisk = {}, const std::vector<DiskQuery::Mount>& beside = {});
// The same, asked off the main thread with a deadline (DiskQuery): NoAnswer when a disk of the name has not
// answered in time (`reply` then says whether its deadline has passed).
StoredFolder AskStoredFolder(const QString& pathText, const FolderItem& current = FolderItem(),
                             DiskQuery::Reply* reply = nullptr, const DiskQuery::Mount& onDisk = {},
                             const std::vector<DiskQuery::Mount>& beside = {});
// The mounts of the disks a path text's name names (in any case), but `own`, from the mount table alone.
std::vector<DiskQuery::Mount> NamesakeMounts_f(const QString& pathText, const DiskQuery::Mount& own);
// A chosen folder found on its own disk (`own`): every other disk of its name mounted while that disk
// stays is kept for the program's life, whoever found it (the window, a configuration's load, the
// batch), and FindStoredFolder takes none of them for it once its own has left.
void RememberOwnDisk_f(const QString& pathText, const DiskQuery::Mount& own);
// The mount table changed: the disks now mounted beside each such folder's own, still there, are kept
// too. From the mount table alone.
void NoteNamesakesBeside_f();
// The paths a path text names on the disks of its name that a question about it must reach: only the
// one on `own` while that mount is there (another disk of the name then has nothing to say), else all.
QStringList OwnReachedPaths_f(const QString& pathText, const DiskQuery::Mount& own);
// The mount points of the disks a path text may name, from the mount table alone.
QStringList DiskPaths_f(const QString& pathText);
// The paths a path text names on the disks of its name, from the mount table alone: what a question
// about it reaches, so that the disk it is put to is the one its path ends on (a disk mounted on the
// way, a bind mount of another disk), never only the disk the text names.
QStringList ReachedPaths_f(const QString& pathText);
// The name of the disk an absolute path lies on as the mount table tells it: the volume of the mount
// holding it (a bind mount's by its device), else that mount's folder name.
QString DiskNameOf_f(const QString& path);
// The path text of a folder as the mount table alone tells it (a folder on a disk that does not answer
// cannot be made canonical): the name of the disk its path lies on, then the names below. "" for none.
QString TablePathText_f(const QString& path);
// What a person reads for an item: its Linux path ("~" for the home folder when asked). "" for Nil.
QString ShownItemPath_f(const FolderItem& item, bool homeAsTilde = false);
// The root of the volume holding the item: the top of its parent chain.
FolderItem Volume_f(const FolderItem& item);
// A fresh item for the same place, the link at that place resolved when asked; Nil for
// Nil, for a missing top-level item, and for a link that leads nowhere else.
FolderItem GetItemMoT_f(const FolderItem& item, bool resolve);

// ---- file-item tests ----

bool IsPackage_f(const FolderItem& item);  // a folder kept whole (fixed bundle extensions)
bool IsDoss_f(const FolderItem& item);     // a folder that is no package
// The extension with its dot (".txt"); "" for none, for ".profile", and for a real
// folder when realFolderHasNone.
QString Extension_f(const FolderItem& item, bool realFolderHasNone);
// Not Nil, exists, and (when asked) a link that leads to an existing other item.
bool PasNil_Existe_Alias(const FolderItem& item, bool aliasMustResolve);
// The folder itself plus every entry below it whose own name does not begin with ".", but for
// the key of move records, which no copy holds.
// Links are not followed and other file systems are not entered. 0 for a file, a missing
// item, and whenever a folder of the tree cannot be read: such a count is not confirmed.
std::int32_t CountVis_fSH(const FolderItem& folder);
// A separate copy of the date; Nil for Nil.
DateTime MemeDate(const DateTime& date);
// Whether a dragged item may be dropped: links by aliasesAccepted, folders by
// foldersAccepted, files when the list holds ".*" or their extension (case ignored).
bool RetAcceptFilDrop(bool isFolder, bool isAlias, const QString& extension, bool foldersAccepted,
                      bool aliasesAccepted, const QStringList& acceptedExtensions);

// ---- recursive deletion and reveal ----

// Deletes a file, a link or a whole folder tree for good. True when something is left:
// nothing is touched when honourStop is set and ArretUrg already is; an error (Nil,
// listing or removal failure) ends its folder level and, with honourStop, sets ArretUrg.
// Links are removed, never followed; another file system mounted inside is not entered.
bool RemoveFileOrFolder(const FolderItem& item, bool honourStop);
// The same for the item `name` of the open folder `folderFd`: no path length limits it.
bool RemoveFileOrFolderAt(int folderFd, const QByteArray& name, bool honourStop);
// Shows the item selected in the file manager; a volume root that is a real folder is
// opened instead. When no file manager answers, its folder is opened and unanswered (if
// given) is called. Main thread. Raises NilObjectException for Nil.
void RevealEltFinder(const FolderItem& item, const std::function<void()>& unanswered = {});
// Opens the folder in the file manager; when none answers, the folder is opened as an address
// and unanswered (if given) is called. Main thread.
void OpenFolderFinder(const FolderItem& folder, const std::function<void()>& unanswered = {});

}  // namespace Fncts
