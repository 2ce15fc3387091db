#pragma once

#include "core/Event.h"

// Mixed into controls that raise Opening: once, just before their window is first shown, or at
// creation when the control is created in a window that is already open.
class OpeningControl {
public:
    virtual ~OpeningControl() = default;
    Event<void()> Opening;

    void FireOpening() {
        if (opened_) return;
        opened_ = true;
        Opening();
    }
    bool HasOpened() const { return opened_; }

private:
    bool opened_ = false;
};
