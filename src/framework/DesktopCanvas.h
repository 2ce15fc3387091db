#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"
#include "framework/OpeningControl.h"

#include <QWidget>

class Graphics;

// A surface the program paints in its Paint event. Refresh asks for a repaint later, never
// immediately. Transparent (the default) shows the window beneath.
class DesktopCanvas : public QWidget, public DesktopUIControl, public OpeningControl {
public:
    explicit DesktopCanvas(QWidget* parent = nullptr);

    void Refresh() { update(); }
    bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool v) { setAutoFillBackground(!v); }
    bool AllowFocus() const { return focusPolicy() != Qt::NoFocus; }
    // Takes the focus by click and Tab; no focus ring is drawn either way.
    void SetAllowFocus(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }

    Event<void(Graphics& g)> Paint;
    Event<void()> MouseEnter;
    Event<void()> MouseExit;
    Event<bool(int x, int y)> MouseDown;
    Event<void(int x, int y)> MouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool mouseClaimed_ = false;
};
