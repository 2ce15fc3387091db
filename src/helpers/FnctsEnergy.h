#pragma once

#include <cstdint>
#include <functional>

namespace Fncts {

// Keeps the computer from idling to sleep while a long activity lasts: True begins an activity
// (a logind "sleep:idle" inhibitor, held until the end) unless one is in progress or the last
// begin was within 6 ticks; False ends the current one. Silent when the service is absent.
// Called from the run's worker or from the main thread, never from both at once.
void AppliHighCpu(bool Actif);

// True while the power-profiles service reports the "power-saver" profile; False where it
// cannot be asked.
bool IsOrdiModeEco();

// Tests: the tick source and the inhibitor (begin returns a descriptor or -1; end releases it).
// Empty functions restore the real ones; the state goes back to idle with no begin yet.
void SetEnergyHooksForTests(std::function<std::int64_t()> ticks, std::function<int()> begin,
                            std::function<void(int)> end);

}  // namespace Fncts
