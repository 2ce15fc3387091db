/*
 * Sets the application's preferences to fixed start values, with today's date as the last launch,
 * and always returns true.
 */
#include "app/App.h"

// Until the preferences file is read, every preference takes its default.
bool App::PrefsCharger() {
    WinLogC[0] = -1;
    WinLogC[1] = -1;
    WLogLargCol.clear();
    WLogTailText = QStringLiteral("11");
    AutoCheckUpdt = false;
    DateDerLaunch = DateDuJour;
    BatchTempo = 30;
    IndDelTrash = 1;
    IndAmovTrash = 3;
    NomDossHistTrash = QStringLiteral("VLT_Hist_Trash");
    CoulDsListLog = true;
    RelPathLog = false;
    OuvLogLch = true;
    AlertReglDef = true;
    TimeOutCopy = 240;
    ChgWinMainWH = true;
    WLogEncIndex = 0;
    OuvLogApS = true;
    BatchTmn = true;
    SfCopiDel = false;
    ExtAliasLnk = QStringLiteral(".lnk");
    AppNapHighCpu = false;
    // -1 lies outside the volume's range of 0 to 100 and so stands for the default.
    DefVolSon(-1, true);
    return true;
}
