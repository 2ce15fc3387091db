/*
 * Builds the link table on the first call and shares it, so later callers see replaced entries.
 */
#include "app/Windows.h"

AppWindowLinks& AppWindows() {
    static AppWindowLinks links = [] {
        AppWindowLinks l;
        LinkWinMain(l);
        LinkWinRegl(l);
        LinkWinLog(l);
        LinkWinBatch(l);
        LinkWinPrefs(l);
        LinkWinInfos(l);
        return l;
    }();
    return links;
}
