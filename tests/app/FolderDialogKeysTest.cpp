// A folder typed in the folder dialog, then Return at once, is the folder chosen: the program runs
// on a real X server, with and without a window manager, and is driven through it by keyboard
// (and a mouse click on each window toggle), as a user who pastes a path and presses Enter.
#include "common/TestSupport.h"
#include "common/XServer.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The program (see dialogchild/) on that display, with a home and data folders of its own.
class Program {
public:
    Program(const xtest::XServer& x, const testsupport::TempDir& t) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        x.AddTo(env);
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
                if (match(line)) return line;
            }
            if (std::chrono::steady_clock::now() >= end) return {};
            if (!child_.waitForReadyRead(200) && child_.state() == QProcess::NotRunning) return {};
            pending_ += child_.readAllStandardOutput().toStdString();
            for (size_t n; (n = pending_.find('\n')) != std::string::npos; pending_.erase(0, n + 1)) {
                lines_.push_back(pending_.substr(0, n));
                seen_ += lines_.back() + "\n";
            }
        }
    }
    std::string Next(const std::string& prefix, std::chrono::milliseconds deadline = 20s) {
        return Next([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, deadline);
    }
    // The first line not read yet that begins with `prefix`, the others left for Next.
    std::string Take(const std::string& prefix) {
        std::deque<std::string> others;
        const std::string line = Next([&](const std::string& l) {
            if (l.rfind(prefix, 0) == 0) return true;
            others.push_back(l);
            return false;
        });
        lines_.insert(lines_.begin(), others.begin(), others.end());
        return line;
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
void Click(const xtest::XServer& x, Program& p, const std::string& what) {
    p.Send("where " + what);
    const std::string at = p.Take("at ");
    ASSERT_FALSE(at.empty()) << p.Seen();
    const size_t space = at.find(' ', 3);
    // Without --sync: xdotool waits for a move that a point already under the pointer never makes.
    ASSERT_TRUE(x.Xdotool({"mousemove", at.substr(3, space - 3), at.substr(space + 1), "click", "1"}));
}

// One choice: the side's dialog opened by its shortcut, `typed` typed, then at once Return pressed
// or (with `byButton`) the dialog's button clicked, which takes the keyboard from the field. What
// the program then gives for the side, or the message it showed instead.
std::string Choose(const xtest::XServer& x, Program& p, const char* key, const std::string& typed,
                   bool byButton = false) {
    if (!x.Xdotool({"key", key})) return "no key";
    if (p.Next([](const std::string& l) { return IsActive(l, "FileChooser"); }).empty()) return "no dialog";
    if (!x.Xdotool({"type", "--delay", "0", typed})) return "no typing";
    if (byButton) {
        // As a user sees it: the field holds the folder and its completion list is open under it.
        const std::string open = "list open " + typed;
        const auto end = std::chrono::steady_clock::now() + 20s;
        for (std::string state; state != open;) {
            if (std::chrono::steady_clock::now() >= end) return "no completion list: " + state;
            p.Send("where list");
            state = p.Take("list ");
        }
        Click(x, p, "choose");
    }
    else if (!x.Xdotool({"key", "Return"})) return "no Return";
    const std::string chosen = p.Next([](const std::string& l) {
        return l.rfind("source ", 0) == 0 || l.rfind("target ", 0) == 0 || l.rfind("dialog: ", 0) == 0;
    });
    if (chosen.rfind("dialog: ", 0) == 0) return chosen;  // a refusal: the dialog stays open
    // The main window has the keyboard again before the next key: without a manager the keyboard
    // stays with no window once the dialog has gone, until the user clicks one. A manager may have
    // given it back already, before the program said the choice.
    const std::string& seen = p.Seen();
    const size_t last = seen.rfind("\nactive ");
    if (last != std::string::npos && last > seen.rfind("\nactive FileChooser") &&
        seen.compare(last + 1, seen.find('\n', last + 1) - last - 1, "active 7WinMain") == 0)
        return chosen;
    Click(x, p, "main");
    if (p.Next([](const std::string& l) { return IsActive(l, "WinMain"); }).empty()) return "no main window";
    return chosen;
}

// Two folders for each side, then the program on an X server of its own, its main window active.
class FolderDialogKeys : public ::testing::TestWithParam<bool> {
protected:
    testsupport::TempDir t;
    const std::vector<std::string> sources = {t / "home/t/src", t / "home/t/src2"};
    const std::vector<std::string> targets = {t / "home/t/dst", t / "home/t/dst2"};
    std::unique_ptr<xtest::XServer> server;
    std::unique_ptr<Program> program;

    void Start() {
        for (const auto& folders : {sources, targets})
            for (const std::string& f : folders) testsupport::writeFile(f + "/sub/file", "x");
        server = std::make_unique<xtest::XServer>(1366, 768, GetParam());
        ASSERT_TRUE(server->Ok()) << server->Error();
        program = std::make_unique<Program>(*server, t);
        ASSERT_EQ(program->Next("ready"), "ready") << program->Seen();
        ASSERT_FALSE(program->Next([](const std::string& l) { return IsActive(l, "WinMain"); }).empty())
            << program->Seen();
    }
};

TEST_P(FolderDialogKeys, ATypedFolderThenReturnAtOnceIsTheFolderChosenEveryTime) {
    ASSERT_NO_FATAL_FAILURE(Start());
    xtest::XServer& x = *server;
    Program& p = *program;

    // The Preferences, opened, changed and closed by keyboard.
    ASSERT_TRUE(x.Xdotool({"key", "ctrl+comma"}));
    ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "WinPrefs"); }).empty()) << p.Seen();
    ASSERT_TRUE(x.Xdotool({"key", "space", "Tab", "space", "Return"}));
    // Without a window manager nobody gives the keyboard back to the main window: a click does.
    Click(x, p, "main");
    ASSERT_FALSE(p.Next([](const std::string& l) { return IsActive(l, "WinMain"); }).empty()) << p.Seen();

    // Ten rounds of both sides, the log, settings and batch windows opened before the second,
    // third and fourth: twenty choices, each a different folder from the side's last.
    const std::vector<std::pair<const char*, const char*>> windows = {
        {"log", "WinLog"}, {"regl", "WinRegl"}, {"batch", "WinBatch"}};
    for (size_t round = 0; round < 10; ++round) {
        if (round >= 1 && round <= windows.size()) {
            const auto& [toggle, window] = windows[round - 1];
            Click(x, p, toggle);
            ASSERT_FALSE(p.Next([window](const std::string& l) { return IsActive(l, window); }).empty()) << p.Seen();
        }
        for (const auto& [key, side, folders] :
             {std::tuple{"ctrl+1", "source ", &sources}, std::tuple{"ctrl+2", "target ", &targets}}) {
            const std::string folder = (*folders)[round % 2];
            EXPECT_EQ(Choose(x, p, key, folder), side + folder) << "round " << round << "\n" << p.Seen();
        }
    }
    ASSERT_TRUE(x.Xdotool({"key", "ctrl+q"}));
    EXPECT_TRUE(p.Ended());
}

// A folder typed with a final "/" is that folder, whatever the dialog does with the text meanwhile:
// taken with Return at once, or with one click on the dialog's button while the field's completion
// list is open (the list would take the click that closes it).
TEST_P(FolderDialogKeys, AFolderTypedWithAFinalSlashIsThatFolderWhateverTheDialogShows) {
    ASSERT_NO_FATAL_FAILURE(Start());
    xtest::XServer& x = *server;
    Program& p = *program;
    for (size_t round = 0; round < 10; ++round) {
        for (const auto& [key, side, folders] :
             {std::tuple{"ctrl+1", "source ", &sources}, std::tuple{"ctrl+2", "target ", &targets}}) {
            const std::string folder = (*folders)[round % 2];
            ASSERT_EQ(Choose(x, p, key, folder + "/", round >= 5), side + folder) << "round " << round << "\n" << p.Seen();
        }
    }
    ASSERT_TRUE(x.Xdotool({"key", "ctrl+q"}));
    EXPECT_TRUE(p.Ended());
}

INSTANTIATE_TEST_SUITE_P(XServer, FolderDialogKeys, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace
