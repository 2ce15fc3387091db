/*
 * Checks the table of text encodings and the popup built from it. CreerEncodPopup reduces
 * EncodFich to the entries it offers, so that row k of the popup and entry k of the table are the
 * same encoding. Since that changes the shared application object, each test begins with the full
 * table and an empty TampTab, and the fixture restores both afterwards. Error messages are
 * collected as text, which lets the tests check that a normal filling reports nothing and a
 * doubled table does.
 */
#include "AppTestSupport.h"

#include "framework/DesktopPopupMenu.h"
#include "framework/MessageBox.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The position in this list is the table index, and the tests use some directly: 25 is ISOLatin1,
// 78 WindowsANSI, 85 WindowsLatin1 and 89 MacFarsi. Inserting a name shifts those after it.
const QStringList kNames = {
    "UTF8", "UTF16", "UTF16BE", "UTF16LE", "UTF32", "UTF32BE", "UTF32LE", "ASCII",
    "DOSArabic", "DOSBalticRim", "DOSCanadianFrench", "DOSChineseSimplif", "DOSCyrillic", "DOSGreek", "DOSGreek1",
    "DOSGreek2", "DOSHebrew", "DOSIcelandic", "DOSLatin1", "DOSLatin2", "DOSLatinUS", "DOSNordic", "DOSPortuguese",
    "DOSRussian", "DOSTurkish",
    "ISOLatin1", "ISOLatin2", "ISOLatin3", "ISOLatin4", "ISOLatin5", "ISOLatin6", "ISOLatin7", "ISOLatin8",
    "ISOLatin9", "ISOLatinArabic", "ISOLatinCyrillic", "ISOLatinGreek", "ISOLatinHebrew",
    "KOI8_R",
    "MacArabic", "MacArmenian", "MacBengali", "MacBurmese", "MacCeltic", "MacCentralEurRoman", "MacChineseSimp",
    "MacChineseTrad", "MacCroatian", "MacCyrillic", "MacDevanagari", "MacDingbats", "MacEthiopic", "MacExtArabic",
    "MacGaelic", "MacGeorgian", "MacGreek", "MacGujarati", "MacGurmukhi", "MacHebrew", "MacIcelandic",
    "MacJapanese", "MacKannada", "MacKhmer", "MacKorean", "MacLaotian", "MacMalayalam", "MacMongolian", "MacOriya",
    "MacRoman", "MacRomanian", "MacSinhalese", "MacSymbol", "MacTamil", "MacTelugu", "MacThai", "MacTibetan",
    "MacTurkish", "MacVietnamese",
    "WindowsANSI", "WindowsArabic", "WindowsBalticRim", "WindowsCyrillic", "WindowsGreek", "WindowsHebrew",
    "WindowsKoreanJohab", "WindowsLatin1", "WindowsLatin2", "WindowsLatin5", "WindowsVietnamese",
    "MacFarsi", "UnicodeV1_1", "JIS_X0201_76", "JIS_X0208_90", "JIS_X0212_90", "JIS_C6226_78", "GB_2312_80",
    "KSC_5601_87", "ISO_2022_JP", "ISO_2022_JP_2", "ISO_2022_CN", "ISO_2022_CN_EXT", "ISO_2022_KR", "EUC_JP",
    "EUC_TW", "HZ_GB_2312", "NextStepLatin", "EBCDIC_CP037"};

// Codes of the last 18 table entries, index 89 to 106: 140 belongs to MacFarsi and 3074 to
// EBCDIC_CP037.
const qint64 kCodes[] = {140,  257,  1568, 1570, 1571, 1572, 1584, 1600, 2080,
                         2081, 2096, 2097, 2112, 2336, 2353, 2565, 2817, 3074};

QStringList names(const std::vector<TextEncoding>& table) {
    QStringList out;
    for (const TextEncoding& e : table) out.append(e.Name());
    return out;
}

// Starts each test from the full table and a popup never filled, and puts the process's
// state back afterwards.
class EncodingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both values must be saved before the next lines overwrite them.
        savedTable_ = app().EncodFich;
        savedNames_ = AppTest::TampTab(app());
        app().EncodFich = App::EncodTable();
        AppTest::TampTab(app()).clear();
        SetMessageBoxTestResponder([this](const QString& text) { messages_.append(text); });
    }
    void TearDown() override {
        // The responder refers to this fixture, so it has to be removed before the fixture is
        // destroyed.
        SetMessageBoxTestResponder(nullptr);
        app().EncodFich = savedTable_;
        AppTest::TampTab(app()) = savedNames_;
    }
    QStringList messages_;

private:
    std::vector<TextEncoding> savedTable_;
    QStringList savedNames_;
};

}  // namespace

TEST_F(EncodingsTest, TableHoldsTheFixedEntriesInOrder) {
    // The count comes from a variable filled at start-up because SetUp has already replaced the
    // live table. It shows that start-up leaves the table whole, with no entry dropped yet.
    EXPECT_EQ(g_encodCountAtStart, 107);
    const std::vector<TextEncoding> table = App::EncodTable();
    // Stops the test on a wrong size, as the lines below index the table up to 89 + 17 = 106.
    ASSERT_EQ(table.size(), 107u);
    EXPECT_EQ(names(table), kNames);
    EXPECT_EQ(table[0], Encodings::UTF8());
    EXPECT_EQ(table[78].InternetName(), "windows-1252");
    EXPECT_EQ(table[78].Code(), 0x500);
    EXPECT_EQ(table[85].Code(), 0x500);
    for (size_t i = 0; i < std::size(kCodes); ++i) EXPECT_EQ(table[89 + i].Code(), kCodes[i]) << kNames[89 + int(i)].toStdString();

    QSet<QString> seen;
    for (const TextEncoding& e : table) {
        // Case folding makes two names that differ only in capitals count as duplicates.
        EXPECT_TRUE(!seen.contains(e.Name().toCaseFolded())) << e.Name().toStdString();
        seen.insert(e.Name().toCaseFolded());
        // What is offered can be converted here; what cannot is never offered.
        EXPECT_EQ(e.InternetName().isEmpty(), e.IconvName().isEmpty()) << e.Name().toStdString();
        if (!e.IconvName().isEmpty()) {
            EXPECT_TRUE(e.IsSupported()) << e.IconvName().constData();
        }
    }
}

