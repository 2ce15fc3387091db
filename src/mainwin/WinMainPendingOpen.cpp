// Least stand-ins for two members the opening and the quit rely on, whose real bodies belong to
// other parts of the program (the help tags, run control). Each goes when the real one arrives.
#include "app/App.h"
#include "config/WinMain.h"
#include "framework/DesktopApplication.h"

void WinMain::AffMasqHelpTag(const QString&, const QString&) {}

void WinMain::TimerQuit_Action() {
    if (app().DrapOkQuit) DesktopApplication::Quit();
    else Close();
}
