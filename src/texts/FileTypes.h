#pragma once

#include "core/FileType.h"

#include <vector>

// The file types the program hands to dialogs and drop zones. Built once at start-up by
// _Initialize, main thread; the accessors return nullptr before that.
//
// Only the name and the extensions mean something here: the drop zones accept every dropped
// item and judge it themselves, and the log's save dialog takes the filter of the text type.
namespace FileTypes {

// Any file: extensions ".*" (the drop zones' accept-every-extension list).
const FileType* Any();
// A folder.
const FileType* Folder();
// A plain-text file, ".txt", named in the interface's language: the filter of the dialog that
// saves the log.
const FileType* QueText();
// The type under which the main window's drop zones take dropped items.
const FileType* AcceptDrop();

// Builds, keeps and registers the four types, in the order above.
void _Initialize();

// The four types in the order any, folder, text, acceptdrop (empty before _Initialize).
const std::vector<const FileType*>& AllFileTypes();

}  // namespace FileTypes
