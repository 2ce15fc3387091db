#pragma once

#include "core/Event.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class DesktopUIControl;
#include "framework/DesktopMenuBar.h"
class QMenuBar;
class QKeyEvent;
class QEventLoop;

// A top-level window whose controls sit at absolute coordinates of its content area (below the
// window's own menu bar). Controls are created with the window (or a group box of it) as parent
// and land in the content area, so group-box members keep window coordinates.
//
// Life cycle: `Opening` runs once, just before the window is first shown. `Close()` and the
// close box both ask `CancelClosing(false)` (True keeps the window open), then raise `Closing`,
// hide the window, drop it from the application's window list and delete it later: create
// windows with `new` and hold them with QPointer.
class DesktopWindow : public QWidget {
public:
    enum class Types { Document = 0, MovableModal = 1, ModalDialog = 2 };

    explicit DesktopWindow(QWidget* parent = nullptr);
    ~DesktopWindow() override;

    // The widget controls are placed in; `parent` of a control may be the window itself.
    QWidget* Content() const { return content_; }
    // Where a control constructed with `parent` goes: the window's content area for a window,
    // the group box's own container for a group box (window coordinates), `parent` otherwise.
    static QWidget* ControlContainer(QWidget* parent);
    // The window a dialog concerns, which it is centred over: the given widget's window, else
    // the frontmost shown window of the application, else the active one (null when none).
    static QWidget* DialogOwner(QWidget* parent);

    QString Title() const;
    void SetTitle(const QString& t);
    Types Type() const { return type_; }
    void SetType(Types t);

    // Content geometry in screen coordinates.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    bool Resizeable() const { return resizeable_; }
    void SetResizeable(bool v);
    void SetMinimumSize(int w, int h);
    void SetMaximumSize(int w, int h);
    // The limits of Width and Height, the menu bar apart as they are; a window that cannot be
    // resized has its size as both.
    int MinimumWidth() const;
    int MaximumWidth() const;
    int MinimumHeight() const;
    int MaximumHeight() const;
    void SetHasCloseButton(bool v);
    void SetHasMinimizeButton(bool v);
    void SetHasMaximizeButton(bool v);

    bool Visible() const { return isVisible(); }
    void SetVisible(bool v);
    void Show();  // shows and brings to the front
    // Shows a hidden window without taking the keyboard focus from the window the user is in; a
    // shown one stays where it stands among the desktop's windows.
    void ShowWithoutActivating();
    // Brings a shown window to the front without taking the keyboard focus.
    void BringToFront();
    void Hide();
    // Blocks in a nested event loop until the window is closed or hidden; application-modal.
    void ShowModal();
    // Asks CancelClosing(false); returns False when refused.
    bool Close();
    // Closes without asking (used once quitting has been accepted).
    void CloseWithoutAsking();

    bool HasBackgroundColor() const { return hasBackground_; }
    void SetHasBackgroundColor(bool v);
    QColor BackgroundColor() const { return background_; }
    void SetBackgroundColor(const QColor& c);

    DesktopMenuBar* MenuBar() const { return menuBar_; }
    void SetMenuBar(DesktopMenuBar* bar);
    QMenuBar* QtMenuBar() const { return qtMenuBar_; }

    // The control holding the keyboard focus, or nullptr.
    DesktopUIControl* Focus() const;
    // The window itself takes the focus (no control keeps it).
    void SetFocus();

    // Controls placed in the window, in creation order.
    std::vector<DesktopUIControl*> Controls() const;
    // Lookup by name, and by name and control-set index.
    DesktopUIControl* Control(const QString& name) const;
    DesktopUIControl* Control(const QString& name, int index) const;
    template <class T>
    T* Find(const QString& name, int index = -1) const {
        return dynamic_cast<T*>(index < 0 ? Control(name) : Control(name, index));
    }

    // The framework's key text: printable keys as typed, control keys as their character
    // codes (Return 13, Enter 3, Escape 27, Tab 9, Backspace 8, Delete 127, arrows 28-31).
    static QString KeyString(const QKeyEvent* e);

    Event<void()> Opening;
    Event<void()> Activated;
    Event<void()> Deactivated;
    Event<bool(bool appQuitting)> CancelClosing;
    Event<void()> Closing;
    Event<bool(const QString& key)> KeyDown;
    Event<void()> Moved;
    Event<void()> Resized;
    Event<void()> Minimized;
    Event<void()> Restored;

    // A window built ahead of its first use (while the program waits on other work) stays out of
    // the application's window list until it is claimed, as if it did not exist yet; showing it
    // claims it. Build it with a `BuildAhead` in scope, on the main thread.
    class BuildAhead {
    public:
        BuildAhead();
        ~BuildAhead();
        BuildAhead(const BuildAhead&) = delete;
        BuildAhead& operator=(const BuildAhead&) = delete;
    };
    bool Claimed() const { return claimed_; }
    void Claim();

    // Internal: dispatches drag events of the content area to the drop targets.
    bool HandleContentEvent(QEvent* e);
    void TrackChild(QWidget* w);

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // A window manager stacks a window it maps (on top) after the show, and focuses it: once it
    // has (the window's first expose, and the activation the show asked for), WindowMapped is raised.
    void AwaitManager(bool activation);
    void ManagerHas();
    bool RelayoutTo(QSize newSize);
    // The control of that name (and index, when one is given) among the content's children.
    DesktopUIControl* ControlNamed(const QString& name, std::optional<int> index) const;
    void SetContentSize(QSize s);
    // A window of fixed size taller than the screen shows what the screen holds of its content
    // and scrolls the rest, on a screen it stands on whole.
    void FitOnScreen();
    void FinishClose();
    void ApplyFlags();

    QWidget* content_;
    class QScrollArea* scroller_ = nullptr;
    QMenuBar* qtMenuBar_ = nullptr;
    QPointer<DesktopMenuBar> menuBar_;
    std::vector<QPointer<QWidget>> children_;
    QPointer<QWidget> dragTarget_;
    class DragItem* currentDrag_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    Types type_ = Types::Document;
    bool opened_ = false;
    bool closed_ = false;
    // Show brought the window forward as it asked for the activation: the activation, when the
    // window system reports it, moves nothing in the window list.
    bool activationAsked_ = false;
    bool exposePending_ = false, activationPending_ = false;
    bool claimed_ = true;
    bool resizeable_ = false;
    bool hasBackground_ = false;
    bool hasClose_ = true, hasMinimize_ = true, hasMaximize_ = false;
    QColor background_ = Qt::white;
    QSize contentSize_{300, 200};
};
