#pragma once

#include <QColor>

// Colour helpers. The framework's alpha is a transparency (0 opaque, 255 invisible), the
// reverse of Qt's.
class Color {
public:
    static QColor RGB(int r, int g, int b, int transparency = 0) { return QColor(r, g, b, 255 - transparency); }
    // From 0xRRGGBB.
    static QColor FromInteger(unsigned rgb) { return QColor::fromRgb(rgb & 0xFFFFFFu); }
    // Dark appearance: the palette's window background is darker than its text (Qt 6.4 has no
    // colour-scheme query).
    static bool IsDarkMode();
};
