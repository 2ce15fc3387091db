// A folder typed in the folder dialog, then Return at once, is the folder chosen: the program runs
// on a real X server, with and without a window manager, and is driven through it by keyboard
// (and a mouse click on each window toggle), as a user who pastes a path and presses Enter.
#include "common/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Only what this test needs of an X server: Xvfb on a display it picks itself, and openbox when
// asked, managing the screen before the program starts.
class XDisplay {
public:
    explicit XDisplay(bool windowManager) {
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!number.contains('\n') && std::chrono::steady_clock::now() < end && server_.waitForReadyRead(1000))
            number += server_.readAllStandardOutput();
        if (!number.contains('\n')) return;
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        if (!windowManager) {
            ok_ = true;
            return;
        }
        wm_.setProcessEnvironment(Environment());
        wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm_.start(QStringLiteral("openbox"), {});
        // A manager that has taken the screen names itself on the root window.
        ok_ = testsupport::waitFor([this] { return Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).contains("window id"); }, 20s);
    }
    ~XDisplay() {
        for (QProcess* p : {&wm_, &server_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    bool Ok() const { return ok_; }
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }
    // The standard output of a tool run on this display ("" when it fails).
    QByteArray Run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(program, args);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
        return p.readAllStandardOutput() + " ";
    }
    bool Xdotool(const QStringList& args) const { return !Run(QStringLiteral("xdotool"), args).isEmpty(); }

private:
    QProcess server_, wm_;
    QString display_;
    bool ok_ = false;
};

// The program (see dialogchild/) on that display, with a home and data folders of its own.
class Program {
public:
    Program(const XDisplay& x, const testsupport::TempDir& t) {
        QProcessEnvironment env = x.Environment();
        env.insert(QStringLiteral("HOME"), QString::fromStdString(t / "home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(t / "home/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(t / "home/.config"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(t / "shared"));
        child_.setProcessEnvironment(env);
        child_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child_.start(QStringLiteral(VELUTRA_DIALOG_CHILD), {});
    }
    ~Program() {
        if (child_.state() == QProcess::NotRunning) return;
        child_.kill();
        child_.waitForFinished(10000);
    }
    // The first line not read yet that `match` accepts (those before it are passed over), or ""
    // when none comes within the deadline.
    std::string Next(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds deadline = 20s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            while (!lines_.empty()) {
                std::string line = std::move(lines_.front());
                lines_.pop_front();
                seen_ += line + "\n";
                if (match(line)) return line;
            }
            if (std::chrono::steady_clock::now() >= end) return {};
            if (!child_.waitForReadyRead(200) && child_.state() == QProcess::NotRunning) return {};
            pending_ += child_.readAllStandardOutput().toStdString();
            for (size_t n; (n = pending_.find('\n')) != std::string::npos; pending_.erase(0, n + 1))
                lines_.push_back(pending_.substr(0, n));
        }
    }
    std::string Next(const std::string& prefix, std::chrono::milliseconds deadline = 20s) {
        return Next([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, deadline);
    }
    void Send(const std::string& line) { child_.write(QByteArray::fromStdString(line + "\n")); }
    // Everything the program said so far.
    const std::string& Seen() const { return seen_; }
    bool Ended() { return child_.waitForFinished(20000); }

private:
    QProcess child_;
    std::string pending_, seen_;
    std::deque<std::string> lines_;
};

bool IsActive(const std::string& line, const char* window) {
    return line.rfind("active ", 0) == 0 && line.find(window) != std::string::npos;
}

// A click at the point the program gives for `what` (see dialogchild/).
void Click(const XDisplay& x, Program& p, const std::string& what) {
    p.Send("where " + what);
    const std::string at = p.Next("at ");
    ASSERT_FALSE(at.empty()) << p.Seen();
    const size_t space = at.find(' ', 3);
    ASSERT_TRUE(x.Xdotool({QStringLiteral("mousemove"), QString::fromStdString(at.substr(3, space - 3)),
                           QString::fromStdString(at.substr(space + 1)), QStringLiteral("click"), QStringLiteral("1")}));
}

class FolderDialogKeys : public ::testing::TestWithParam<bool> {};

TEST_P(FolderDialogKeys, ATypedFolderThenReturnAtOnceIsTheFolderChosenEveryTime) {
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "openbox"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool << " is missing";
    testsupport::TempDir t;
    const std::vector<std::string> sources = {t / "home/t/src", t / "home/t/src2"};
    const std::vector<std::string> targets = {t / "home/t/dst", t / "home/t/dst2"};
    for (const auto& folders : {sources, targets})
        for (const std::string& f : folders) testsupport::writeFile(f + "/file", "x");
    XDisplay x(GetParam());
    ASSERT_TRUE(x.Ok());
    Program p(x, t);
    ASSERT_EQ(p.Next("ready"), "ready") << p.Seen();
    ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "WinMain"); }).empty()) << p.Seen();

    // The Preferences, opened, changed and closed by keyboard.
    ASSERT_TRUE(x.Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
    ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "WinPrefs"); }).empty()) << p.Seen();
    ASSERT_TRUE(x.Xdotool({QStringLiteral("key"), QStringLiteral("space"), QStringLiteral("Tab"),
                           QStringLiteral("space"), QStringLiteral("Return")}));
    // Without a window manager nobody gives the keyboard back to the main window: a click does.
    Click(x, p, "main");
    ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "WinMain"); }).empty()) << p.Seen();

    // Ten rounds of both sides, the log, settings and batch windows opened before the second,
    // third and fourth: twenty choices, each a different folder from the side's last.
    const std::vector<std::pair<const char*, const char*>> windows = {{"log", "WinLog"}, {"regl", "WinRegl"}, {"batch", "WinBatch"}};
    for (size_t round = 0; round < 10; ++round) {
        if (round >= 1 && round <= windows.size()) {
            const auto& [toggle, window] = windows[round - 1];
            Click(x, p, toggle);
            ASSERT_FALSE(p.Next([window](const std::string& l) { return IsActive(l, window); }).empty()) << p.Seen();
        }
        for (const auto& [key, side, folders] : {std::tuple{"ctrl+1", "source ", &sources}, std::tuple{"ctrl+2", "target ", &targets}}) {
            const std::string folder = (*folders)[round % 2];
            ASSERT_TRUE(x.Xdotool({QStringLiteral("key"), QLatin1String(key)}));
            ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "QFileDialog"); }).empty()) << p.Seen();
            ASSERT_TRUE(x.Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"),
                                   QString::fromStdString(folder)}));
            ASSERT_TRUE(x.Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            const std::string chosen = p.Next([](const std::string& l) {
                return l.rfind("source ", 0) == 0 || l.rfind("target ", 0) == 0 || l.rfind("dialog: ", 0) == 0;
            });
            // The main window has the keyboard again before the next key: without a manager the
            // keyboard stays with no window once the dialog has gone, until the user clicks one.
            Click(x, p, "main");
            ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "WinMain"); }).empty()) << p.Seen();
            EXPECT_EQ(chosen, side + folder) << "round " << round;
        }
    }
    ASSERT_TRUE(x.Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    EXPECT_TRUE(p.Ended());
}

INSTANTIATE_TEST_SUITE_P(XServer, FolderDialogKeys, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
