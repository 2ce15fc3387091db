/*
 * Draws a ring of fading spokes whose brightest one, step_, is moved on by a timer that the show
 * and hide events start and stop.
 */
#include "framework/DesktopProgressWheel.h"

#include "framework/DesktopWindow.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr int kSpokes = 12;
}

DesktopProgressWheel::DesktopProgressWheel(QWidget* parent)
    : QWidget(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // One turn takes 12 steps of 80 ms, 960 ms in all.
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void DesktopProgressWheel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    timer_.start();
}

void DesktopProgressWheel::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    timer_.stop();
}

void DesktopProgressWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    QColor c = palette().color(QPalette::WindowText);
    QPen pen(c, std::max(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // Steps since spoke i was the brightest; adding kSpokes keeps the remainder from going
        // negative. With step_ 0, spoke 0 has age 0 and alpha 1.0, spoke 11 age 1 and alpha 0.93,
        // spoke 1 age 11 and alpha 0.27.
        const int age = (step_ - i + kSpokes) % kSpokes;
        c.setAlphaF(1.0 - 0.8 * age / kSpokes);
        pen.setColor(c);
        p.setPen(pen);
        const double a = 2 * M_PI * i / kSpokes;
        p.drawLine(QPointF(std::cos(a) * side * 0.22, std::sin(a) * side * 0.22),
                   QPointF(std::cos(a) * side * 0.42, std::sin(a) * side * 0.42));
    }
}
