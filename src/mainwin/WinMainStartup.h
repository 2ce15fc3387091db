#pragma once

#include "core/DateTime.h"
#include "core/FolderItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <sys/types.h>

// The decisions of the main window's opening and start-up that depend on nothing but their
// inputs, kept apart so they can be checked for every case.
namespace mainwin {

// The names every folder pair leaves out when invisible items take part, ":"-separated.
inline constexpr const char16_t* NomsInvisiblesIntegres = u".DS_Store:Icon\r";

// Administrator mode: the program runs with the superuser's rights (effective uid 0) on the
// superuser's own account, that is, its per-user data folder exists and lies in the
// superuser's home folder `rootHome`.
bool EstLancementAdmin(uid_t effectiveUid, const FolderItem& userDataFolder, const QByteArray& rootHome);

// The UTC day number of a moment: whole days since the start of 1970.
std::int64_t NumeroJour(const DateTime& date);
// Whether the automatic update check runs at this launch: switched on, and the previous launch
// fell on an earlier UTC day (never when it lies in the future).
bool VerifMaJDuJour(bool autoCheck, const DateTime& launch, const DateTime& previousLaunch);

// The parts of the run log's header built from the log symbols (17 entries).
struct LegendeJournal {
    QString Dm;    // between the error count and the line count
    QString Df;    // the end of the header
    QString D_HT;  // the help tag of the header: eight lines
};
LegendeJournal FaireLegendeJournal(const QStringList& tabSymb);

}  // namespace mainwin
