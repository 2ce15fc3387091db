#pragma once

#include <QByteArray>
#include <QString>

// Lossless conversion between on-disk names (any bytes) and texts.
// Valid UTF-8 decodes as usual; every byte of an invalid sequence becomes the lone
// surrogate U+DC80..U+DCFF, which ToNative turns back into that byte, so a name
// that is not valid UTF-8 still reaches the system unchanged.
QString FromNative(const QByteArray& bytes);
QString FromNative(const char* bytes, qsizetype length);
QByteArray ToNative(const QString& text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no encoded surrogates).
bool IsValidUtf8(const char* bytes, qsizetype length);
