// Every text the program shows draws with the fonts any desktop it runs on has: the DejaVu fonts
// of fonts-dejavu-core, which the packages bring. The check runs in a child of this test program
// whose fontconfig knows those fonts alone, as a desktop without a CJK or symbol font does.
#include "log/LogTestSupport.h"

#include "common/TestSupport.h"
#include "prefs/PrefsFormat.h"
#include "texts/Localisation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>

#include <unistd.h>

namespace {

constexpr const char* kChildMark = "VELUTRA_TEST_CORE_FONTS_ONLY";

// Code points that draw nothing of their own: line breaks, tabs, format characters and the
// variation selectors that follow some log symbols.
bool DrawsNothing(char32_t u) {
    const QChar::Category c = QChar::category(u);
    return c == QChar::Other_Control || c == QChar::Other_Format || (u >= 0xFE00 && u <= 0xFE0F);
}

// The code points of text that none of the fonts has, as "U+XXXX" words.
QString Missing(const QString& text, const std::vector<QFontMetrics>& fonts) {
    QStringList missing;
    for (const char32_t u : text.toUcs4()) {
        if (DrawsNothing(u)) continue;
        const bool drawn = std::any_of(fonts.begin(), fonts.end(), [u](const QFontMetrics& f) { return f.inFontUcs4(u); });
        if (!drawn) missing << QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
    }
    return missing.join(u' ');
}

// In the child: every interface text in both languages, and the log's symbols as the list
// draws them.
void CheckEveryShownText() {
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    std::vector<QFontMetrics> fonts;
    for (const QString& family : families) {
        // The test's fontconfig is the one in force: every family, generic ones included, is DejaVu.
        const QFont font(family);
        ASSERT_TRUE(QFontInfo(font).family().startsWith(QLatin1String("DejaVu"))) << family.toStdString();
        fonts.emplace_back(font);
    }
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        for (const char* language : {"fr", "en"}) {
            const QString missing = Missing(t.accessor(QString::fromLatin1(language)), fonts);
            EXPECT_TRUE(missing.isEmpty()) << t.name.toStdString() << " (" << language << "): " << missing.toStdString();
        }
    }
    QStringList symbols = prefs::DefaultSymbols().split(u'\t');
    // The marks the walk writes after the error mark in a direction cell, and the box button.
    symbols << QStringLiteral("4\u25FC\u25FB\uFE0E\uFE0E") << QStringLiteral("5\u29D7\u29D6\uFE0E\uFE0E")
            << QStringLiteral("6\u00BB\u25FC") << QStringLiteral("✓");
    for (const QString& symbol : symbols) {
        const QString missing = Missing(WinLog::ShownSymbols(symbol), fonts);
        EXPECT_TRUE(missing.isEmpty()) << symbol.toStdString() << ": " << missing.toStdString();
    }
}

}  // namespace

TEST(CoreFontsGlyphs, EveryShownTextDrawsWithTheCoreFontsAlone) {
    if (qEnvironmentVariableIsSet(kChildMark)) return CheckEveryShownText();

    // The fonts of fonts-dejavu-core, and a fontconfig that knows them only.
    testsupport::TempDir dir;
    const QString folder = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                             "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}) {
        ASSERT_TRUE(QFile::exists(folder + QLatin1String(name))) << name << ": fonts-dejavu-core is missing";
        ASSERT_EQ(::symlink((folder + QLatin1String(name)).toLocal8Bit().constData(), (dir / name).c_str()), 0);
    }
    testsupport::writeFile(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                               "<fontconfig>\n  <dir>" + dir.path() + "</dir>\n  <cachedir>" +
                                                   dir.path() + "/cache</cachedir>\n</fontconfig>\n");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), QString::fromStdString(dir / "fonts.conf"));
    env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    env.insert(QStringLiteral("VELUTRA_TEST_LANGUAGE"), QStringLiteral("en"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CoreFontsGlyphs.EveryShownTextDrawsWithTheCoreFontsAlone")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The list draws look-alikes; the journal, the list's texts and so the saved log keep the symbols.
TEST_F(LogWindowTest, LookAlikesAreDrawnAndTheSymbolsKept) {
    EXPECT_EQ(WinLog::ShownSymbols(QStringLiteral("＜ー＞")), QStringLiteral("<\u2212>"));
    EXPECT_EQ(WinLog::ShownSymbols(QStringLiteral("ー＞")), QStringLiteral("\u2212>"));
    EXPECT_EQ(WinLog::ShownSymbols(QStringLiteral("#5\u29D7\u29D6\uFE0E\uFE0E")),
              QStringLiteral("#5\u29D3\u22C8\uFE0E\uFE0E"));
    EXPECT_EQ(WinLog::ShownSymbols(QStringLiteral("―⊠")), QStringLiteral("―⊠"));
    SetJournal({{QStringLiteral("Copie_Src->Cib"), QStringLiteral("◊+"), QStringLiteral("txt"), QStringLiteral(":a"),
                 QStringLiteral("ー＞"), QStringLiteral(":")}});
    w->AfficherJournal(true);
    EXPECT_EQ(w->ListBoxLog->CellTextAt(0, 5), QStringLiteral("ー＞"));
    EXPECT_TRUE(WinLog::LogFileText(QString(), QString(), QString(), *w->ListBoxLog).contains(QStringLiteral("\tー＞\t")));
}
