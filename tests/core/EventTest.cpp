/*
 * Checks that an Event gives the default value without a handler, and also when its handler
 * throws, which is then reported.
 */
#include <gtest/gtest.h>

#include "core/Event.h"
#include "core/Exceptions.h"

#include <string>

TEST(Event, HandlerExceptionIsReportedAndDefaultReturned) {
    std::string seen;
    SetUnhandledExceptionHandler([&](const char*, const std::exception* e) { seen = e ? e->what() : "?"; });
    Event<bool(int)> ev;
    EXPECT_FALSE(ev(1));  // no handler: default value
    ev = [](int v) -> bool {
        if (v < 0) throw IOException("boom", 5);
        return true;
    };
    EXPECT_TRUE(ev(1));
    EXPECT_FALSE(ev(-1));
    EXPECT_EQ(seen, "boom");
    // The reporter holds a reference to the local string, so it must go first.
    SetUnhandledExceptionHandler(nullptr);
}
