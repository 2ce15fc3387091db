// Where the windows stand on the screen after start-up. CTest runs these on the screens of small
// laptops and of a large display as well (tests/mainwin/CMakeLists.txt).
#include "MainWinTestSupport.h"

#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "common/AppTestMain.h"
#include "common/Screenshots.h"
#include "config/WinRegl.h"
#include "dialogs/WinInfos.h"
#include "dialogs/WinPrefs.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopScrollbar.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopUIControl.h"
#include "prefs/PrefsFormat.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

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

// The places start-up gave the main, settings and batch windows and the log window's list,
// before any test moves them.
Framed g_main, g_settings;
QRect g_batch;
const OnAppStarted g_hook([] {
    g_main = FrameOf(WinMain());
    g_settings = FrameOf(WinRegl());
    g_batch = Fncts::Encadrement(WinMain(), BatchReglages().Place);
});

// A notch of the wheel turned down, delivered to `target`: the window or scroll area the controls
// under the pointer pass it up to (a test cannot make the event come from the device, and only
// such an event travels up by itself).
void Wheel(QWidget* target) {
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Whether the screen holds a frame of `size` beside or below `main`, clear of it.
bool RoomBesideOrBelow(const QRect& screen, const QRect& main, QSize size) {
    return screen.right() - main.right() >= size.width() || main.left() - screen.left() >= size.width() ||
           screen.bottom() - main.bottom() >= size.height();
}

// The windows as a person sees them on the screen: each title bar a dark band over its frame.
void SaveScreen(const QRect& screen, const std::vector<DesktopWindow*>& windows, const QString& name = QStringLiteral("screen")) {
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
        QStringLiteral("%1-%2x%3.png").arg(name).arg(screen.width()).arg(screen.height()))));
}

// The shown windows from the back of the stack to its front, as the window list has them.
std::vector<DesktopWindow*> Stacked() {
    std::vector<DesktopWindow*> stack;
    for (int i = DesktopApplication::WindowCount() - 1; i >= 0; --i) {
        DesktopWindow* x = DesktopApplication::WindowAt(i);
        if (x->Visible() && !x->isMinimized()) stack.push_back(x);
    }
    return stack;
}

// How much of the width of each shown window's title bar the windows in front of it hide.
int HiddenOfTitleBar(const std::vector<DesktopWindow*>& stack, std::size_t at) {
    const QRect bar = FrameOf(stack[at]).titleBar;
    QRegion hidden;
    for (std::size_t i = at + 1; i < stack.size(); ++i) hidden |= QRegion(FrameOf(stack[i]).frame) & bar;
    int area = 0;
    for (const QRect& r : hidden) area += r.width() * r.height();
    return (area + bar.height() - 1) / bar.height();
}

// The program's shown windows as a person sees them, stacked as they are: where the screen leaves
// room for a cascade (1024 by 600 and more) no title bar has any part hidden by another window;
// on a smaller one none lies within the main window's frame, where a click on the main window
// would hide it whole, and some of each title bar is in view.
void ExpectTitleBarsInView(const char* when) {
    SCOPED_TRACE(when);
    const QRect screen = Fncts::EcranDispo();
    const bool cascade = screen.width() >= 1024 && screen.height() >= 600;
    const std::vector<DesktopWindow*> stack = Stacked();
    const QRect main = FrameOf(WinMain()).frame;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const Framed f = FrameOf(stack[i]);
        const int hidden = HiddenOfTitleBar(stack, i);
        SCOPED_TRACE(testing::Message() << stack[i]->Title().toStdString() << ", " << stack.size() - 1 - i
                                        << " from the front: " << hidden << " of " << f.titleBar.width()
                                        << " px of its title bar hidden");
        if (cascade) {
            EXPECT_EQ(hidden, 0);
        } else {
            EXPECT_LT(hidden, f.titleBar.width());
            if (stack[i] != WinMain()) {
                EXPECT_FALSE(main.contains(f.frame));
            }
        }
    }
}

// Pictures of the shown windows stacked as they are, in light and dark: <name>-light-WxH.png and
// <name>-dark-WxH.png.
void SaveStacked(const QString& name) {
    const QPalette light = QApplication::palette();
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", testsupport::darkPalette(light)}}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        SaveScreen(QGuiApplication::primaryScreen()->geometry(), Stacked(), name + QLatin1Char('-') + QLatin1String(scheme));
    }
    QApplication::setPalette(light);
}

