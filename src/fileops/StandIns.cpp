// Stand-in until the ignore-list part of the run preparation is merged: its real definition,
// wherever it is linked, takes precedence over this weak one. Delete this file then.
#include "config/WinMain.h"

__attribute__((weak)) void WinMain::FitemEffIgnor(const FolderItem&) {}
