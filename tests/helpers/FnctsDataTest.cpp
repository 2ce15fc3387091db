/*
 * Checks where the program's data folder ends up and how the font table is loaded, saved and
 * rebuilt. CreerTabFonts works on the shared list TabFontNoms: mode 0 loads it from the cache
 * file, 1 saves it there and 2 rebuilds it from the installed families, with the index of the
 * wanted font as result. The fixture points the preferences folder at a temporary directory,
 * collects message texts instead of showing boxes, and puts the environment back afterwards. Table
 * and remembered cache are global, so each test has to start from cleared ones.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "common/TestSupport.h"
#include "framework/MessageBox.h"
#include "core/TextEncoding.h"
#include "helpers/FnctsData.h"
#include "helpers/FnctsState.h"

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <QCoreApplication>

namespace fs = std::filesystem;

namespace {

// One of these marks stands in front of each family name, in the table as in the cache file, so
// mid(1) is the bare name. Their order, fixed to proportional, is also the order in which a rescan
// sorts the families.
const QString kFixed = QStringLiteral("\u2338"), kDigitsPunct = QStringLiteral("\u2360"),
              kDigits = QStringLiteral("\u233B"), kProp = QStringLiteral("\u236F");

// Shared surroundings for the tests: the temporary directory is a member, so it still exists while
// TearDown runs.
struct FnctsData : ::testing::Test {
    testsupport::TempDir dir;
    QStringList messages;
    std::string savedXdg;
    bool hadXdg = false;

    void SetUp() override {
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // flag tells an unset variable from one set to an empty text; the two are restored
        // differently.
        if (const char* v = std::getenv("XDG_DATA_HOME")) {
            hadXdg = true;
            savedXdg = v;
        }
        SetMessageBoxTestResponder([this](const QString& t) { messages << t; });
        Fncts::DefAppEncod = Encodings::UTF8();
        Fncts::DossierPref = FolderItem(dir.qpath());
        // Both must go: the list itself and what the helper remembers of the cache file, or a test
        // would see the fonts of the one before.
        Fncts::TabFontNoms.clear();
        Fncts::ResetFontCacheMemory();
    }
    void TearDown() override {
        if (hadXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        // The responder captures this fixture, so it may not outlive it.
        SetMessageBoxTestResponder({});
        Fncts::SetFontFamiliesSource({});
        Fncts::DossierPref = FolderItem();
    }
    // Matches the folder set in SetUp; it is no longer the program's cache path once a test moves
    // DossierPref.
    std::string cache() const { return dir / "FontsList Prefs.txt"; }
};

TEST_F(FnctsData, DataFolderIsFoundOrMadeAndAnEntryInTheWayDoesNotBlock) {
    const std::string name = "fr.Parvane.Velutra Datas";
    struct Case {
        const char* what;
        std::function<void(const std::string& base)> before;
        std::string expected;  // relative to the base
    };
    // Whatever blocks the name is left alone and a number is appended, 1 first and then 2. The
    // dangling link is the subtle case: an existence test that follows links reports nothing
    // there, yet a folder cannot be created under that name.
    const Case cases[] = {
        {"nothing yet, base missing", [](const std::string&) {}, name},
        {"folder present", [&](const std::string& b) { testsupport::writeFile(b + "/" + name + "/Velutra Prefs.txt", "k"); },
         name},
        {"a file in the way", [&](const std::string& b) { testsupport::writeFile(b + "/" + name, "old"); }, name + " 1"},
        {"a dangling link in the way",
         [&](const std::string& b) {
             fs::create_directories(b);
             fs::create_symlink(b + "/gone", b + "/" + name);
         },
         name + " 1"},
        {"file and first replacement in the way",
         [&](const std::string& b) {
             testsupport::writeFile(b + "/" + name, "old");
             testsupport::writeFile(b + "/" + name + " 1", "old");
         },
         name + " 2"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case has its own base two levels down, xdg0/share, xdg1/share and so on, so missing
        // parents have to be created as well.
        const std::string base = dir / ("xdg" + std::to_string(i++)) + "/share";
        setenv("XDG_DATA_HOME", base.c_str(), 1);
        c.before(base);
        // The second round acts as the next start of the program: it must find the folder of the
        // first, not go on from " 1" to " 2".
        for (int launch = 0; launch < 2; ++launch) {
            EXPECT_TRUE(Fncts::DefDossAppDataPref()) << c.what;
            EXPECT_EQ(Fncts::DossierPref.NativePath(), QString::fromStdString(base + "/" + c.expected)) << c.what;
            EXPECT_TRUE(Fncts::DossierPref.IsFolder()) << c.what;
        }
    }
    // The index in the path is the case's place in the table: xdg1 is the folder already present,
    // xdg2 the file in the way.
    EXPECT_EQ(testsupport::readFile(dir / "xdg1/share/" + name + "/Velutra Prefs.txt"), "k");
    EXPECT_EQ(testsupport::readFile(dir / "xdg2/share/" + name), "old");  // kept as it was
    // Where the base did not exist, it is created for the owner alone, mode 0700.
    EXPECT_EQ(fs::status(dir / "xdg0/share").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FnctsData, UnusableApplicationDataFolderGivesNil) {
    // A plain file as data home: no folder can be made below it. The failure shows only in the
    // result and a nil folder, not in a message.
    testsupport::writeFile(dir / "notafolder", "x");
    setenv("XDG_DATA_HOME", (dir / "notafolder").c_str(), 1);
    EXPECT_FALSE(Fncts::DefDossAppDataPref());
    EXPECT_TRUE(Fncts::DossierPref.IsNil());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FnctsData, FontTablesWithoutCacheFile) {
    // With no file to load, the table holds just the system font, marked proportional; Menlo is
    // not in it, so the index falls back to 0.
    EXPECT_EQ(Fncts::CreerTabFonts("Menlo", 0), 0);
    EXPECT_EQ(Fncts::TabFontNoms, QStringList({kProp + "System"}));
    EXPECT_EQ(Fncts::TabFontTailles, QStringList({"0", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}));
    EXPECT_EQ(Fncts::TabFontHauts, QStringList({"0", "+1", "+2", "+3", "+4", "+5", "+6"}));
    // Saving writes one entry per line, mark included, each ended by a single line feed.
    EXPECT_EQ(Fncts::CreerTabFonts("", 1), 0);
    EXPECT_EQ(testsupport::readFile(cache()), "\u236FSystem\n");
}

TEST_F(FnctsData, CacheFileIsCleanedAndTheSystemFontPutFirst) {
    struct Case {
        std::string file;
        const char* name;
        QStringList table;
        int index;
    };
    // In the first case the tab is dropped, giving ArialBold; the lone carriage return ends that
    // line, and the x after it goes because it has no mark. System moves from last to first with
    // its own mark, which puts Osaka at index 2, found regardless of case. In the second, System
    // is absent and gets added as proportional, and an unknown name gives 0. In the third, two
    // System entries with different marks both stay, the later one in front. The fourth has no
    // usable line and yields the default table.
    const Case cases[] = {
        {"\u2338Menlo\r\n\u2360Osaka\r\n\n\u236FArial\tBold\rx\n\u236FTimes\n\u233BSystem\n", "osaka",
         {kDigits + "System", kFixed + "Menlo", kDigitsPunct + "Osaka", kProp + "ArialBold", kProp + "Times"}, 2},
        {"\u2338Menlo\n\u236FTimes\n", "Helvetica", {kProp + "System", kFixed + "Menlo", kProp + "Times"}, 0},
        {"\u236FSystem\n\u2338System\n", "system", {kFixed + "System", kProp + "System"}, 0},
        {"\n\nx\n", "", {kProp + "System"}, 0},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(cache(), c.file);
        Fncts::TabFontNoms.clear();
        EXPECT_EQ(Fncts::CreerTabFonts(c.name, 0), c.index) << c.file;
        EXPECT_EQ(Fncts::TabFontNoms, c.table) << c.file;
    }
}

TEST_F(FnctsData, SavingRewritesOnlyAChangedList) {
    // Line ends and tabs alone do not count as a change.
    const std::string file = "\u233BSystem\r\n\u2338Me\tnlo\r\n";
    testsupport::writeFile(cache(), file);
    // Loading cleans the tab out of "Me\tnlo", so table and file differ in bytes though not in
    // content; saving must then leave the file as it is.
    Fncts::CreerTabFonts("", 0);
    Fncts::CreerTabFonts("", 1);
    EXPECT_EQ(testsupport::readFile(cache()), file);

    // A real addition rewrites the whole file, this time with the cleaned names and plain line
    // feeds.
    Fncts::TabFontNoms.append(kProp + "Times");
    Fncts::CreerTabFonts("", 1);
    EXPECT_EQ(testsupport::readFile(cache()), "\u233BSystem\n\u2338Menlo\n\u236FTimes\n");
}

TEST_F(FnctsData, RescanClassifiesAndSurvivesTheRoundTrip) {
    // Five families go in and four entries come out: the empty name is dropped and System is not
    // listed twice.
    Fncts::SetFontFamiliesSource([] { return QStringList({"", "System", "Monospace", "Sans Serif", "Serif"}); });
    const int index = Fncts::CreerTabFonts("serif", 2);
    const QStringList scanned = Fncts::TabFontNoms;
    ASSERT_EQ(scanned.size(), 4);
    EXPECT_EQ(scanned.at(0).mid(1), QStringLiteral("System"));
    const QString marks = kFixed + kDigitsPunct + kDigits + kProp;
    // indexOf gives -1 for a character that is none of the four marks. Which mark a family gets
    // depends on the machine's fonts, so only membership and order are checked.
    for (int i = 0; i < scanned.size(); ++i) EXPECT_GE(marks.indexOf(scanned.at(i).left(1)), 0);
    // Starts at 2 so that the first pair compared is 1 and 2; entry 0 is the system font, which
    // leads whatever its class.
    for (int i = 2; i < scanned.size(); ++i)  // after the system font, in class order
        EXPECT_LE(marks.indexOf(scanned.at(i - 1).left(1)), marks.indexOf(scanned.at(i).left(1))) << i;
    EXPECT_EQ(scanned.at(index).mid(1), QStringLiteral("Serif"));
    EXPECT_EQ(Fncts::CreerTabFonts("Gone", 2), 0);

    Fncts::CreerTabFonts("", 1);
    // Emptied so that the table compared below can only come from the file just written.
    Fncts::TabFontNoms.clear();
    EXPECT_EQ(Fncts::CreerTabFonts("Serif", 0), index);
    EXPECT_EQ(Fncts::TabFontNoms, scanned);
}

// An unknown mode changes neither table nor file; it reports its number and returns 0.
TEST_F(FnctsData, UnknownModeOnlyReports) {
    Fncts::TabFontNoms = {kProp + "System"};
    EXPECT_EQ(Fncts::CreerTabFonts("x", 3), 0);
    EXPECT_EQ(Fncts::TabFontNoms, QStringList({kProp + "System"}));
    EXPECT_EQ(messages, QStringList({"Error ! Please contact the authors, Fncts - CreerTabFonts. CetInd = 3"}));
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(FnctsData, ApplicationFolderIsTheExecutablesFolder) {
    EXPECT_EQ(Fncts::RetDossCetApp().NativePath(), QCoreApplication::applicationDirPath());
}

}  // namespace
