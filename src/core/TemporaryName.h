#pragma once

#include <QByteArray>

// The program's own items, one family of names that every listing, copy and walk leaves out:
// - a copy's or a file writer's item before it takes its final name: FolderItem::TemporaryMarker
//   (or the former marker) then its maker (Make);
// - the record of a move of a user's items, and an item such a move holds on its way (MakeRecord,
//   MakeHeld).
// The secret records are checked with (KeyName) and the marks of a run under way and of the last
// run that finished (RunMarkName, FinishedRunMarkName) bear no name of this family: each is the one
// file of its name in the program's data folder, known by its device and inode (core/OwnFiles.h); a
// user's item of that name anywhere else is an ordinary item.
// A made name is "<marker><machine><boot>-<pid>-<start>-<uid>~<n>": the boot identifies the
// machine's session and pid + start time the process, so a later run can tell a leftover of a
// killed process from the work of one still running (here or on another machine sharing the disk);
// the account tells whose it is where several share a folder. The name never depends on the final
// name, so it fits wherever the final name fits.
class TemporaryName {
public:
    // What a name found in a folder is.
    enum class Kind {
        Plain,    // no marker: an ordinary item
        Running,  // ours, made by a process still running (or on another machine): left alone
        Stale,    // ours, made by a process of this machine that has ended: to be removed
        Foreign,  // carries the marker without being one of ours: a user's item, never touched
        Interrupted,  // the record of a move a process of this machine began and did not finish
        Held,     // an item such a move holds on its way to its new name: only its record moves it
        Elsewhere,  // the record of a move, or an item it holds, of another machine: it waits for that one
        OtherAccount,  // the same of another account of this machine: it waits for that account's next run
    };

    static constexpr const char* KeyName = "move-records.key";
    static constexpr const char* RunMarkName = "Sync Unfinished";
    static constexpr const char* FinishedRunMarkName = "Sync Finished";

    // A fresh name, unique within this process.
    static QByteArray Make();
    // A fresh name for the record of a move of a user's items, and for an item such a move
    // holds on its way: neither is ever removed as a leftover copy.
    static QByteArray MakeRecord();
    static QByteArray MakeHeld();
    // What this process made so far belongs to work that has ended (a run begins, and no copy,
    // move or file writer outlives the run or the call that made it): such names are judged as a
    // process that has ended left them, so a later run of this very program clears them too.
    static void SettleEarlier();
    // True for every name that begins with a marker (or the former one): listings leave it out.
    static bool Marked(const char* name);
    static Kind Judge(const char* name);
    // Whether the name is one a move holds an item under (of any machine).
    static bool Held(const char* name);
    // One of our own temporary items (running, stale or of a move), which copies and their checks leave out;
    // a user's item that merely begins like one is not.
    static bool Ours(const char* name);
};
