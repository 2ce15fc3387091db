#pragma once

#include "framework/DesktopUIControl.h"

#include <QTimer>
#include <QWidget>

// A small spinning busy indicator; it turns only while shown.
class DesktopProgressWheel : public QWidget, public DesktopUIControl {
public:
    explicit DesktopProgressWheel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer timer_;
    int step_ = 0;
};
