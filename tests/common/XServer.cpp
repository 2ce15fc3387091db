/*
 * Runs a private Xvfb display for tests, with openbox as its window manager if asked, and reads
 * the windows on it through an xcb connection of its own. The constructor starts the server,
 * learns its display number over a pipe, connects, and then waits until openbox really manages
 * windows; an early return leaves the reason in error_. Stacking and ActiveWindow ask the
 * manager's root properties or the bare server, depending on managed_, and SettledStacking polls
 * Stacking until it holds still. Input goes through xdotool as a child process, while HiddenPixels
 * works on a returned stack alone.
 */
#include "common/XServer.h"

#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace xtest {

namespace {

using Clock = std::chrono::steady_clock;

// xcb hands out replies allocated with malloc, which the caller must free. A null reply is fine
// here, as unique_ptr then calls no deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* r) {
    return Reply<T>(r, &std::free);
}

// The environment of this process with DISPLAY replaced, and the system's own data and
// configuration folders (where the window manager finds its theme), whatever a test set.
std::vector<std::string> EnvWith(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string name = v.substr(0, v.find('='));
        // rfind at position 0 is a prefix test, so XDG_DATA_HOME and XDG_DATA_DIRS both go, while
        // DISPLAY has to match as a whole name.
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("XDG_DATA_", 0) != 0 &&
            name.rfind("XDG_CONFIG_", 0) != 0)
            env.push_back(v);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

// Starts a program (searched in PATH) with its output discarded; -1 when it cannot start.
// `closeFd` is closed in the child.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int closeFd = -1) {
    // The arrays only point into the caller's strings, which outlive the call, and each needs a
    // closing null. `args` must not be empty, since its first entry is the program.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&fa, closeFd);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? int(pid) : -1;
}

// Asks with SIGTERM, then polls for up to 10 seconds before SIGKILL. Either way the child is
// reaped, and pid becomes -1 so that a second call does nothing.
void Stop(int& pid) {
    if (pid <= 0) return;
    ::kill(pid_t(pid), SIGTERM);
    int status = 0;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_t(pid), &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

}  // namespace

// {0,0,10,10} with {6,4,10,10} gives {6,4,4,6}. Rectangles that lie apart would give a negative
// size, which is clamped to 0.
Rect Rect::Intersected(const Rect& o) const {
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(x + w, o.x + o.w), b = std::min(y + h, o.y + o.h);
    return {l, t, std::max(0, r - l), std::max(0, b - t)};
}

// The connection, its root window and the atoms the constructor looks up once. Each method waits
// for its reply at once and turns a failed one into 0, an empty value or false, so a window that
// vanishes between two requests just reads as gone.
struct XServer::Connection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t stacking = 0, extents = 0, wmName = 0, utf8 = 0, active = 0;

    // The 0 after conn has the server create an atom it does not know yet, so the names can be
    // looked up before the window manager runs.
    xcb_atom_t Atom(const char* name) const {
        auto r = Own(xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }
    // The property's 32-bit items.
    std::vector<uint32_t> Cardinals(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) const {
        // The limit of 4096 counts 32-bit units, but the value's length comes back in bytes, hence
        // the division by 4 below. A missing property has format 0 and gives an empty list.
        auto r = Own(xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 4096), nullptr));
        if (!r || r->format != 32) return {};
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    std::string Text(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) const {
        auto r = Own(xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 4096), nullptr));
        if (!r || r->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           size_t(xcb_get_property_value_length(r.get())));
    }
    bool Viewable(xcb_window_t w) const {
        auto r = Own(xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr));
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The client as it stands; false when it is gone.
    bool Read(xcb_window_t w, bool managed, Client& c) const {
        auto g = Own(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr));
        // Once a manager has put the window in a frame, its own x and y are relative to that
        // frame, so the origin is translated to the root for a position on the screen.
        auto t = Own(xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, w, root, 0, 0), nullptr));
        if (!g || !t) return false;
        c.window = w;
        c.title = Text(w, wmName, utf8);
        if (c.title.empty()) c.title = Text(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        c.client = {t->dst_x, t->dst_y, g->width, g->height};
        // _NET_FRAME_EXTENTS holds left, right, top, bottom. A client {104,124,300,200} with
        // extents {4,4,24,4} has the frame {100,100,308,228}. Without extents the frame equals the
        // client.
        std::vector<uint32_t> e = managed ? Cardinals(w, extents, XCB_ATOM_CARDINAL) : std::vector<uint32_t>{};
        if (e.size() != 4) e = {0, 0, 0, 0};
        c.titleBar = int(e[2]);
        c.frame = {c.client.x - int(e[0]), c.client.y - int(e[2]), c.client.w + int(e[0] + e[1]),
                   c.client.h + int(e[2] + e[3])};
        return true;
    }
};