TEST_F(EncodingsTest, IndexOutsideTheTableFallsBackToUtf8) {
    // The bad indexes cover one below the start, one past the last entry (107 entries end at index
    // 106) and one far beyond.
    for (int index : {-1, 107, 500}) EXPECT_EQ(app().EncodFichAt(index), Encodings::UTF8()) << index;
    EXPECT_EQ(app().EncodFichAt(25).Name(), "ISOLatin1");
}

TEST_F(EncodingsTest, PopupOffersEachConvertibleEncodingOnceAndKeepsWindowsAnsiPair) {
    DesktopPopupMenu popup;
    app().CreerEncodPopup(&popup);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
    // A reference to the live table, taken after the filling, so it shows the reduced table and
    // not the 107 entries set up before.
    const std::vector<TextEncoding>& kept = app().EncodFich;
    // The loop below reads the table by row number, so differing counts must end the test here.
    ASSERT_EQ(popup.RowCount(), static_cast<int>(kept.size()));
    EXPECT_EQ(popup.RowTextAt(0), "UTF8");
    for (int k = 0; k < popup.RowCount(); ++k) {
        EXPECT_EQ(popup.RowTextAt(k), kept[size_t(k)].Name());
        EXPECT_FALSE(kept[size_t(k)].InternetName().isEmpty());
    }
    QStringList rows;
    for (int k = 0; k < popup.RowCount(); ++k) rows.append(popup.RowTextAt(k));
    EXPECT_TRUE(rows.contains("WindowsANSI"));
    EXPECT_TRUE(rows.contains("WindowsLatin1"));
    EXPECT_FALSE(rows.contains("MacArabic"));  // no converter here
    // Apart from the windows-1252 pair, no two rows share a code or an internet name.
    QSet<qint64> codes;
    QSet<QString> internet;
    for (const TextEncoding& e : kept) {
        // WindowsLatin1 is skipped because it shares code 0x500 with WindowsANSI. WindowsANSI
        // itself still goes into the sets, so a third entry with that code or internet name would
        // fail.
        if (e.Name() == "WindowsLatin1") continue;
        EXPECT_FALSE(codes.contains(e.Code())) << e.Name().toStdString();
        EXPECT_FALSE(internet.contains(e.InternetName().toLower())) << e.Name().toStdString();
        codes.insert(e.Code());
        internet.insert(e.InternetName().toLower());
    }

    // A second filling shows the same rows and changes nothing.
    const std::vector<TextEncoding> afterFirst = app().EncodFich;
    DesktopPopupMenu again;
    // The row count checked below only matches if the filling removes this old row first.
    again.AddRow("stale");
    app().CreerEncodPopup(&again);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(app().EncodFich, afterFirst);
    ASSERT_EQ(again.RowCount(), popup.RowCount());
    for (int k = 0; k < again.RowCount(); ++k) EXPECT_EQ(again.RowTextAt(k), popup.RowTextAt(k));
}

TEST_F(EncodingsTest, NilPopupStillReducesTheTable) {
    // With no popup to fill, the call still drops entries from the table. The later call with a
    // real popup must then show exactly that many rows, so the reduction is not applied twice.
    app().CreerEncodPopup(nullptr);
    const size_t reduced = app().EncodFich.size();
    EXPECT_LT(reduced, 107u);
    DesktopPopupMenu popup;
    app().CreerEncodPopup(&popup);
    EXPECT_EQ(popup.RowCount(), static_cast<int>(reduced));
}

TEST_F(EncodingsTest, TableBuiltTwiceIsReportedAndOnlyItsFirstCopyIsOffered) {
    // SetUp has already loaded 107 entries, and this call reports the fact but still appends its
    // own 107, giving 214. The message gives the last index, not a count: -1 for an empty table,
    // 106 for 107 entries.
    AppTest::CreerEncodTab(app());
    ASSERT_EQ(app().EncodFich.size(), 214u);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], "Error ! Please contact the authors.\nCreerEncodTab\nEncodFich should be empty (-1), and has 106 items");

    DesktopPopupMenu popup;
    app().CreerEncodPopup(&popup);
    // The filling adds two messages to the earlier one. The first compares last indexes, 214 - 1 =
    // 213 against 107 - 1 = 106.
    ASSERT_EQ(messages_.size(), 3);
    EXPECT_EQ(messages_[1],
              "Error ! Please contact the authors. CreerEncodPopup\nEncodFich.LastIndex = 213\nTampTab.LastIndex = 106");
    // Only the beginning is compared, so the number that follows is left open.
    EXPECT_TRUE(messages_[2].startsWith("Error ! Please contact the authors. CreerEncodPopup\nFin_iNbre = "));
    const int rows = popup.RowCount();
    // The table now holds the reduced first copy, one entry per row, plus the 107 entries of the
    // second copy, which are not reduced.
    EXPECT_EQ(static_cast<int>(app().EncodFich.size()), rows + 107);  // the second copy stays unshown
    EXPECT_EQ(popup.RowTextAt(0), "UTF8");
}
