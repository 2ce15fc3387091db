#pragma once

#include "framework/Color.h"

#include <QColor>

// The fixed text colours of the labels of the preferences and About windows: black, and pure
// blue for links, as designed for the light appearance. Designed black is the palette's text
// role to the labels, so it follows a change of theme; on a dark appearance pure blue would
// vanish into the window's background, so a light blue stands in.
namespace Encres {

inline QColor Texte() { return Color::RGB(0, 0, 0); }

inline QColor Lien() { return Color::IsDarkMode() ? Color::RGB(120, 170, 255) : Color::RGB(0, 0, 255); }

}  // namespace Encres
