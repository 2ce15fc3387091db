/*
 * Forwards value changes as ValueChanged and translates numeric tick styles into Qt's positions.
 */
#include "framework/DesktopSlider.h"

#include "framework/DesktopWindow.h"

DesktopSlider::DesktopSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    connect(this, &QSlider::valueChanged, this, [this](int) { ValueChanged(); });
}

void DesktopSlider::SetTickMarkStyle(int style) {
    switch (style) {
    case 1: setTickPosition(QSlider::TicksBelow); break;
    case 2: setTickPosition(QSlider::TicksAbove); break;
    case 3: setTickPosition(QSlider::TicksBothSides); break;
    // Style 0 and any unlisted number remove the ticks.
    default: setTickPosition(QSlider::NoTicks); break;
    }
}
