/*
 * Tries the alert sound, then Qt's beep if a QApplication exists.
 */
#include "core/System.h"

#include "core/Sound.h"

#include <QApplication>

void System::Beep() {
    if (Sound::PlayAlert()) return;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
