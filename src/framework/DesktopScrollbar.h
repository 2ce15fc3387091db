/*
 * Puts the framework's property names on QScrollBar's own state, with no copies kept here.
 */
#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QScrollBar>

// A scroll bar, horizontal when wider than tall. ValueChanged follows every change of Value.
class DesktopScrollbar : public QScrollBar, public DesktopUIControl {
public:
    explicit DesktopScrollbar(QWidget* parent = nullptr);

    int MinimumValue() const { return minimum(); }
    // A minimum above the maximum raises the maximum to match.
    void SetMinimumValue(int v) { setMinimum(v); }
    int MaximumValue() const { return maximum(); }
    // Pulls the value inside the range: lowering it to 30 with the value at 50 gives 30 and raises
    // ValueChanged.
    void SetMaximumValue(int v) { setMaximum(v); }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    int LineStep() const { return singleStep(); }
    void SetLineStep(int v) { setSingleStep(v); }
    int PageStep() const { return pageStep(); }
    void SetPageStep(int v) { setPageStep(v); }
    bool AllowLiveScrolling() const { return hasTracking(); }
    // When off, a drag changes the value only on release.
    void SetAllowLiveScrolling(bool v) { setTracking(v); }

    Event<void()> ValueChanged;

protected:
    void resizeEvent(QResizeEvent* e) override;
};
