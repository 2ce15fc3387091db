/*
 * Checks drawing by reading pixels back. One test saves a picture of a whole window and compares
 * its size and one pixel, two draw into off-screen pictures, and the last swaps the application's
 * palette to see dark mode follow it. The tests share no fixture; the palette is application-wide,
 * so the test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include "GuiTestWindow.h"
#include "framework/Color.h"
#include "framework/DesktopMenuBar.h"
#include "framework/Picture.h"

#include <QDir>
#include <QPointer>
#include <QGuiApplication>
#include <QMenuBar>

namespace {

// Writes the test window to gui-test-window.png in the working directory (the test's build
// folder) for a reviewer to look at.
TEST(Screenshot, TestWindowIsDrawnTidily) {
    // Declared before the window and closed over by nothing else, the bar outlives the window's
    // use of it.
    DesktopMenuBar bar;
    for (const char* m : {"&File", "&Edit", "&Window", "&Help"}) bar.AddMenu(new DesktopMenuItem(QString::fromLatin1(m)));
    QPointer<GuiTestWindow> w = new GuiTestWindow;
    w->SetMenuBar(&bar);
    w->dates->SetValue(true);
    w->toggle->SegmentAt(0).SetSelected(true);
    w->Show();
    const QImage shot = w->grab().toImage();
    const QString file = QDir::current().filePath(QStringLiteral("gui-test-window.png"));
    ASSERT_TRUE(shot.save(file));
    EXPECT_EQ(shot.width(), w->Width());
    // Height() leaves out the menu bar: a content height of 300 under a bar of 22 would give an
    // image 322 high. Image sizes are in device pixels, so this holds at a pixel ratio of 1.
    EXPECT_EQ(shot.height(), w->Height() + w->QtMenuBar()->height());
    // The canvas painted its dot.
    const QPoint dotCentre = w->dot->Widget()->mapTo(w.data(), QPoint(6, 6));
    EXPECT_EQ(shot.pixelColor(dotCentre), QColor(40, 170, 60));
    w->CloseWithoutAsking();
}

TEST(Pictures, MeasureTextAndDrawIntoThePixels) {
    Picture p(60, 20);
    Graphics& g = p.Graphics();
    // A family that does not exist must still give a usable font, or the widths below would mean
    // nothing.
    g.SetFontName(QStringLiteral("No Such Font Family"));
    g.SetFontSize(16);
    const double wide = g.TextWidth(QStringLiteral("WWWW"));
    EXPECT_GT(wide, g.TextWidth(QStringLiteral("iiii")));
    g.SetFontSize(8);
    EXPECT_LT(g.TextWidth(QStringLiteral("WWWW")), wide);
    g.SetDrawingColor(QColor(255, 0, 0));
    g.SetTransparency(70);
    g.FillRectangle(0, 0, 10, 10);
    // Transparency runs from 0 for opaque to 100 for clear, so 70 leaves 255 * 0.3 = 76.5; alphas
    // from 75 to 78 pass, whichever way it is rounded.
    EXPECT_NEAR(p.Image().pixelColor(5, 5).alpha(), 255 * 0.3, 1.5);  // 30 % opaque
    // Outside the filled square the picture is still fully transparent, as it was created.
    EXPECT_EQ(p.Image().pixelColor(30, 5).alpha(), 0);
    EXPECT_TRUE(Picture::Open(QStringLiteral("/nonexistent.png")).IsNull());
}

// A picture drawn smaller than its own size shows its current pixels, also after it was drawn
// into since the last time it was shown.
TEST(Pictures, DrawnSmallerShowsTheirCurrentPixels) {
    Picture art(40, 40);
    const auto fill = [&art](const QColor& c) {
        art.Graphics().SetDrawingColor(c);
        art.Graphics().FillRectangle(0, 0, 40, 40);
    };
    // Each call draws into a new target at half size, so the colour at its centre can only come
    // from the art picture.
    const auto shown = [&art] {
        Picture target(20, 20);
        target.Graphics().DrawPicture(art, 0, 0, 20, 20);
        return target.Image().pixelColor(10, 10);
    };
    fill(QColor(200, 0, 0));
    EXPECT_EQ(shown(), QColor(200, 0, 0));
    // Shown again without a change in between: the repeat must give the same pixels as the first
    // time.
    EXPECT_EQ(shown(), QColor(200, 0, 0));
    // Drawn into after being shown; a scaled copy kept from before would still be red here.
    fill(QColor(0, 0, 200));
    EXPECT_EQ(shown(), QColor(0, 0, 200));
}

TEST(Colors, DarkModeFollowsThePalette) {
    const QPalette saved = QGuiApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    // The checks below are EXPECTs, which do not leave the test on failure, so the saved palette
    // is restored either way.
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(Color::IsDarkMode());
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, QColor(0, 0, 0));
    QGuiApplication::setPalette(light);
    EXPECT_FALSE(Color::IsDarkMode());
    QGuiApplication::setPalette(saved);
    // The fourth argument is transparency, not alpha: 255 means fully clear and gives alpha 0.
    EXPECT_EQ(Color::RGB(255, 0, 0, 255).alpha(), 0);
}

}  // namespace
