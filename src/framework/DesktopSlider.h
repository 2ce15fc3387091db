#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QSlider>

// A horizontal slider. ValueChanged follows every change of Value, the program's writes
// included, and while the thumb is dragged when AllowLiveScrolling is on.
class DesktopSlider : public QSlider, public DesktopUIControl {
public:
    explicit DesktopSlider(QWidget* parent = nullptr);

    int MinimumValue() const { return minimum(); }
    void SetMinimumValue(int v) { setMinimum(v); }
    int MaximumValue() const { return maximum(); }
    void SetMaximumValue(int v) { setMaximum(v); }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    int LineStep() const { return singleStep(); }
    void SetLineStep(int v) { setSingleStep(v); }
    int PageStep() const { return pageStep(); }
    void SetPageStep(int v) { setPageStep(v); }
    bool AllowLiveScrolling() const { return hasTracking(); }
    void SetAllowLiveScrolling(bool v) { setTracking(v); }
    // 0 none, 1 below/right, 2 above/left, 3 both.
    void SetTickMarkStyle(int style);

    Event<void()> ValueChanged;
};
