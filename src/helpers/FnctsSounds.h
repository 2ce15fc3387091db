#pragma once

#include "core/Sound.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Fncts {

// Plays a sound effect under the burst limit: up to 50 sounds at once, then at most one per 12
// ticks (the count falls by one per whole 12 ticks since the last accepted sound). A call with
// no sound still counts. A sound still playing is not cut off: a copy plays over it. A failure
// to play is swallowed and holds the count for 120 ticks.
//
// Any thread; the sound itself is started on the main thread. With Attendre the call returns
// once the sound has ended. On the main thread that wait keeps serving timers and queued calls
// (not user input), so the other threads' requests are answered meanwhile; on another thread
// it sleeps.
void PlayT(const std::shared_ptr<Sound>& Son, bool Attendre);

// Sounds the system alert NbBip times, 10 ticks apart; nothing for 0 or less.
void BeepNbT(int NbBip);

// Waits NbTicks ticks. On the main thread the wait keeps serving timers and queued calls but
// no user input; with DoEvts (which no caller should pass) user input too, after a consistency
// message. On another thread it sleeps.
void Pause(std::uint16_t NbTicks, bool DoEvts = false);

// Tests: the tick source of PlayT (empty = System::Ticks) and a fresh burst count.
void SetPlayTClockForTests(std::function<std::int64_t()> ticks);
void ResetPlayTForTests();
// Tests: what BeepNbT sounds (empty = System::Beep).
void SetAlertForTests(std::function<void()> alert);

}  // namespace Fncts
