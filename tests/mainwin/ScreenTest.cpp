// Where the windows stand on the screen after start-up. CTest runs these on the screens of small
// laptops and of a large display as well (tests/mainwin/CMakeLists.txt).
#include "MainWinTestSupport.h"

#include "common/AppTestMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopUIControl.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {

struct Framed {
    QRect frame;
    QRect titleBar;  // with the window's menu bar
};

Framed FrameOf(const DesktopWindow* w) {
    const QMargins c = Fncts::Cadre(w);
    const QRect frame = QRect(w->Left(), w->Top(), w->Width(), w->Height()).marginsAdded(c);
    return {frame, QRect(frame.left(), frame.top(), frame.width(), c.top())};
}

// The places start-up gave the main and settings windows, before any test moves them.
Framed g_main, g_settings;
const OnAppStarted g_hook([] {
    g_main = FrameOf(WinMain());
    g_settings = FrameOf(WinRegl());
});

// The windows as a person sees them on the screen: each title bar a dark band over its frame.
void SaveScreen(const QRect& screen, const std::vector<DesktopWindow*>& windows) {
    QImage shot(screen.size(), QImage::Format_RGB32);
    shot.fill(QColor(90, 110, 130));
    QPainter p(&shot);
    for (DesktopWindow* w : windows) {
        const Framed f = FrameOf(w);
        p.fillRect(f.frame.translated(-screen.topLeft()), QColor(60, 60, 60));
        p.drawImage(QPoint(w->Left(), w->Top()) - screen.topLeft(), w->Content()->grab().toImage());
        p.setPen(Qt::white);
        p.drawText(f.titleBar.translated(-screen.topLeft()).adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   w->Title());
    }
    p.end();
    EXPECT_TRUE(shot.save(QDir::current().filePath(
        QStringLiteral("screen-%1x%2.png").arg(screen.width()).arg(screen.height()))));
}

}  // namespace

// On any screen of at least 1024 by 600 the program starts, with the main window's and the
// settings window's title bars on the screen and as much of each as the screen holds. Where the
// screen has room below or beside the main window, the settings window covers none of its
// controls nor its title bar, and below is where it goes when there is room for it there.
TEST(MainWinScreen, WindowsStandOnTheScreenBesideEachOther) {
    class WinMain* w = WinMain();
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    ASSERT_TRUE(w->Visible());

    for (const Framed* f : {&g_main, &g_settings}) {
        EXPECT_TRUE(screen.contains(f->titleBar)) << f->frame.x() << "," << f->frame.y();
        EXPECT_GE(f->frame.left(), screen.left());
        EXPECT_LE(f->frame.right(), screen.right());
        // As much of it as the screen holds: a frame taller than the screen starts at its top.
        if (f->frame.height() > screen.height()) {
            EXPECT_EQ(f->frame.top(), screen.top());
        } else {
            EXPECT_LE(f->frame.bottom(), screen.bottom());
        }
    }

    EXPECT_FALSE(g_settings.frame.intersects(g_main.titleBar));
    constexpr int kGap = 8;
    const bool roomBelow = g_main.frame.bottom() + kGap + g_settings.frame.height() <= screen.bottom();
    const bool roomBeside = g_main.frame.right() + kGap + g_settings.frame.width() <= screen.right() ||
                            g_main.frame.left() - kGap - g_settings.frame.width() >= screen.left();
    if (roomBelow) {
        EXPECT_GT(g_settings.frame.top(), g_main.frame.bottom());
    }
    if (roomBelow || roomBeside) {
        for (const DesktopUIControl* c : w->Controls()) {
            if (!c->Visible()) continue;
            const QRect r(w->Left() + c->Left(), w->Top() + c->Top(), c->Width(), c->Height());
            EXPECT_FALSE(g_settings.frame.intersects(r)) << c->Name().toStdString();
        }
    }

    class WinRegl* r = WinRegl();
    const bool wasVisible = r->Visible();
    r->Show();
    SaveScreen(QGuiApplication::primaryScreen()->geometry(), {w, r});
    if (!wasVisible) r->Hide();
}
