#pragma once

#include "framework/DesktopWindow.h"

class DesktopLabel;

// The wait window of an emergency stop during a copy-thread copy: a movable modal window with
// no buttons, shown until the copy has ended. A fresh instance per showing; closing deletes it.
class WinAttFinCopy : public DesktopWindow {
public:
    // Centred on parent when one is given.
    explicit WinAttFinCopy(QWidget* parent = nullptr);

    DesktopLabel* StTextAttFinCopy = nullptr;
};
