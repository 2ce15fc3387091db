#pragma once

#include "core/FolderItem.h"
#include "core/RunLife.h"
#include "core/TextEncoding.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// The flags and values every part of the program shares. They live for the whole process
// and are read and assigned directly (`Fncts::ArretUrg = true`).
namespace Fncts {

// An emergency stop has been requested; every long operation ends as soon as it can.
// Set from the main thread and polled by the run's worker, hence atomic; always set for the threads
// of a run given up.
extern StopFlag ArretUrg;
// The interface is idle: menus and buttons that start or change something may be enabled.
extern bool DrapMenu;
// A dialog of the dialog functions is on screen; timers put their work off meanwhile.
extern bool DrapDiagBox;
// The controls hold the user's values: change handlers treat changes as user edits.
extern bool AinitProg;
// The controls' help tags are shown.
extern bool AffHelpTag;
// The update check reports every outcome in a dialog (manual check).
extern bool AlertVerAjour;
// The text received by the last update request, waiting to be parsed.
extern QString TexteVerMaJ;
// Encoding of the program's own text files; UTF-8 from the application's opening on.
extern TextEncoding DefAppEncod;
// Locale given to text comparisons; stays empty (no locale).
extern std::optional<QLocale> AlocaleProg;
// The program's data folder (preferences file, font cache); Nil when none could be had.
extern FolderItem DossierPref;
// Font names (each preceded by its class mark), sizes and extra row heights of the log list.
extern QStringList TabFontNoms;
extern QStringList TabFontTailles;
extern QStringList TabFontHauts;

}  // namespace Fncts
