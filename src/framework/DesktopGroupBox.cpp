#include "framework/DesktopGroupBox.h"

#include "framework/DesktopWindow.h"

DesktopGroupBox::DesktopGroupBox(QWidget* parent)
    : QGroupBox(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {}
