#include "MainWinTestSupport.h"

#include "framework/Graphics.h"

#include <QApplication>
#include <QFontMetricsF>

namespace {

class PathLabels : public ::testing::Test {
protected:
    class WinMain* w = WinMain();
    QString before = w->StTextLire(w->StTextDossSource->Text());
    void TearDown() override { WinMainTestAccess::StTextEcrire(*w, w->StTextDossSource, before); }

    double Width(const QString& text, double size) const {
        return QFontMetricsF(Graphics::FontFor(w->StTextDossSource->FontName(), size)).horizontalAdvance(text);
    }
    // A path whose width at 12 points is about `factor` times the usable line width.
    QString PathOfWidth(double factor) const {
        const double usable = w->StTextDossSource->Width() - 5;
        QString p = QStringLiteral("/home");
        while (Width(p, 12) < factor * usable) p += QStringLiteral("/Dossier ");
        return p;
    }
};

}  // namespace

// Each path is wrapped into lines that fit the label (smaller type past two lines' worth) and
// read back exactly as written.
TEST_F(PathLabels, WrapAndReadBack) {
    const double usable = w->StTextDossSource->Width() - 5;
    struct Case {
        const char* what;
        QString path;
        double size;
        bool wrapped;
    };
    const Case cases[] = {
        {"placeholder", Localisation::Txt_Attente(), 12, false},
        {"empty", QString(), 12, false},
        {"short", QStringLiteral("/home/me/Photos"), 12, false},
        {"two lines' worth", PathOfWidth(1.6), 12, true},
        {"very long", PathOfWidth(2.6), 9, true},
        {"ampersands", QStringLiteral("/home/R&D/a&&b"), 12, false},
        {"line end in a name", QStringLiteral("/tmp/odd\nname"), 12, true},
        {"characters beyond the basic plane", PathOfWidth(1.2) + QStringLiteral("/\U0001F600\U0001F600\U0001F600"), 12,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (DesktopLabel* label : {w->StTextDossSource, w->StTextDossCible}) {
            WinMainTestAccess::StTextEcrire(*w, label, c.path);
            EXPECT_EQ(label->FontSize(), c.size);
            const QString shown = label->Text();
            EXPECT_EQ(shown.contains(u'\n'), c.wrapped);
            for (const QString& line : shown.split(u'\n')) {
                EXPECT_LE(Width(line, c.size), usable) << line.toStdString();
                EXPECT_FALSE(line.isEmpty() && !c.path.isEmpty());
            }
            EXPECT_EQ(w->StTextLire(shown), c.path);
        }
    }
    // Our labels show "&" as it is.
    WinMainTestAccess::StTextEcrire(*w, w->StTextDossSource, QStringLiteral("/R&D"));
    EXPECT_EQ(w->StTextDossSource->Text(), QStringLiteral("/R&D"));
}

// Each line is the longest beginning of what is left that fits.
TEST_F(PathLabels, LinesAreAsLongAsTheyFit) {
    const QString path = PathOfWidth(1.8);
    WinMainTestAccess::StTextEcrire(*w, w->StTextDossSource, path);
    const QStringList lines = w->StTextDossSource->Text().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.join(QString()), path);
    const double usable = w->StTextDossSource->Width() - 5;
    for (int k = 0; k + 1 < lines.size(); ++k) EXPECT_GT(Width(lines[k] + lines[k + 1].left(1), 12), usable);
}

// Writing a path again leaves the label as it is, but a label whose width or font changed since
// has the path wrapped anew.
TEST_F(PathLabels, APathWrittenAgainIsWrappedAnewOnlyWhenItsRoomChanged) {
    const QString path = PathOfWidth(1.5);
    DesktopLabel* label = w->StTextDossSource;
    WinMainTestAccess::StTextEcrire(*w, label, path);
    const QString first = label->Text();
    WinMainTestAccess::StTextEcrire(*w, label, path);
    EXPECT_EQ(label->Text(), first);

    const int width = label->Width();
    label->SetWidth(width / 2);
    WinMainTestAccess::StTextEcrire(*w, label, path);
    EXPECT_GT(label->Text().count(u'\n'), first.count(u'\n'));
    for (const QString& line : label->Text().split(u'\n')) EXPECT_LE(Width(line, label->FontSize()), width / 2 - 5);
    label->SetWidth(width);
    WinMainTestAccess::StTextEcrire(*w, label, path);
    EXPECT_EQ(label->Text(), first);

    const QString font = label->FontName();
    label->SetFontName(QStringLiteral("Monospace"));
    WinMainTestAccess::StTextEcrire(*w, label, path);
    const double usable = width - 5;
    for (const QString& line : label->Text().split(u'\n'))
        EXPECT_LE(QFontMetricsF(Graphics::FontFor(label->FontName(), label->FontSize())).horizontalAdvance(line), usable);
    label->SetFontName(font);
    EXPECT_EQ(w->StTextLire(label->Text()), path);
}

// A text not written by the label writer gives its characters back without the line ends.
TEST_F(PathLabels, ForeignTextLosesOnlyLineEnds) {
    EXPECT_EQ(w->StTextLire(QStringLiteral("/a/b\nc/d\n")), QStringLiteral("/a/bc/d"));
}

// Whatever the desktop's font, a path shown at either designed size stays inside its label, so
// no line slips under the folder button below it.
TEST_F(PathLabels, WrappedPathsStayInsideTheLabelAtAnElevenPointDesktopFont) {
    const QFont saved = QApplication::font();
    QFont desktop = saved;
    desktop.setPointSize(11);
    QApplication::setFont(desktop);
    for (double factor : {0.5, 1.5, 1.9, 2.5}) {
        SCOPED_TRACE(factor);
        WinMainTestAccess::StTextEcrire(*w, w->StTextDossSource, PathOfWidth(factor));
        const QFontMetrics fm(w->StTextDossSource->font());
        EXPECT_EQ(fm.height(), QFontMetrics(Graphics::FontFor(w->StTextDossSource->FontName(),
                                                              w->StTextDossSource->FontSize())).height());
        const int lines = int(w->StTextDossSource->Text().count(u'\n')) + 1;
        EXPECT_LE(lines * fm.height(), w->StTextDossSource->Height()) << lines << " lines";
    }
    QApplication::setFont(saved);
}
