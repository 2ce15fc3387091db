#pragma once

#include <functional>

class DesktopWindow;

// The end of the desktop session while a movable-modal window is open. Such a window refuses
// every close, and the preferences reach the disk only when the program quits: the window is
// closed as its own way out would close it (Cancel), then the program quits, saving the
// preferences. The session's end is never refused.
namespace FinSession {

// Ties `closeAsCancel` to the session's end for as long as `window` lives; it is called while
// `drapMovableModal` (the window's own flag) is True.
void Connecter(DesktopWindow* window, const bool& drapMovableModal, std::function<void()> closeAsCancel);

// The session is ending: closes the modal windows, then, when one was open, quits the way the
// Quit command does (the preferences are saved on the way) unless the program is already
// quitting or busy.
void Declencher();

// Tests: what the save does instead (empty: the real work).
void SetSauverForTests(std::function<void()> save);

}  // namespace FinSession
