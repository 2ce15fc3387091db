#pragma once

class FolderItem;

// Every gesture that shows an item in the file manager comes here: the item is shown selected in
// its folder, or with `open` (a folder) opened. When no file manager answers, a message says so
// with the item's path. An item that is gone (or a broken link) shows nothing. Main thread.
void ShowInFileManager(const FolderItem& item, bool open = false);
