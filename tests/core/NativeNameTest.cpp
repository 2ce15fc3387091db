#include <gtest/gtest.h>

#include "core/NativeName.h"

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
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(ToNative(FromNative(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(NativeName, ValidTextDecodesNormallyAndInvalidBytesAreMarked) {
    EXPECT_EQ(FromNative(QByteArray("caf\xc3\xa9")), QString::fromUtf8("café"));
    EXPECT_TRUE(IsValidUtf8("caf\xc3\xa9", 5));
    EXPECT_FALSE(IsValidUtf8("caf\xe9", 4));
    const QString decoded = FromNative(QByteArray("a\xe9z"));
    ASSERT_EQ(decoded.size(), 3);
    EXPECT_EQ(decoded.at(1).unicode(), 0xDCE9);
}
