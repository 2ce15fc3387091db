/*
 * Converts names between raw bytes and QString so that invalid UTF-8 survives the round trip.
 * SequenceLength judges what is well formed: IsValidUtf8 walks a name with it, and FromNative
 * leaves a valid name to Qt's decoder but otherwise decodes the good sequences itself and escapes
 * the bad bytes. ToNative reverses this, leaving texts without surrogates to Qt and encoding the
 * others by hand.
 */
#include "core/NativeName.h"

#include <QStringDecoder>

namespace {

// Length of the well-formed UTF-8 sequence at p (0 when it is not one).
int SequenceLength(const unsigned char* p, qsizetype left, char32_t* cp) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    int len;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        // Only the second byte's range is narrowed: E0 9F BF would give U+07FF, which fits in two
        // bytes.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        // F4 90 80 80 would be U+110000, just past the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the name is invalid, and no byte beyond it is read.
    if (left < len) return 0;
    for (int i = 1; i < len; ++i) {
        const unsigned char b = p[i];
        const unsigned char min = (i == 1) ? lo : 0x80;
        const unsigned char max = (i == 1) ? hi : 0xBF;
        if (b < min || b > max) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    *cp = c;
    return len;
}

}  // namespace

bool IsValidUtf8(const char* bytes, qsizetype length) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    char32_t cp;
    while (i < length) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int n = SequenceLength(p + i, length - i, &cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

QString FromNative(const char* bytes, qsizetype length) {
    if (IsValidUtf8(bytes, length)) {
        // QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark: a name's own
        // first character is kept.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8(QByteArrayView(bytes, length));
    }
    QString out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < length) {
        char32_t cp;
        const int n = SequenceLength(p + i, length - i, &cp);
        if (n == 0) {
            // Byte FF becomes U+DCFF. Just one byte is consumed, so a good sequence right after it
            // is still found. Bytes below 0x80 decode as themselves, so escapes start at U+DC80.
            out.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += n;
    }
    return out;
}

QString FromNative(const QByteArray& bytes) { return FromNative(bytes.constData(), bytes.size()); }

QByteArray ToNative(const QString& text) {
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    bool plain = true;
    for (qsizetype i = 0; i < n && plain; ++i) plain = !s[i].isSurrogate();
    if (plain) return text.toUtf8();

    QByteArray out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        char32_t cp = u;
        // Pairs are tested before escapes: U+1F480 is D83D DC80, and its low half alone would be
        // written as the raw byte 80.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(u, s[i + 1].unicode());
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out.append(char(u - 0xDC00));  // an escaped raw byte
            continue;
        } else if (QChar::isSurrogate(u)) {
            cp = 0xFFFD;  // a stray surrogate has no on-disk form
        }
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
