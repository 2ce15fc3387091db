// The program's windows as a real window manager (openbox on Xvfb) stacks them, read from the X
// server: in whatever order the user opens the log, settings and batch windows, and after a quit
// and a relaunch, no title bar is hidden by another of the program's windows where the screen
// leaves room for a cascade; on a smaller screen, after a click on the main window, every other
// window keeps a quarter of its frame and part of its title bar in view.
#include "common/TestSupport.h"
#include "common/XServer.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using xtest::Client;
using xtest::HiddenPixels;
using xtest::Rect;

namespace {

// The program launched on the X server, its data in `home`; what it told of its windows.
struct Launch {
    QProcess child;
    QByteArray out;
    std::map<uint32_t, std::string> windows;  // X window id → window class

    Launch(const xtest::XServer& x, const std::string& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        x.AddTo(env);
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home + "/data"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(home + "/shared"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home + "/config"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VELUTRA_STACK_CHILD), {});
    }
    ~Launch() {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
    }
    // Waits for the program's next report of its windows.
    bool Ready() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!out.contains("ready\n") && std::chrono::steady_clock::now() < end) {
            if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning) break;
            out += child.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("ready\n");
        if (at < 0) return false;
        std::istringstream report(out.left(at).toStdString());
        out.remove(0, at + 6);
        windows.clear();
        for (std::string word, name; report >> word;) {
            unsigned long id = 0;
            if (word == "window" && report >> name >> id) windows[uint32_t(id)] = name;
        }
        return true;
    }
    bool Open(const std::string& which) {
        child.write(QByteArray::fromStdString(which + "\n"));
        return Ready();
    }
    bool Quit() {
        ::kill(pid_t(child.processId()), SIGTERM);
        return child.waitForFinished(30000) && child.exitCode() == 0;
    }
};

std::string Name(const Launch& l, const Client& c) {
    auto it = l.windows.find(c.window);
    return it == l.windows.end() ? "?" : it->second;
}

// The stacking once the window manager holds every window the program told, framed, one of them
// focused, and nothing moves any more.
std::vector<Client> Settled(const xtest::XServer& x, const Launch& l) {
    return x.SettledStacking([&](const std::vector<Client>& s) {
        size_t framed = 0;
        for (const Client& c : s) framed += l.windows.count(c.window) && c.titleBar > 0;
        return framed == l.windows.size() && l.windows.count(x.ActiveWindow());
    });
}

std::string Describe(const Launch& l, const std::vector<Client>& s) {
    std::string text = "stack, bottom to top:";
    for (const Client& c : s)
        text += "\n  " + Name(l, c) + " frame " + std::to_string(c.frame.x) + "," + std::to_string(c.frame.y) + " " +
                std::to_string(c.frame.w) + "x" + std::to_string(c.frame.h);
    return text;
}

// Where the screen leaves room for a cascade: no title bar hidden.
void ExpectTitleBarsInView(const Launch& l, const std::vector<Client>& s) {
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(HiddenPixels(s, i, s[i].TitleBar()), 0) << Name(l, s[i]) << "'s title bar\n" << Describe(l, s);
}

// A left click on a part of the main window's title bar in view, away from its buttons.
bool ClickMain(const xtest::XServer& x, const Launch& l, const std::vector<Client>& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (Name(l, s[i]) != "WinMain") continue;
        const Rect bar = s[i].TitleBar();
        for (int px = bar.x + 40; px < bar.x + bar.w - 100; px += 4) {
            const Rect spot{px, bar.y + bar.h / 2, 1, 1};
            if (HiddenPixels(s, i, spot) == 0) return x.Click(px, spot.y);
        }
    }
    return false;
}

// After a click on the main window, every other window a quarter in view, its title bar in part.
void ExpectQuarterInViewAfterClick(const xtest::XServer& x, const Launch& l, const std::vector<Client>& before) {
    ASSERT_TRUE(ClickMain(x, l, before)) << Describe(l, before);
    const std::vector<Client> s = x.SettledStacking([&](const std::vector<Client>& st) {
        return !st.empty() && l.windows.count(x.ActiveWindow()) && l.windows.at(x.ActiveWindow()) == "WinMain";
    });
    ASSERT_FALSE(s.empty());
    for (size_t i = 0; i < s.size(); ++i) {
        if (Name(l, s[i]) == "WinMain") continue;
        const Rect shown = s[i].frame.Intersected({0, 0, x.Width(), x.Height()});
        EXPECT_GE(4 * (shown.Area() - HiddenPixels(s, i, shown)), s[i].frame.Area()) << Name(l, s[i]) << "\n" << Describe(l, s);
        EXPECT_LT(HiddenPixels(s, i, s[i].TitleBar()), s[i].TitleBar().Area()) << Name(l, s[i]) << "\n" << Describe(l, s);
    }
}

struct Screen {
    int w, h;
};

class Stacking : public testing::TestWithParam<Screen> {};

}  // namespace

TEST_P(Stacking, TitleBarsStayInViewInEveryOrderAndAfterARelaunch) {
    const Screen screen = GetParam();
    const bool cascade = screen.w >= 1024 && screen.h >= 600;
    xtest::XServer x(screen.w, screen.h, true);
    ASSERT_TRUE(x.Ok()) << x.Error();
    const std::vector<std::vector<std::string>> orders = {
        {"log", "settings", "batch"}, {"settings", "batch", "log"}, {"batch", "log", "settings"}};
    for (const std::vector<std::string>& order : orders) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h) + ", " + order[0] + " first");
        testsupport::TempDir home;
        {
            Launch l(x, home.path());
            ASSERT_TRUE(l.Ready()) << l.out.toStdString();
            for (const std::string& which : order) {
                SCOPED_TRACE("after opening " + which);
                ASSERT_TRUE(l.Open(which));
                const std::vector<Client> s = Settled(x, l);
                ASSERT_FALSE(s.empty());
                if (cascade) ExpectTitleBarsInView(l, s);
                else ExpectQuarterInViewAfterClick(x, l, s);
            }
            ASSERT_TRUE(l.Quit());
        }
        SCOPED_TRACE("after a relaunch");
        Launch l(x, home.path());
        ASSERT_TRUE(l.Ready()) << l.out.toStdString();
        ASSERT_EQ(l.windows.size(), 4u) << l.out.toStdString();
        const std::vector<Client> s = Settled(x, l);
        ASSERT_FALSE(s.empty());
        if (order == orders.front())
            x.Screenshot("stacking-" + std::to_string(screen.w) + "x" + std::to_string(screen.h) + ".png");
        if (cascade) ExpectTitleBarsInView(l, s);
        else ExpectQuarterInViewAfterClick(x, l, s);
        ASSERT_TRUE(l.Quit());
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Stacking, testing::Values(Screen{1366, 768}, Screen{1024, 600}, Screen{800, 600}),
                         [](const testing::TestParamInfo<Screen>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });
