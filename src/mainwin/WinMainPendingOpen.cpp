// Least stand-in for a member the opening relies on, whose real body belongs to the help tags
// of the main window. It goes when the real one arrives.
#include "config/WinMain.h"

void WinMain::AffMasqHelpTag(const QString&, const QString&) {}
