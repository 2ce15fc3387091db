#pragma once

#include <QString>

class FolderItem;

// Every gesture that shows an item in the file manager comes here: the item is shown selected in
// its folder, or with `open` (a folder) opened. When no file manager answers, a message says so
// with the item's path. An item that is gone (or a broken link) shows nothing; one whose disk does
// not answer in time is not shown, and a message says that disk does not answer. Main thread.
void ShowInFileManager(const FolderItem& item, bool open = false);
// The words that say the disk holding `path` does not answer, the disk by its name (the mount table's).
QString SilentDiskWords(const QString& path);
// A beep and a message with those words: a gesture that needed that disk was not carried out.
void SaySilentDisk(const QString& path);
