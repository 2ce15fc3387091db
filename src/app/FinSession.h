#pragma once

#include <functional>

class DesktopWindow;

// The end of the desktop session while a movable-modal window is open. Such a window refuses
// every close, and the preferences reach the disk only when the program quits: the window is
// closed as its own way out would close it (Cancel), then the preferences file is written. The
// session's end is never refused, and the session manager, not this, ends the program.
namespace FinSession {

// Ties `closeAsCancel` to the session's end for as long as `window` lives; it is called while
// `drapMovableModal` (the window's own flag) is True.
void Connecter(DesktopWindow* window, const bool& drapMovableModal, std::function<void()> closeAsCancel);

// The session is ending: closes the modal windows, then, when one was open, writes the
// preferences file unless start-up has not finished, a quit is under way or a run works.
void Declencher();

// Closes the open modal windows as their own way out would; True when one was open.
bool FermerModales();

// Tests: what the save does instead (empty: the real work).
void SetSauverForTests(std::function<void()> save);

}  // namespace FinSession
