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
    // Opaque black text and opaque white fields are what the design draws on its light
    // appearance: they stand for the palette's text and field roles, so they follow a dark palette.
    static bool IsDesignedText(const QColor& c) { return c.isValid() && c.rgba() == 0xFF000000u; }
    static bool IsDesignedField(const QColor& c) { return c.isValid() && c.rgba() == 0xFFFFFFFFu; }
};
