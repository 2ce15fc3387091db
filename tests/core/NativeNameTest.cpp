#include <gtest/gtest.h>

#include "core/NativeName.h"

#include <random>

TEST(NativeName, EveryByteSequenceSurvivesTheRoundTrip) {
    const QByteArray cases[] = {
        QByteArray("plain name.txt"),
        QByteArray("caf\xc3\xa9 \xe2\x80\xa2\xe2\x88\x86\xc3\xb8\xe2\x97\x8a"),  // accents and symbols
        QByteArray("emoji \xf0\x9f\x98\x80"),
        QByteArray("bad \xff\xfe latin1 caf\xe9"),
        QByteArray("truncated \xe2\x80"),
        QByteArray("overlong \xc0\xaf"),
        QByteArray("surrogate \xed\xa0\x80"),
        QByteArray("\x80"),
        QByteArray("\xEF\xBB\xBF" "abc"),                // a leading U+FEFF is the name's, not a mark
        QByteArray("\xEF\xBB\xBF"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "x"),
        QByteArray("\xEF\xBB\xBF" "caf\xE9"),             // and before bytes that are not UTF-8
        QByteArray("a\xEF\xBB\xBF"),
        QByteArray(255, 'n'),                             // the longest names
        QByteArray(255, '\xFF'),
        QByteArray("\xEF\xBB\xBF") + QByteArray(252, 'n'),
        QString(85, QChar(0x20AC)).toUtf8(),              // 255 bytes of three-byte characters
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(ToNative(FromNative(bytes)), bytes) << bytes.toHex().constData();
    }
}

// Random names, half of them well-formed UTF-8 (with U+FEFF and characters of every length
// among them), half any bytes: each comes back as itself.
TEST(NativeName, RandomNamesSurviveTheRoundTrip) {
    std::mt19937 random(20261216);
    // Characters of one to four bytes: a . space é, a combining accent, €, U+FEFF, U+FFFD, 😀, U+10FFFF.
    const char* const pool[] = {"a", ".", " ", "\xC3\xA9", "\xCC\x81", "\xE2\x82\xAC", "\xEF\xBB\xBF", "\xEF\xBF\xBD",
                                "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    for (int n = 0; n < 20000; ++n) {
        const int length = int(random() % 256);
        QByteArray bytes;
        if (n % 2 == 0) {
            while (bytes.size() < length) bytes += pool[random() % std::size(pool)];
        } else {
            for (int k = 0; k < length; ++k) bytes += char(random() % 256);
        }
        ASSERT_EQ(ToNative(FromNative(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(NativeName, ValidTextDecodesNormallyAndInvalidBytesAreMarked) {
    EXPECT_EQ(FromNative(QByteArray("caf\xc3\xa9")), QString::fromUtf8("café"));
    EXPECT_EQ(FromNative(QByteArray("\xEF\xBB\xBF" "abc")), QChar(0xFEFF) + QStringLiteral("abc"));
    EXPECT_TRUE(IsValidUtf8("caf\xc3\xa9", 5));
    EXPECT_FALSE(IsValidUtf8("caf\xe9", 4));
    const QString decoded = FromNative(QByteArray("a\xe9z"));
    ASSERT_EQ(decoded.size(), 3);
    EXPECT_EQ(decoded.at(1).unicode(), 0xDCE9);
}
