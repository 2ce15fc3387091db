// Least stand-ins for handlers the window binds whose real bodies belong to other parts of the
// program (run control, the rest of the main window). Each goes when the real one arrives.
#include "config/WinMain.h"

#include "framework/Exceptions.h"
#include "framework/Graphics.h"

void WinMain::ScrollBarWM_ValueChanged() {}
void WinMain::TimerQuit_Action() {}
void WinMain::ThreadSync_Run() {}
void WinMain::TimerThr_Action() {}
