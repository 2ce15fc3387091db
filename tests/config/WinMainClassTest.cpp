#include "config/WinMain.h"

#include "framework/DesktopMenuItem.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

// The started application's main window: its view of the menu bar finds every item by name,
// and the overlay set refuses an element it does not hold.
TEST(WinMainClass, MenuItemsAreFoundByName) {
    class WinMain* w = WinMain();
    ASSERT_NE(w, nullptr);
    for (DesktopMenuItem* item : {w->FichierSynchro(), w->FichierStop(), w->ApplePrefs(), w->AideAide()})
        EXPECT_NE(item, nullptr);
    EXPECT_EQ(w->FichierSynchro()->Name(), QStringLiteral("FichierSynchro"));
    EXPECT_THROW(w->LabBlockUI(5), OutOfBoundsException);
}
