/*
 * Forwards value changes as ValueChanged and picks the orientation from the shape at each resize.
 */
#include "framework/DesktopScrollbar.h"

#include "framework/DesktopWindow.h"

#include <QResizeEvent>

DesktopScrollbar::DesktopScrollbar(QWidget* parent)
    : QScrollBar(Qt::Vertical, DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    connect(this, &QScrollBar::valueChanged, this, [this](int) { ValueChanged(); });
}

void DesktopScrollbar::resizeEvent(QResizeEvent* e) {
    // 200 by 16 is horizontal; a square is vertical. Set first, so the base handler sees the new
    // orientation.
    setOrientation(e->size().width() > e->size().height() ? Qt::Horizontal : Qt::Vertical);
    QScrollBar::resizeEvent(e);
}
