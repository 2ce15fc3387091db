#pragma once

#include "core/FolderItem.h"

// The user's and the computer's standard folders. An item is returned whether the folder exists
// or not; a folder with no meaning on this system is Nil.
class KnownFolder {
public:
    // $XDG_DATA_HOME, else ~/.local/share.
    static FolderItem ApplicationData();
    // The first folder of $XDG_DATA_DIRS, else /usr/local/share.
    static FolderItem SharedApplicationData();
    static FolderItem Documents();
    static FolderItem Home();
    // The freedesktop home trash: $XDG_DATA_HOME/Trash.
    static FolderItem Trash();
    // No per-application preferences folder exists here: always Nil.
    static FolderItem Preferences();
};
