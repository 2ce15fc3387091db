#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QWidget>

class QToolButton;

// A pair of small arrows, up above down, that never take the keyboard focus: pressing one
// leaves the focus where it was.
class DesktopUpDownArrows : public QWidget, public DesktopUIControl {
public:
    explicit DesktopUpDownArrows(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    Event<void()> UpPressed;
    Event<void()> DownPressed;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QToolButton* up_;
    QToolButton* down_;
};