XServer::XServer(int width, int height, bool windowManager) : width_(width), height_(height) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "pipe";
        return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // With -displayfd Xvfb picks a free display itself and writes its number and a newline to the
    // pipe once it is ready. It inherits the write end for that; the read end stays with this
    // process.
    xvfbPid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                     EnvWith(""), fds[0]);
    ::close(fds[1]);
    std::string number;
    const auto end = Clock::now() + std::chrono::seconds(30);
    // The number may arrive in pieces, so only the newline ends it: a lone 1 could be the start of
    // 12. The short poll lets the deadline be checked again.
    while (xvfbPid_ > 0 && number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // This process has closed its write end, so a server that exits early shows up as end of
        // file and not as a 30-second wait.
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not start";
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    c_ = new Connection;
    c_->conn = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that too has to be disconnected, which
    // the destructor does.
    if (xcb_connection_has_error(c_->conn)) {
        error_ = "cannot connect to " + display_;
        return;
    }
    c_->root = xcb_setup_roots_iterator(xcb_get_setup(c_->conn)).data->root;
    c_->stacking = c_->Atom("_NET_CLIENT_LIST_STACKING");
    c_->extents = c_->Atom("_NET_FRAME_EXTENTS");
    c_->wmName = c_->Atom("_NET_WM_NAME");
    c_->utf8 = c_->Atom("UTF8_STRING");
    c_->active = c_->Atom("_NET_ACTIVE_WINDOW");
    if (!windowManager) return;
    wmPid_ = Spawn({"openbox", "--sm-disable"}, EnvWith(display_));
    if (wmPid_ <= 0) {
        error_ = "openbox did not start";
        return;
    }
    // Up once it manages a window of ours: the check window comes before the manager handles maps.
    const xcb_window_t probe = xcb_generate_id(c_->conn);
    xcb_create_window(c_->conn, XCB_COPY_FROM_PARENT, probe, c_->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c_->conn, probe);
    xcb_flush(c_->conn);
    const xcb_atom_t list = c_->Atom("_NET_CLIENT_LIST");
    bool seen = false;
    // `end` was set before Xvfb started, so the server and the manager share the same 30 seconds.
    while (Clock::now() < end) {
        const std::vector<uint32_t> w = c_->Cardinals(c_->root, list, XCB_ATOM_WINDOW);
        const bool in = std::find(w.begin(), w.end(), probe) != w.end();
        // Two stages: the probe appears in the manager's list and is destroyed, then it has to
        // leave the list, so that no test finds it among its windows.
        if (in && !seen) {
            seen = true;
            xcb_destroy_window(c_->conn, probe);
            xcb_flush(c_->conn);
        } else if (!in && seen) {
            managed_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "openbox does not manage " + display_;
}

// The manager stops before the server, while its display still exists. After a failed start c_ may
// be null and a pid not positive; both are skipped.
XServer::~XServer() {
    if (c_) {
        if (c_->conn) xcb_disconnect(c_->conn);
        delete c_;
    }
    Stop(wmPid_);
    Stop(xvfbPid_);
}

void XServer::AddTo(QProcessEnvironment& env) const {
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_));
    // Replaces the offscreen platform that the tests' main sets for its own process, so a program
    // given this environment opens real windows on this display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
}