// "Bring All to Front", as the menu gives it, and the activation it asks for.
void BringAllToFront() {
    Fncts::TteFenPplan();
    ASSERT_TRUE(testsupport::waitFor([] { return DesktopApplication::WindowAt(0)->isActiveWindow(); }));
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

// Whatever part of the main window the screen leaves out can be brought into view, by the scroll
// bar and by the wheel over the window's controls: the Synchronise button at its bottom included.
TEST(MainWinScreen, BottomOfTheMainWindowScrollsIntoView) {
    class WinMain* w = WinMain();
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    DesktopScrollbar* bar = w->ScrollBarWM;
    const auto shown = [&] {
        const QRect r(w->PushButtSync->Left(), w->PushButtSync->Top(), w->PushButtSync->Width(),
                      w->PushButtSync->Height());
        return QRect(0, 0, w->Width(), w->Height()).contains(r) && screen.contains(r.translated(w->Left(), w->Top()));
    };
    ASSERT_EQ(bar->Value(), 0);

    bar->SetValue(bar->MaximumValue());
    EXPECT_TRUE(shown());
    bar->SetValue(0);
    EXPECT_EQ(w->PushButtSync->Top(), 603);

    // Notch by notch, as a person turns the wheel over the window.
    for (int notch = 0; notch < 40 && !shown(); ++notch) Wheel(w);
    EXPECT_TRUE(shown());
    bar->SetValue(0);
}

// After a first launch the log window opens where the main window, in front during a run, hides
// none of its list wherever the screen has room for that; and always with its title bar on the
// screen.
TEST(MainWinScreen, LogListBesideTheMainWindowAfterAFirstLaunch) {
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    class WinMain* w = WinMain();
    ASSERT_FALSE(w->SegButtAffLog->SegmentAt(0).Selected());
    ASSERT_EQ(app().WinLogC[0], -1);  // no stored place
    w->SegButtAffLog->SegmentAt(0).SetSelected(true);
    w->SegButtAffLog_Pressed(0);
    DesktopWindow* log = AppWindows().WinLog();
    ASSERT_TRUE(log->Visible());
    const DesktopUIControl* list = log->Control(QStringLiteral("ListBoxLog"));
    const QRect shown(log->Left() + list->Left(), log->Top() + list->Top(), list->Width(), list->Height());
    const QRect frame = Fncts::Encadrement(log);
    EXPECT_TRUE(screen.contains(Fncts::BarreTitre(log, frame)));
    if (RoomBesideOrBelow(screen, g_main.frame, frame.size())) {
        EXPECT_FALSE(shown.intersects(g_main.frame));
    }
    SaveScreen(QGuiApplication::primaryScreen()->geometry(), {w, log}, QStringLiteral("log"));
    w->SegButtAffLog->SegmentAt(0).SetSelected(false);
    w->SegButtAffLog_Pressed(0);
}

// The batch window's place covers neither the main window nor the settings window where the
// screen has room for the three.
TEST(MainWinScreen, BatchWindowClearOfTheMainAndSettingsWindows) {
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    EXPECT_TRUE(screen.contains(g_batch.topLeft()));
    EXPECT_LE(g_batch.bottom(), screen.bottom());  // its height fits the screen
    const QRect both = g_main.frame.united(g_settings.frame);
    if (RoomBesideOrBelow(screen, both, g_batch.size())) {
        EXPECT_FALSE(g_batch.intersects(g_main.frame));
        EXPECT_FALSE(g_batch.intersects(g_settings.frame));
    }
}

// Where each window opens on this screen, with no place of its own stored: the main, settings,
// batch and log windows, placed in that order. One that the screen has room for beside or below
// those before it covers none of them; on a screen of 1024 by 600 or more, one it has not covers
// none of their title bars nor their first controls. Each shows its own title bar on the screen.
// The four are drawn as a person sees them, in light and dark (all-light-WxH.png, all-dark-WxH.png).
TEST(MainWinScreen, EachWindowOpensClearOfTheOthersOrBelowTheirTitleBars) {
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    App& a = app();
    const std::vector<std::int16_t> logPlace = a.WinLogC;
    a.WinLogC = {-1, -1, 0, 0};
    class WinMain* w = WinMain();
    DesktopWindow* batch = AppWindows().WinBatch();
    WinRegl()->Show();
    batch->Show();
    // The log window the test before closed is gone before this one opens its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->SegButtAffLog->SegmentAt(0).SetSelected(true);
    w->SegButtAffLog_Pressed(0);
    DesktopWindow* log = AppWindows().WinLog();
    ASSERT_TRUE(testsupport::waitFor([&] { return log->Visible(); }));
    const std::vector<DesktopWindow*> windows{w, WinRegl(), batch, log};
    for (std::size_t i = 1; i < windows.size(); ++i) {
        const Framed f = FrameOf(windows[i]);
        SCOPED_TRACE(windows[i]->Title().toStdString());
        EXPECT_TRUE(screen.contains(f.titleBar)) << f.frame.x() << "," << f.frame.y();
        QRect before;
        for (std::size_t j = 0; j < i; ++j) before |= FrameOf(windows[j]).frame;
        const bool room = RoomBesideOrBelow(screen, before, f.frame.size());
        for (std::size_t j = 0; j < i; ++j) {
            const Framed e = FrameOf(windows[j]);
            SCOPED_TRACE(windows[j]->Title().toStdString());
            if (room) {
                EXPECT_FALSE(f.frame.intersects(e.frame));
            }
            // Its first controls: the top left corners of those in its first row.
            const DesktopUIControl* first = nullptr;
            for (const DesktopUIControl* c : windows[j]->Controls())
                if (c->Visible() && (!first || c->Top() < first->Top())) first = c;
            ASSERT_NE(first, nullptr);
            if (screen.width() < 1024 || screen.height() < 600) continue;
            EXPECT_FALSE(f.frame.intersects(e.titleBar));
            for (const DesktopUIControl* c : windows[j]->Controls()) {
                if (!c->Visible() || c->Top() > first->Top() + 10) continue;
                const QPoint corner(windows[j]->Left() + c->Left(), windows[j]->Top() + c->Top());
                EXPECT_FALSE(f.frame.contains(corner)) << c->Name().toStdString();
            }
        }
    }
    const QPalette light = QApplication::palette();
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", testsupport::darkPalette(light)}}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        SaveScreen(QGuiApplication::primaryScreen()->geometry(), windows, QStringLiteral("all-%1").arg(QLatin1String(scheme)));
    }
    QApplication::setPalette(light);
    w->SegButtAffLog->SegmentAt(0).SetSelected(false);
    w->SegButtAffLog_Pressed(0);
    batch->Hide();
    WinRegl()->Hide();
    a.WinLogC = logPlace;
}

