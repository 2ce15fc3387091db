#pragma once

#include "framework/DesktopMenuItem.h"

// An item meant for the application menu (About, update check). Linux has no application
// menu: it stays where the bar puts it.
class DesktopApplicationMenuItem : public DesktopMenuItem {
public:
    using DesktopMenuItem::DesktopMenuItem;
};