// Both sources list windows from bottom to top, the order HiddenPixels relies on.
std::vector<Client> XServer::Stacking() const {
    std::vector<Client> out;
    if (!Ok()) return out;
    std::vector<uint32_t> windows;
    if (managed_) {
        windows = c_->Cardinals(c_->root, c_->stacking, XCB_ATOM_WINDOW);
    } else {
        auto t = Own(xcb_query_tree_reply(c_->conn, xcb_query_tree(c_->conn, c_->root), nullptr));
        if (t) {
            const xcb_window_t* w = xcb_query_tree_children(t.get());
            windows.assign(w, w + xcb_query_tree_children_length(t.get()));
        }
    }
    for (uint32_t w : windows) {
        Client c;
        if (!c_->Viewable(w) || !c_->Read(w, managed_, c)) continue;
        // Without a manager the root's children include helper windows of the toolkits; a title is
        // what tells a window worth reporting.
        if (!managed_ && c.title.empty()) continue;
        out.push_back(std::move(c));
    }
    return out;
}

uint32_t XServer::ActiveWindow() const {
    if (!Ok()) return 0;
    if (managed_) {
        const std::vector<uint32_t> a = c_->Cardinals(c_->root, c_->active, XCB_ATOM_WINDOW);
        return a.size() == 1 ? a[0] : 0;
    }
    // The focus may also be 0 (none) or 1 (follows the pointer), neither of which is a window.
    auto f = Own(xcb_get_input_focus_reply(c_->conn, xcb_get_input_focus(c_->conn), nullptr));
    return f ? f->focus : 0;
}

// Returns a stack only when `ready` accepts it and it has stayed the same for `quiet`. A change
// seen at 80 ms with a quiet time of 200 ms puts the return at 280 ms or later. An empty result
// means the deadline passed, or that `ready` accepted an empty stack.
std::vector<Client> XServer::SettledStacking(const std::function<bool(const std::vector<Client>&)>& ready,
                                             std::chrono::milliseconds deadline,
                                             std::chrono::milliseconds quiet) const {
    const auto end = Clock::now() + deadline;
    std::vector<Client> last;
    auto since = Clock::now();
    bool held = false;
    while (Clock::now() < end) {
        std::vector<Client> s = Stacking();
        if (!ready(s)) {
            // Forgets the stack held so far, so the quiet time starts anew even if the same stack
            // comes back.
            held = false;
        } else if (!held || s != last) {
            held = true;
            since = Clock::now();
            last = std::move(s);
        } else if (Clock::now() - since >= quiet) {
            return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return {};
}

// Waits for xdotool without a time limit; true only if it exits by itself with status 0.
bool XServer::Xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    int pid = Spawn(all, EnvWith(display_));
    if (pid <= 0) return false;
    int status = 0;
    if (::waitpid(pid_t(pid), &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XServer::Click(int x, int y) const {
    // Without --sync: xdotool waits for a move that a point already under the pointer never makes.
    return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool XServer::Screenshot(const std::string& pngPath) const {
    if (!Ok()) return false;
    auto r = Own(xcb_get_image_reply(c_->conn,
                                     xcb_get_image(c_->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, c_->root, 0, 0,
                                                   uint16_t(width_), uint16_t(height_), ~0u),
                                     nullptr));
    // QImage wraps the reply's buffer without a copy or a length check, so the buffer must hold 4
    // bytes for each pixel: 800 by 600 needs 1920000.
    if (!r || xcb_get_image_data_length(r.get()) < width_ * height_ * 4) return false;
    const QImage image(xcb_get_image_data(r.get()), width_, height_, width_ * 4, QImage::Format_RGB32);
    return image.copy().save(QString::fromStdString(pngPath), "PNG");
}

// Counts the pixels of r covered by the frames above window i. Each pixel is marked once, so
// overlaps are not counted twice: over a 10 by 10 r, two frames covering columns 0-5 and 4-9 hide
// 100 pixels, not 120.
long HiddenPixels(const std::vector<Client>& stack, size_t i, const Rect& r) {
    if (r.Empty()) return 0;
    std::vector<char> hidden(size_t(r.Area()), 0);
    for (size_t j = i + 1; j < stack.size(); ++j) {
        const Rect o = r.Intersected(stack[j].frame);
        for (int y = o.y; y < o.y + o.h; ++y)
            std::fill_n(hidden.begin() + long(y - r.y) * r.w + (o.x - r.x), o.w, char(1));
    }
    return long(std::count(hidden.begin(), hidden.end(), char(1)));
}

}  // namespace xtest
