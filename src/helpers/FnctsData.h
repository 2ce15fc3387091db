#pragma once

#include "core/FolderItem.h"
#include "core/TextOutputStream.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The program's data folder and the font tables of the log list. Main thread only.
namespace Fncts {

// Name of the data folder, in the user's (or, in administrator mode, the computer's)
// application-data folder.
inline constexpr const char* NomDossData = "fr.Parvane.Velutra Datas";
// Name of the font cache file in the data folder.
inline constexpr const char* NomFichFonts = "FontsList Prefs.txt";

// Finds or creates the user's data folder and stores it in Fncts::DossierPref (Nil when it
// cannot be had). Returns True when DossierPref then names an existing folder.
bool DefDossAppDataPref();

// The folder that holds the program's executable.
FolderItem RetDossCetApp();

// The font tables Fncts::TabFontNoms / TabFontTailles / TabFontHauts.
//   mode 0: fills the size and height tables and loads the names from the cache file, the system
//           font first; returns the index of `fontName` (0 when absent).
//   mode 1: writes the name table to the cache file when it differs from what was loaded; returns 0.
//   mode 2: measures every installed font and rebuilds the name table, marks by class;
//           returns the index of `fontName` in it (0 when absent).
int CreerTabFonts(const QString& fontName, int mode);
// Mode 1 without its last step: the name table written to a new cache file that is not yet in
// place (its caller closes it, with other files); nothing when the table is unchanged or the
// file cannot be started.
std::optional<TextOutputStream> WriteFontsCache();

// Tests: the installed font families that mode 2 measures (empty function: the system's list),
// and a reset of the remembered cache text (as at program start).
void SetFontFamiliesSource(std::function<QStringList()> source);
void ResetFontCacheMemory();

}  // namespace Fncts
