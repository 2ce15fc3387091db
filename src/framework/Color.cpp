/*
 * Judges dark appearance from the application's current palette; equal lightness counts as light.
 */
#include "framework/Color.h"

#include <QGuiApplication>
#include <QPalette>

bool Color::IsDarkMode() {
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}
