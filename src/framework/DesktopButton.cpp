#include "framework/DesktopButton.h"

#include "framework/DesktopWindow.h"

DesktopButton::DesktopButton(QWidget* parent)
    : QPushButton(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Pressed(); });
}

void DesktopButton::SetDefault(bool v) {
    default_ = v;
    setDefault(v);  // the look only; the window presses it
}
