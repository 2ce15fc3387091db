/*
 * Asks the platform afresh at each call whether a modifier is down; four wrappers share one
 * helper.
 */
#include "framework/Keyboard.h"

#include <QGuiApplication>

namespace {
bool Held(Qt::KeyboardModifier key) {
    // Without a QGuiApplication every key reads as up.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(key);
}
}  // namespace

namespace Keyboard {
bool AsyncOSKey() { return Held(Qt::ControlModifier); }
bool AsyncShiftKey() { return Held(Qt::ShiftModifier); }
bool AsyncAltKey() { return Held(Qt::AltModifier); }
bool AsyncControlKey() { return Held(Qt::MetaModifier); }
}  // namespace Keyboard
