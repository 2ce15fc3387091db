// Least stand-ins for handlers the window binds whose real bodies belong to other parts of the
// program (run control, the rest of the main window). Each goes when the real one arrives.
#include "config/WinMain.h"

#include "framework/Exceptions.h"
#include "framework/Graphics.h"

void WinMain::CanvPtitRond_Paint(Graphics&) {}
void WinMain::CanvSyncMode_Paint(Graphics&) {}
void WinMain::ScrollBarWM_ValueChanged() {}
void WinMain::TimerVerMaJ_Action() {}
void WinMain::SegButtAffLog_Pressed(int) {}
void WinMain::SegButtAffBatch_Pressed(int) {}
void WinMain::URLCnctVerMaJ_ContentReceived(const QString&, int, const QByteArray&) {}
void WinMain::URLCnctVerMaJ_Error(const RuntimeException&) {}