// Every control of the other windows can be brought onto the screen: a window too tall for it
// shows what it holds and scrolls the rest, by its bar and by the wheel.
TEST(MainWinScreen, EveryControlOfTheOtherWindowsCanBeReached) {
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    class WinPrefs* prefs = WinPrefs();
    class WinInfos* about = WinInfos();
    DesktopWindow* batch = AppWindows().WinBatch();
    const bool batchShown = batch->Visible();
    const std::vector<DesktopWindow*> windows{prefs, about, WinRegl(), batch, AppWindows().WinLog()};
    for (DesktopWindow* x : windows) {
        SCOPED_TRACE(x->Title().toStdString());
        x->Show();
        QScrollArea* area = x->findChild<QScrollArea*>();
        QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
        const auto visible = [&] {
            const QWidget* view = area ? area->viewport() : x->Content();
            return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).intersected(screen);
        };
        const auto reached = [&](const DesktopUIControl* c) {
            return visible().contains(QRect(c->Widget()->mapToGlobal(QPoint(0, 0)), c->Widget()->size()));
        };
        for (const DesktopUIControl* c : x->Controls()) {
            // The batch window's keyboard holder is an invisible canvas past its bottom edge.
            if (!c->Visible() || c->Name() == QLatin1String("CanvFocus")) continue;
            SCOPED_TRACE(c->Name().toStdString());
            bool seen = reached(c);
            if (bar && !seen) {
                bar->setValue(bar->maximum());
                seen = reached(c);
                bar->setValue(0);
            }
            EXPECT_TRUE(seen);
        }
        if (bar) {
            // The wheel over the window scrolls it as the bar does.
            Wheel(area->viewport());
            EXPECT_GT(bar->value(), 0);
            bar->setValue(0);
        }
    }
    SaveScreen(QGuiApplication::primaryScreen()->geometry(), {WinMain(), WinRegl(), batch, prefs}, QStringLiteral("windows"));
    prefs->PushButtAnnuler_Pressed();
    about->CloseWithoutAsking();
    Fncts::DrapMenu = true;
    if (!batchShown) batch->Hide();
    WinRegl()->Hide();
}

namespace {

// A follower window of the main window, opened and closed by its toggle there.
struct Follower {
    const char* name;
    DesktopSegmentedButton* WinMain::*toggle;
    void (WinMain::*pressed)(int);
    std::function<DesktopWindow*()> window;
};

const Follower kFollowers[] = {
    {"settings", &WinMain::SegButtAffRegl, &WinMain::SegButtAffRegl_Pressed, [] { return WinRegl(); }},
    {"batch", &WinMain::SegButtAffBatch, &WinMain::SegButtAffBatch_Pressed, [] { return AppWindows().WinBatch(); }},
    {"log", &WinMain::SegButtAffLog, &WinMain::SegButtAffLog_Pressed, [] { return AppWindows().WinLog(); }},
};

// The user clicks the toggle of `f` on the main window: the click brings the main window forward
// first. Returns the window once the activation it asked for has come.
DesktopWindow* Toggle(const Follower& f, bool on) {
    class WinMain* w = WinMain();
    w->Show();
    (w->*f.toggle)->SegmentAt(0).SetSelected(on);
    (w->*f.pressed)(0);
    if (!on) {
        // A closed log window is gone before the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return nullptr;
    }
    DesktopWindow* x = f.window();
    EXPECT_TRUE(x->Visible());
    EXPECT_TRUE(testsupport::waitFor([x] { return x->isActiveWindow(); }));
    return x;
}

// Closes the follower windows that an earlier test left shown.
void CloseFollowers() {
    for (const Follower& f : kFollowers)
        if ((WinMain()->*f.toggle)->SegmentAt(0).Selected() || f.toggle != &WinMain::SegButtAffLog) Toggle(f, false);
}

}  // namespace

