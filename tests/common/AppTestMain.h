#pragma once

#include <functional>
#include <vector>

// Run once the started application has finished its start-up, before the first test: a test
// file registers one with a static object to see the state start-up left behind.
std::vector<std::function<void()>>& AppStartedHooks();

struct OnAppStarted {
    explicit OnAppStarted(std::function<void()> hook) { AppStartedHooks().push_back(std::move(hook)); }
};
