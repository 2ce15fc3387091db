/*
 * Maps the busy state onto the range 0 to 0, which QProgressBar shows as busy, and remembers the
 * last maximum.
 */
#include "framework/DesktopProgressBar.h"

#include "framework/DesktopWindow.h"

DesktopProgressBar::DesktopProgressBar(QWidget* parent)
    : QProgressBar(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    setTextVisible(false);
    setRange(0, 0);
}

void DesktopProgressBar::SetIndeterminate(bool v) { setRange(0, v ? 0 : maximum_); }

// Also ends the busy state, unless m is 0.
void DesktopProgressBar::SetMaximumValue(int m) {
    maximum_ = m;
    setRange(0, m);
}
