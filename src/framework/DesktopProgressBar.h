/*
 * Wraps QProgressBar so that the busy state is read from the live range, while the wanted maximum
 * is kept apart.
 */
#pragma once

#include "framework/DesktopUIControl.h"

#include <QProgressBar>

// A progress bar; indeterminate (busy) until a maximum is set.
class DesktopProgressBar : public QProgressBar, public DesktopUIControl {
public:
    explicit DesktopProgressBar(QWidget* parent = nullptr);
    bool Indeterminate() const { return maximum() == 0; }
    void SetIndeterminate(bool v);
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    int MaximumValue() const { return maximum_; }
    void SetMaximumValue(int m);

private:
    // Outlives the busy state, so SetIndeterminate(false) can restore it.
    int maximum_ = 100;
};
