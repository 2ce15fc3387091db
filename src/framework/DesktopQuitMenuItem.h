#pragma once

#include "framework/DesktopMenuItem.h"

// The Quit item: without a handler of its own it quits the application
// (DesktopApplication::Quit, which lets every window refuse).
class DesktopQuitMenuItem : public DesktopMenuItem {
public:
    using DesktopMenuItem::DesktopMenuItem;

protected:
    bool DefaultAction() override;
};
