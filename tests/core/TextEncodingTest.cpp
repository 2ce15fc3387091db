#include <gtest/gtest.h>

#include "core/TextEncoding.h"

namespace {
const QString kAccented = QString::fromUtf8("Déjà vu, çà et là: œuvre naïve");
}

TEST(TextEncoding, AccentedTextRoundTripsThroughEachFrameworkEncoding) {
    struct Case {
        TextEncoding encoding;
        QByteArray eAcute;  // how "é" is stored
    };
    const Case cases[] = {
        {Encodings::UTF8(), "\xC3\xA9"},
        {Encodings::WindowsLatin1(), "\xE9"},
        {Encodings::ISOLatin1(), "\xE9"},
        {Encodings::MacRoman(), "\x8E"},
    };
    const QString text = QString::fromUtf8("é") + (QString(kAccented).remove(u'œ'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding.Name().toStdString());
        ASSERT_TRUE(c.encoding.IsSupported());
        bool lossless = false;
        const QByteArray bytes = c.encoding.Encode(text, &lossless);
        EXPECT_TRUE(lossless);
        EXPECT_TRUE(bytes.startsWith(c.eAcute));
        EXPECT_TRUE(c.encoding.IsValidData(bytes));
        EXPECT_EQ(c.encoding.Decode(bytes, &lossless), text);
        EXPECT_TRUE(lossless);
    }
    // "œ" exists in windows-1252 and MacRoman, not in ISO-8859-1.
    EXPECT_EQ(Encodings::WindowsLatin1().Decode(Encodings::WindowsLatin1().Encode(kAccented)), kAccented);
    EXPECT_EQ(Encodings::MacRoman().Decode(Encodings::MacRoman().Encode(kAccented)), kAccented);
    EXPECT_EQ(DefineEncoding(ConvertEncoding(kAccented, Encodings::UTF16()), Encodings::UTF16()), kAccented);
}

TEST(TextEncoding, IsValidDataTellsWellFormedBytes) {
    struct Case {
        TextEncoding encoding;
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        {Encodings::UTF8(), "", true},
        {Encodings::UTF8(), "caf\xC3\xA9 \xF0\x9F\x98\x80", true},
        {Encodings::UTF8(), "caf\xE9", false},            // Latin-1 byte
        {Encodings::UTF8(), "cut \xE2\x80", false},       // truncated sequence
        {Encodings::UTF8(), "\xC0\xAF", false},           // overlong form
        {Encodings::UTF8(), "\xED\xA0\x80", false},       // encoded surrogate
        {TextEncoding(), "caf\xE9", false},               // Nil reads as UTF-8
        {Encodings::ASCII(), "plain", true},
        {Encodings::ASCII(), "caf\xE9", false},
        {Encodings::WindowsLatin1(), "caf\xE9", true},
        {Encodings::WindowsLatin1(), "\x81", false},      // a hole of the code page
        {Encodings::ISOLatin1(), "\x81\xFF", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoding.IsValidData(c.bytes), c.valid) << c.encoding.Name().toStdString() << " " << c.bytes.toHex().constData();
    }
}

TEST(TextEncoding, InvalidInputIsReplacedNeverFatal) {
    bool lossless = true;
    // Bytes that are not UTF-8 read as U+FFFD.
    QString text = Encodings::UTF8().Decode("a\xFF" "b", &lossless);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(text, QString::fromUtf8("a\xEF\xBF\xBD" "b"));
    // The same through iconv, including a sequence cut off at the end.
    lossless = true;
    text = Encodings::ASCII().Decode("a\xE9" "b", &lossless);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(text, QString::fromUtf8("a\xEF\xBF\xBD" "b"));
    text = Encodings::UTF16().Decode(QByteArray("\xFE\xFF\x00" "a\x00", 5), &lossless);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(text, QString::fromUtf8("a\xEF\xBF\xBD"));

    // Characters the encoding cannot hold are written as "?".
    lossless = true;
    EXPECT_EQ(Encodings::ISOLatin1().Encode(QString::fromUtf8("œ€é😀x"), &lossless), QByteArray("??\xE9?x"));
    EXPECT_FALSE(lossless);
    EXPECT_EQ(Encodings::ASCII().Encode(QString::fromUtf8("naïve")), QByteArray("na?ve"));
    // A lone surrogate has no UTF-8 form either.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    lossless = true;
    EXPECT_EQ(Encodings::UTF8().Encode(lone, &lossless), QByteArray("a?b"));
    EXPECT_FALSE(lossless);

    // An encoding iconv does not know converts as UTF-8 rather than failing.
    const TextEncoding unknown(99999, QStringLiteral("Nowhere"), QString(), "NO-SUCH-CHARSET");
    EXPECT_FALSE(unknown.IsSupported());
    EXPECT_EQ(unknown.Encode(QString::fromUtf8("é")), QByteArray("\xC3\xA9"));
}

// U+FEFF at the start of a text is one of its characters: only a stream skips its file's mark.
TEST(TextEncoding, LeadingZeroWidthNoBreakSpaceIsKept) {
    struct Case {
        TextEncoding encoding;
        QByteArray bytes;
    };
    const Case cases[] = {
        {Encodings::UTF8(), "\xEF\xBB\xBF" "abc"},
        {TextEncoding(), "\xEF\xBB\xBF" "abc"},
        {Encodings::UTF16(), QByteArray("\xFE\xFF\xFE\xFF\x00" "a\x00" "b\x00" "c", 10)},  // its own mark, then the character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoding.Decode(c.bytes), QChar(0xFEFF) + QStringLiteral("abc")) << c.bytes.toHex().constData();
    }
}

TEST(TextEncoding, StatefulEncodingsStayConsistentAroundReplacements) {
    // A "?" written for an unconvertible character must not land inside a shifted run.
    const TextEncoding jis(2080, QStringLiteral("ISO_2022_JP"), QStringLiteral("ISO-2022-JP"), "ISO-2022-JP");
    if (!jis.IsSupported()) GTEST_SKIP() << "iconv without ISO-2022-JP";
    const QString text = QString::fromUtf8("日本é語");
    bool lossless = true;
    const QByteArray bytes = jis.Encode(text, &lossless);
    EXPECT_FALSE(lossless);
    EXPECT_TRUE(jis.IsValidData(bytes));
    EXPECT_EQ(jis.Decode(bytes), QString::fromUtf8("日本?語"));
}

TEST(TextEncoding, LookupByCodeAndInternetName) {
    EXPECT_EQ(GetTextEncoding(Encodings::UTF8().Code()), Encodings::UTF8());
    EXPECT_EQ(GetTextEncoding(1280).InternetName(), QStringLiteral("windows-1252"));
    EXPECT_EQ(GetTextEncoding(QStringLiteral("Windows-1252")), Encodings::WindowsLatin1());
    EXPECT_TRUE(GetTextEncoding(424242).IsNil());
    EXPECT_TRUE(GetTextEncoding(QString()).IsNil());

    const TextEncoding koi(0xA02, QStringLiteral("KOI8_R"), QStringLiteral("KOI8-R"), "KOI8-R");
    TextEncoding::Register(koi);
    TextEncoding::Register(TextEncoding(0xA02, QStringLiteral("Other"), QStringLiteral("x-other"), "KOI8-U"));
    EXPECT_EQ(GetTextEncoding(0xA02), koi);  // the first registration wins
    EXPECT_EQ(GetTextEncoding(QStringLiteral("koi8-r")).Name(), QStringLiteral("KOI8_R"));
}
