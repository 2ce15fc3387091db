#pragma once

#include <cstdint>

// What a journal line says that its codes cannot tell apart: what became of a move of the user's
// items a stopped run left halfway, of an item held on its way to a new name, of an item named
// like the program's own. The line's words are chosen by it; its path cells hold only the path of
// the folder or item it is about. Kept in memory beside the journal, never saved.
enum class JournalNote : std::uint8_t {
    None,
    MoveFinished,       // an interrupted move of this folder was finished
    MoveFailed,         // it could not be: its items stay where they are
    RecordRemoved,      // an unusable record was removed unfollowed
    MoveToFinish,       // (simulation) a real run will finish an interrupted move
    RecordToRemove,     // (simulation) a real run will remove an unusable record
    HeldShown,          // an item held by no usable record has a visible name again
    HeldNotShown,       // such an item could not be given one
    HeldToShow,         // (simulation) a real run will give such an item a visible name
    ElsewhereWaits,     // another computer's move waits here: what it holds is left alone
    OtherAccountWaits,  // another account's move waits here: what it holds is left alone
    NameHeldBack,       // a name another computer's move holds back: neither copied nor deleted
    Reserved,           // a user's item named like the program's own: neither copied nor deleted
};