// The settings, batch and log windows opened in every order, each by its toggle on the main
// window: after each opening, and after "Bring All to Front", every title bar stays in view (as
// ExpectTitleBarsInView says for this screen). The four are drawn stacked as the last order left
// them, in light and dark (stacked-light-WxH.png, stacked-dark-WxH.png).
TEST(MainWinScreen, TitleBarsInViewWhateverTheOpeningOrder) {
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    CloseFollowers();
    std::vector<int> order{0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << "opened: " << kFollowers[order[0]].name << ", " << kFollowers[order[1]].name
                                        << ", " << kFollowers[order[2]].name);
        for (const int k : order) {
            SCOPED_TRACE(kFollowers[k].name);
            ASSERT_NE(Toggle(kFollowers[k], true), nullptr);
            ExpectTitleBarsInView("opened");
        }
        BringAllToFront();
        ExpectTitleBarsInView("brought to the front");
        if (order == std::vector<int>{2, 1, 0}) SaveStacked(QStringLiteral("stacked"));
        for (const int k : order) Toggle(kFollowers[k], false);
    } while (std::next_permutation(order.begin(), order.end()));
}

namespace {

// Moves a shown window by its content's top left corner, as the user drops it there.
void Drop(DesktopWindow* x, QPoint at) {
    x->SetLeft(at.x());
    x->SetTop(at.y());
}

}  // namespace

// A session quits with the settings, batch and log windows shown, where they opened or dropped by
// the user over one another (the settings window inside the main window's frame, each of the
// others over the title bar of the one before it); the program launched again with its preferences
// shows them with every title bar in view, and so does "Bring All to Front" (checked in the launched
// copy, MainWinRelaunch).
TEST(MainWinScreen, TitleBarsInViewAfterARelaunch) {
    const QRect screen = Fncts::EcranDispo();
    SCOPED_TRACE(testing::Message() << "screen " << screen.width() << "x" << screen.height());
    App& a = app();
    const bool openLog = a.OuvLogLch;
    a.OuvLogLch = true;
    class WinMain* w = WinMain();
    CloseFollowers();
    for (const bool dropped : {false, true}) {
        const QString name = dropped ? QStringLiteral("dropped") : QStringLiteral("placed");
        SCOPED_TRACE(name.toStdString());
        std::vector<DesktopWindow*> shown;
        for (const Follower& f : kFollowers) shown.push_back(Toggle(f, true));
        ASSERT_EQ(std::count(shown.begin(), shown.end(), nullptr), 0);
        if (dropped) {
            Drop(shown[0], QPoint(w->Left() + 40, w->Top() + 40));
            Drop(shown[1], QPoint(shown[0]->Left() + 20, shown[0]->Top() - 10));
            Drop(shown[2], QPoint(shown[1]->Left() + 20, shown[1]->Top()));
        }
        // As the quit does: the log window records its place as it closes.
        shown[2]->Close();
        a.PrefsSauver(true);
        testsupport::TempDir dir;
        ASSERT_TRUE(QFile::copy(Fncts::DossierPref.Child(prefs::FileName()).NativePath(),
                                dir.qpath() + QStringLiteral("/prefs.txt")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELUTRA_TEST_PREFS"), dir.qpath() + QStringLiteral("/prefs.txt"));
        env.insert(QStringLiteral("VELUTRA_TEST_PICTURES"), QStringLiteral("relaunch-") + name);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                      QStringLiteral("--gtest_filter=MainWinRelaunch.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        Toggle(kFollowers[0], false);
        Toggle(kFollowers[1], false);
    }
    a.OuvLogLch = openLog;
}

// Run in a copy of this program launched with the preferences of MainWinScreen.TitleBarsInViewAfterARelaunch.
TEST(MainWinRelaunch, DISABLED_TitleBarsInView) {
    class WinMain* w = WinMain();
    ASSERT_TRUE(testsupport::waitFor([w] { return w->isActiveWindow(); }));
    ASSERT_EQ(Stacked().size(), 4u);
    ExpectTitleBarsInView("launched");
    SaveStacked(qEnvironmentVariable("VELUTRA_TEST_PICTURES"));
    BringAllToFront();
    ExpectTitleBarsInView("brought to the front");
}
