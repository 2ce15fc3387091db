#pragma once

// The live state of the modifier keys at the moment of the call (not the state recorded
// with the event being handled). Main thread only.
//
// Linux mapping of the keys the program names:
//   OS key (Command)  -> Ctrl, the key Linux programs use for shortcuts;
//   Alt key (Option)  -> Alt;
//   Shift key         -> Shift;
//   Control key       -> Meta (the Super/"Windows" key). Ctrl already stands for
//                        Command, and the two must stay distinct where both are read;
//                        the Control-click gestures also answer to the secondary button.
namespace Keyboard {
bool AsyncOSKey();
bool AsyncShiftKey();
bool AsyncAltKey();
bool AsyncControlKey();
}  // namespace Keyboard
