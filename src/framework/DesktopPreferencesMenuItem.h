#pragma once

#include "framework/DesktopMenuItem.h"

// The Preferences item. Linux has no application menu: it stays where the bar puts it.
class DesktopPreferencesMenuItem : public DesktopMenuItem {
public:
    using DesktopMenuItem::DesktopMenuItem;
};
