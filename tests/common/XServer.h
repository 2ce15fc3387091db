#pragma once

// A real X server (Xvfb) of a given size on a display of its own, optionally with a real window
// manager (openbox), for the tests of what depends on one: stacking, focus, placement, Qt's own
// dialogs driven by keyboard. What the screen shows is read from the X server itself, never from
// Qt's list of windows. The program under test runs as a child process on Display() (AddTo sets
// its environment).
//
// Link: target_link_libraries(test_<folder> PRIVATE velutra_xserver)

#include <QProcessEnvironment>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xtest {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    long Area() const { return Empty() ? 0 : long(w) * h; }
    Rect Intersected(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

// A managed top-level window as the X server holds it.
struct Client {
    uint32_t window = 0;  // the client's own window
    std::string title;    // _NET_WM_NAME, else WM_NAME
    Rect client;          // the client window, in root coordinates
    Rect frame;           // the client grown by _NET_FRAME_EXTENTS (the client alone without a manager)
    int titleBar = 0;     // the frame's top extent
    // The strip of the frame above the client: the title bar (empty without a manager).
    Rect TitleBar() const { return {frame.x, frame.y, frame.w, titleBar}; }
    bool operator==(const Client&) const = default;
};

class XServer {
public:
    // Starts Xvfb at width×height (24 bits) on a free display, and with `windowManager` openbox,
    // waiting until it manages the screen. Ok() tells whether all came up, Error() why not.
    XServer(int width, int height, bool windowManager);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Display() const { return display_; }  // ":N"
    int Width() const { return width_; }
    int Height() const { return height_; }

    // A child's environment for this display: DISPLAY, QT_QPA_PLATFORM=xcb, no Wayland.
    void AddTo(QProcessEnvironment& env) const;

    // The viewable managed windows, bottom to top: _NET_CLIENT_LIST_STACKING under a manager, the
    // root's viewable children that bear a title without one.
    std::vector<Client> Stacking() const;
    // The window that has the focus (_NET_ACTIVE_WINDOW under a manager, the input focus without).
    uint32_t ActiveWindow() const;
    // Stacking() once it has held still (same windows, places and order) for `quiet` while
    // `ready` holds of it, or an empty list when that does not happen within `deadline`.
    std::vector<Client> SettledStacking(
        const std::function<bool(const std::vector<Client>&)>& ready,
        std::chrono::milliseconds deadline = std::chrono::seconds(20),
        std::chrono::milliseconds quiet = std::chrono::milliseconds(400)) const;

    // Runs xdotool on this display with these arguments ("mousemove", "--sync", "10", "20",
    // "click", "1"; "key", "ctrl+q"; "type", "--delay", "0", "text"); true when it exits with 0.
    bool Xdotool(const std::vector<std::string>& args) const;
    // A left click at this root position.
    bool Click(int x, int y) const;

    // Writes the whole screen to a PNG file.
    bool Screenshot(const std::string& pngPath) const;

private:
    int width_, height_;
    std::string display_;
    std::string error_;
    int xvfbPid_ = -1;
    int wmPid_ = -1;
    struct Connection;
    Connection* c_ = nullptr;
    bool managed_ = false;
};

// The pixels of `r` that the frames of the windows above index `i` of `stack` (bottom to top) hide.
long HiddenPixels(const std::vector<Client>& stack, size_t i, const Rect& r);

}  // namespace xtest
