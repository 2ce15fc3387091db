#pragma once

#include "framework/Color.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

// The fixed text colours of the labels of the preferences and About windows: black, and pure
// blue for links, as designed for the light appearance. On a dark appearance those would vanish
// into the window's background, so the palette's text colour and a light blue stand in.
namespace Encres {

inline QColor Texte() {
    return Color::IsDarkMode() ? QGuiApplication::palette().color(QPalette::WindowText) : Color::RGB(0, 0, 0);
}

inline QColor Lien() { return Color::IsDarkMode() ? Color::RGB(120, 170, 255) : Color::RGB(0, 0, 255); }

}  // namespace Encres
