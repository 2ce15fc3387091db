/*
 * Supplies the item's default action, asking the application to quit.
 */
#include "framework/DesktopQuitMenuItem.h"

#include "framework/DesktopApplication.h"

bool DesktopQuitMenuItem::DefaultAction() {
    DesktopApplication::Quit();
    return true;
}
