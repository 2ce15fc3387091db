#pragma once

#include <functional>

// The batch window sits above this module: it hands in how its list of configurations is
// rebuilt (WinBatch::FaireListe). Empty until then, when rebuilding does nothing.
std::function<void()>& BatchFaireListe();
