/*
 * Runs the text helpers over tables of inputs and expected results: cutting messages into numbered
 * pieces, normalising names, dropping undecodable bytes, filtering characters and doubling
 * ampersands for menu labels. Helpers that report a bad argument do so through a message box, so
 * those tests put a scoped catcher in place before the call and then count and read what it
 * collected. The remaining tests compare return values alone.
 */
#include "helpers/FnctsTexts.h"

#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "texts/Localisation.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Fncts;

namespace {

// Collects the consistency boxes instead of showing them.
class BoxCatcher {
public:
    BoxCatcher() {
        // The responder holds a pointer to this object and appends to its list, so it must not
        // outlast the catcher.
        SetMessageBoxTestResponder([this](const QString& text) { boxes << text; });
    }
    // An empty responder replaces the one above before the list goes away; otherwise a later box
    // would be appended to a destroyed object.
    ~BoxCatcher() { SetMessageBoxTestResponder({}); }
    QStringList boxes;
};

}  // namespace

TEST(FnctsTexts, FracTexteGivesPiecesAndReportsMissingOnes) {
    const QString mark = QStringLiteral("\u00BF%");
    struct Case {
        QString message;
        int n;
        QString piece;
        bool box;
    };
    // Pieces count from 1. With two markers in a row the text splits into "a", "" and "b", so
    // piece 2 is empty yet exists and raises no box, while piece 2 of "whole" does not exist and
    // raises one. The empty message still has a piece 1.
    const Case cases[] = {
        {"whole", 1, "whole", false},
        {"whole", 2, "", true},
        {mark + "x", 1, "", false},         // a marker at the start: empty first piece
        {"a" + mark + mark + "b", 1, "a", false},
        {"a" + mark + mark + "b", 2, "", false},  // two markers in a row: an empty piece
        {"a" + mark + mark + "b", 3, "b", false},
        {"a" + mark + "b", 0, "", true},
        {"a" + mark + "b", -2, "", true},
        {"", 1, "", false},
    };
    for (const Case& c : cases) {
        // A fresh catcher per case keeps the box count that of a single call.
        BoxCatcher catcher;
        EXPECT_EQ(FracTexte(c.message, c.n), c.piece) << c.message.toStdString() << " " << c.n;
        // Fatal on a wrong count, because first() below needs a non-empty list.
        ASSERT_EQ(catcher.boxes.size(), c.box ? 1 : 0) << c.message.toStdString() << " " << c.n;
        if (c.box) {
            EXPECT_EQ(catcher.boxes.first(), "Error ! Please contact the authors.\nFracTexte. Partie = " +
                                                 QString::number(c.n) + "\n \n" + c.message);
        }
    }

    // The help message has six pieces; a seventh does not exist.
    BoxCatcher catcher;
    const QString help = Localisation::Txt_AideNonDispo();
    EXPECT_EQ(FracTexte(help, 6), ".");
    EXPECT_EQ(FracTexte(help, 7), "");
    // The count covers both calls, so one box means that piece 6 was found without a report.
    EXPECT_EQ(catcher.boxes.size(), 1);
}

