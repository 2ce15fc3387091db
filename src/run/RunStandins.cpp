// TEMPORARY stand-ins so this module links before the parts that own these methods exist.
// Delete each one when its owner (trash choice; main-window labels) is merged.
#include "config/WinMain.h"


// STAND-IN (trash choice): every item of the side is deleted for good.
FolderItem WinMain::DefDossTrash(const FolderItem&, bool, const QString&) { return FolderItem(); }
