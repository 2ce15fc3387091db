#include "framework/DesktopGroupBox.h"

#include "framework/DesktopWindow.h"

DesktopGroupBox::DesktopGroupBox(QWidget* parent)
    : QGroupBox(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {}

// The title sits in the frame's top edge, with a little room at either end.
void DesktopGroupBox::FitCaption() { FitCaptionFont(this, {title()}, width() - 16); }

void DesktopGroupBox::resizeEvent(QResizeEvent* e) {
    QGroupBox::resizeEvent(e);
    FitCaption();
}
