#include "helpers/FnctsState.h"

namespace Fncts {

StopFlag ArretUrg{false};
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