TEST(FnctsTexts, NormalisationIsAKeyThatKeepsEscapedBytes) {
    // Here the accent is a separate combining mark after the e; in the next string both are one
    // character. The two look alike but compare unequal until normalised.
    const QString nfd = QStringLiteral("Cafe\u0301");
    const QString nfc = QStringLiteral("Caf\u00E9");
    EXPECT_EQ(NrmStgEnc(nfd), nfc);
    EXPECT_EQ(NrmStgEnc(nfc), nfc);
    EXPECT_EQ(NrmStgEnc(nfc, kNrmFormD), nfd);
    EXPECT_EQ(NrmStgEnc(""), "");
    // A name holding a byte that is not UTF-8 keeps it, the rest is normalised.
    const QString raw = FromNative(QByteArray("Cafe\xCC\x81-\xFF"));
    // CC 81 is the combining accent in UTF-8 and merges with the e into C3 A9. FF cannot occur in
    // UTF-8, so it must survive the way into a QString and back.
    EXPECT_EQ(ToNative(NrmStgEnc(raw)), QByteArray("Caf\xC3\xA9-\xFF"));

    struct Case {
        QString name;
        bool toDisplay, normalise;
        QString out;
    };
    // Towards display, colons become slashes and a slash already there stays; the other way,
    // slashes become colons. "a:b/c" thus ends with a single kind of separator, and which one
    // stood where is lost.
    const Case cases[] = {
        {"a:b/c", true, false, "a/b/c"},
        {"a:b/c", false, false, "a:b:c"},
        {"a:b/c", false, true, "a:b:c"},
        {"x:" + nfd, true, true, "x/" + nfc},
        {"x:" + nfd, true, false, "x/" + nfd},
        {"", true, true, ""},
        {"", false, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Naff(c.name, c.toDisplay, c.normalise), c.out) << c.name.toStdString();
}

TEST(FnctsTexts, NettoiBadEncodDropsOnlyBrokenBytes) {
    struct Case {
        QByteArray in;
        QString out;
    };
    // Some literals are split after a hex escape because the escape would otherwise swallow
    // following letters that are hex digits, such as the d of "def". C3 announces two bytes and E2
    // three, so the cut-off endings go as a whole.
    const Case cases[] = {
        {"abc\xFF"
         "def",
         "abcdef"},
        {"\xFF"
         "abc",
         "abc"},
        {"abc\xFF", "abc"},
        {"ab\xFF\xFE"
         "cd",
         "abcd"},
        {"caf\xC3\xA9\xFF\xC3\xA9t\xC3\xA9", QStringLiteral("caf\u00E9\u00E9t\u00E9")},  // the accents beside stay
        {"\xC3", ""},                                                                // a character cut short
        {"x\xE2\x82", "x"},
        {"\xF0\x9F\x98\x80!", QStringLiteral("\U0001F600!")},
        {"\xFF\xEF\xBB\xBF" "abc", QStringLiteral("\uFEFFabc")},  // a U+FEFF left first stays
    };
    for (const Case& c : cases) EXPECT_EQ(NettoiBadEncod(c.in, Encodings::UTF8()), c.out) << c.in.toHex().toStdString();
    EXPECT_EQ(NettoiBadEncod(QByteArray(), Encodings::UTF8()), "");
    // E9 lies above 7F, the last ASCII code, so it counts as broken under this encoding.
    EXPECT_EQ(NettoiBadEncod(QByteArray("ab\xE9"
                                        "c"),
                             Encodings::ASCII()),
              "abc");

    // The decoded form: escaped bytes go, the accent stays.
    EXPECT_EQ(NettoiBadEncod(FromNative(QByteArray("\xC3\xA9\xFFx"))), QStringLiteral("\u00E9x"));
}

TEST(FnctsTexts, BooleanTextsAndBuildDescription) {
    // The second argument picks the wording; values outside the known forms, here 3 and -1, give
    // an empty text and not an error.
    EXPECT_EQ(MyCstr(true, 0), "True");
    EXPECT_EQ(MyCstr(false, 0), "False");
    EXPECT_EQ(MyCstr(true, 1), "1");
    EXPECT_EQ(MyCstr(false, 2), "N");
    EXPECT_EQ(MyCstr(true, 3), "");
    EXPECT_EQ(MyCstr(false, -1), "");

    const QString with = TypeCompil(" with ", "64-bit");
    EXPECT_TRUE(with.startsWith("Linux ")) << with.toStdString();
    EXPECT_TRUE(with.contains(" 64-bit with Qt ")) << with.toStdString();
    EXPECT_TRUE(TypeCompil(" avec ", "64 bits").contains(" 64 bits avec Qt ")) << TypeCompil(" avec ", "64 bits").toStdString();
    // The first argument is inserted as it stands between the word size and "Qt", so the caller
    // brings the spaces: an empty one runs them together.
    EXPECT_TRUE(TypeCompil("", "32-bit").contains(" 32-bitQt ")) << TypeCompil("", "32-bit").toStdString();
}

TEST(FnctsTexts, PurgeTexte) {
    const QString ctl = QString(QChar(0)) + QChar(7) + QChar(27) + QChar(31);
    struct Case {
        QString in;
        int max;
        QString forbidden, seps;
        bool trim, join;
        QString out;
    };
    // A maximum of 0 or less means no limit. Forbidden characters go before repeated separators
    // are merged: "::a:\t:b::" loses its tab, the colons around it then meet and merge, and
    // trimming leaves "a:b". The limit counts whole characters, so 1 keeps an emoji complete
    // although it takes two UTF-16 units.
    const Case cases[] = {
        {"a\r\nb\rc\nd", 0, "", "", false, true, "abcd"},
        {"a\r\nb\tc", 0, "", "", false, false, "a\r\nb\tc"},
        {"a\r\nb\tc", 0, "\n", "", false, false, "a\rb\tc"},
        {"x\ty\nz" + ctl + " w", 200, "\t", "", false, true, "xyz w"},  // the ignore-list fields
        {"a::::b", 0, "", ":", false, false, "a:b"},
        {"::a:\t:b::", 0, "\t", ":", true, false, "a:b"},
        {"::a::", 0, "", "", true, false, "::a::"},
        {"ab:cd", 3, "", ":", true, false, "ab:"},  // cut after trimming
        {"abc", 0, "", "", false, false, "abc"},
        {"abc", -5, "", "", false, false, "abc"},
        {"", 10, "x", ":", true, true, ""},
        {QStringLiteral("\U0001F600\U0001F600"), 1, "", "", false, false, QStringLiteral("\U0001F600")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PurgeTexte(c.in, c.max, c.forbidden, c.seps, c.trim, c.join), c.out) << c.in.toStdString();
    }
}

TEST(FnctsTexts, MenuLabEt) {
    // For these kinds the two directions undo each other: going in doubles ampersands, coming back
    // halves them.
    for (int kind : {0, 1, 3}) {
        EXPECT_EQ(MenuLabEt("A&B", true, kind), "A&&B");
        EXPECT_EQ(MenuLabEt("A&&B", false, kind), "A&B");
        EXPECT_EQ(MenuLabEt("A&&B", true, kind), "A&&&&B");
        EXPECT_EQ(MenuLabEt("A&&&&B", false, kind), "A&&B");
    }
    EXPECT_EQ(MenuLabEt("A&B", true, 2), "A&&B");
    // Kind 2 doubles on the way in but leaves the text alone on the way back.
    EXPECT_EQ(MenuLabEt("A&&B", false, 2), "A&&B");
    // Kinds outside 0 to 3 return the text unchanged and raise one box per call, whichever the
    // direction.
    for (int kind : {4, -1}) {
        for (bool to : {true, false}) {
            BoxCatcher catcher;
            EXPECT_EQ(MenuLabEt("A&B", to, kind), "A&B");
            ASSERT_EQ(catcher.boxes.size(), 1);
            EXPECT_EQ(catcher.boxes.first(), "Error !\nPlease contact the authors.\nMenuLabEt, CeTypObj = " +
                                                 QString::number(kind));
        }
    }
}
