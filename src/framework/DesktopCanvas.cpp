/*
 * Passes Qt's paint, hover and mouse events on to the program's handlers. A press is offered to
 * MouseDown first; the answer stays in mouseClaimed_, so that the matching release goes to MouseUp
 * when it was claimed and to Qt when it was not.
 */
#include "framework/DesktopCanvas.h"

#include "framework/DesktopWindow.h"
#include "framework/Graphics.h"

#include <QMouseEvent>
#include <QPainter>

DesktopCanvas::DesktopCanvas(QWidget* parent)
    : QWidget(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this) {
    setFocusPolicy(Qt::NoFocus);
}

void DesktopCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Graphics g(&p, width(), height());
    Paint(g);
}

void DesktopCanvas::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    MouseEnter();
}

void DesktopCanvas::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    MouseExit();
}

void DesktopCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    mouseClaimed_ = MouseDown(p.x(), p.y());
    if (mouseClaimed_) e->accept();
    else QWidget::mousePressEvent(e);
}

void DesktopCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (!mouseClaimed_) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Cleared before MouseUp runs, so that one claimed press yields one MouseUp at most.
    mouseClaimed_ = false;
    const QPoint p = e->position().toPoint();
    MouseUp(p.x(), p.y());
    e->accept();
}
