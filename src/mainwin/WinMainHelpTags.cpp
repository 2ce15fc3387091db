// The main window's help tags: the designed tags are remembered at the first call, so they can
// be shown again after the preference cleared them.
#include "config/WinMain.h"

#include "helpers/FnctsWindows.h"

void WinMain::AffMasqHelpTag(const QString& key, const QString& tag) {
    static QStringList MemRctCtrlNomHlpTgTxt;
    Fncts::CmAffMasqHelpTag(this, MemRctCtrlNomHlpTgTxt, key, tag);
}
