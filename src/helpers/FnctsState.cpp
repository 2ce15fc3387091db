#include "helpers/FnctsState.h"

#include "core/RenameNoReplace.h"
#include "core/RunLife.h"

namespace Fncts {

StopFlag ArretUrg{false};

namespace {
// A folder moved item by item for a run stops between two items once the run stops; what works for
// no run (a move asked from a window) ends whatever a run left the flag at.
[[maybe_unused]] const bool g_movesStop = (moves::SetStopAsked([] { return RunLife::Mine() != 0 && ArretUrg.load(); }), true);
}  // namespace
bool DrapMenu = false;
bool DrapDiagBox = false;
bool AinitProg = false;
bool AffHelpTag = false;
bool AlertVerAjour = false;
QString TexteVerMaJ;
TextEncoding DefAppEncod;
std::optional<QLocale> AlocaleProg;
FolderItem DossierPref;
QStringList TabFontNoms;
QStringList TabFontTailles;
QStringList TabFontHauts;

}  // namespace Fncts
