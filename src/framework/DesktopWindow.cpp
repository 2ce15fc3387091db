/*
 * Runs a top-level window whose controls sit in a content area, and whose size is that area's
 * alone, without menu bar or frame. Size changes pass through RelayoutTo, which measures them
 * against contentSize_ and shifts the controls by their locks. The content area hands its new
 * children, resizes and drags back to the window. The first showing fires the opening events
 * before the window appears; the expose and activation that follow are reported once the window
 * system has delivered them. Closing ends in FinishClose, which closed_ lets run once, and the
 * object is freed later by the event loop.
 */
#include "framework/DesktopWindow.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopDropTarget.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopMenuBar.h"
#include "framework/DesktopUIControl.h"
#include "framework/OpeningControl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

namespace {

// The content area forwards what the window needs to see of it.
class ContentArea : public QWidget {
public:
    explicit ContentArea(DesktopWindow* w) : QWidget(w), window_(w) {
        setAcceptDrops(true);
        setFocusPolicy(Qt::NoFocus);
    }

    // The window's own part is going: what comes after (the hiding of a window deleted while it
    // shows, the removal of its controls) is no longer the window's to see.
    void Detach() { window_ = nullptr; }

protected:
    bool event(QEvent* e) override {
        if (!window_) return QWidget::event(e);
        // A child is announced from its QWidget constructor, when its control part does not exist
        // yet. So just the widget is noted here, and whether it is a control is asked at each
        // later look-up.
        if (e->type() == QEvent::ChildAdded) {
            if (auto* c = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) window_->TrackChild(c);
        }
        if (window_->HandleContentEvent(e)) return true;
        return QWidget::event(e);
    }
    // The window itself holds the focus here when no control does; the area draws no focus
    // mark, so the focus coming and going with the window's activation repaints nothing.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    DesktopWindow* window_;
};

// Windows built ahead are built on the main thread only.
int buildingAhead = 0;

// A usual title bar's height and border's width, for a window the window system has not framed yet.
constexpr int kTitleBar = 37;
constexpr int kBorder = 2;

}  // namespace

DesktopWindow::DesktopWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content_ = new ContentArea(this);
    content_->setObjectName(QStringLiteral("_content"));
    layout->addWidget(content_);
    // The window takes its size from the layout, so fixing the content area's size sizes the
    // window too, until SetResizeable(true) changes the constraint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    content_->setFixedSize(300, 200);
    ApplyFlags();
    // A window built while a BuildAhead object lives stays out of the application's list until it
    // is claimed, at the latest when it is first shown.
    if (buildingAhead > 0) claimed_ = false;
    else DesktopApplication::RegisterWindow(this);
}

// A count rather than a flag, so these objects can nest: with two alive, the end of the inner one
// leaves 1 and windows are still built unclaimed.
DesktopWindow::BuildAhead::BuildAhead() { ++buildingAhead; }
DesktopWindow::BuildAhead::~BuildAhead() { --buildingAhead; }

void DesktopWindow::Claim() {
    if (claimed_) return;
    claimed_ = true;
    DesktopApplication::RegisterWindow(this);
}

DesktopWindow::~DesktopWindow() {
    static_cast<ContentArea*>(content_)->Detach();
    delete currentDrag_;
    // A window deleted during ShowModal ends the loop here; ShowModal then finds its guard pointer
    // empty and touches no member.
    if (modalLoop_) modalLoop_->quit();
    DesktopApplication::UnregisterWindow(this);
}

// Finds the widget a new control must really be put on. A group box yields the widget it sits on
// itself, so the controls in a box are its siblings; for a box on the content area they are direct
// children there, as relayout and look-up by name need.
QWidget* DesktopWindow::ControlContainer(QWidget* parent) {
    if (auto* w = dynamic_cast<DesktopWindow*>(parent)) return w->Content();
    if (auto* g = dynamic_cast<DesktopGroupBox*>(parent)) return g->parentWidget();
    return parent;
}

// Without a parent, the first window in the application's order that is shown and not minimized is
// taken, then whatever Qt calls active, which may be nullptr.
QWidget* DesktopWindow::DialogOwner(QWidget* parent) {
    if (parent) return parent->window();
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i) {
        DesktopWindow* w = DesktopApplication::WindowAt(i);
        if (w && w->isVisible() && !w->isMinimized()) return w;
    }
    return QApplication::activeWindow();
}

QString DesktopWindow::Title() const { return windowTitle(); }
void DesktopWindow::SetTitle(const QString& t) { setWindowTitle(t); }

void DesktopWindow::SetType(Types t) {
    type_ = t;
    ApplyFlags();
}

void DesktopWindow::ApplyFlags() {
    const bool wasVisible = isVisible();
    Qt::WindowFlags f = (type_ == Types::Document ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (hasClose_) f |= Qt::WindowCloseButtonHint;
    if (hasMinimize_) f |= Qt::WindowMinimizeButtonHint;
    if (hasMaximize_ && resizeable_) f |= Qt::WindowMaximizeButtonHint;
    // Changing the flags of a shown window makes Qt hide it. Equal flags therefore leave early,
    // and a window that was showing is shown again through the base class, without the steps of
    // its own setVisible.
    if (f == windowFlags()) return;
    setWindowFlags(f);
    if (wasVisible) QWidget::setVisible(true);
}

int DesktopWindow::Left() const { return content_->mapToGlobal(QPoint(0, 0)).x(); }
int DesktopWindow::Top() const { return content_->mapToGlobal(QPoint(0, 0)).y(); }
int DesktopWindow::Width() const { return contentSize_.width(); }
int DesktopWindow::Height() const { return contentSize_.height(); }

void DesktopWindow::SetBounds(int left, int top, int width, int height) {
    SetWidth(width);
    SetHeight(height);
    // The menu bar and content must have their places before the offset below is read. The
    // position asked for is the content area's, so the offset is taken off: under a menu bar 25
    // high, a top of 100 puts the window's own top at 75.
    layout()->activate();
    QRect g = geometry();
    g.moveTopLeft(QPoint(left, top) - content_->mapTo(this, QPoint(0, 0)));
    setGeometry(g);
}
void DesktopWindow::SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
void DesktopWindow::SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }

void DesktopWindow::SetWidth(int v) { SetContentSize(QSize(v, contentSize_.height())); }
void DesktopWindow::SetHeight(int v) { SetContentSize(QSize(contentSize_.width(), v)); }

void DesktopWindow::SetContentSize(QSize s) {
    // Done before the widgets are resized, so that the resize event that follows finds
    // contentSize_ already equal: the controls are not shifted twice and Resized does not fire for
    // a size set by code.
    RelayoutTo(s);
    if (resizeable_) {
        content_->resize(s);
        // The window must hold the bar as well: a content of 300 by 200 under a bar 25 high needs
        // a window of 300 by 225.
        resize(s.width(), s.height() + (qtMenuBar_ ? qtMenuBar_->sizeHint().height() : 0));
    } else {
        content_->setFixedSize(s);
    }
}

void DesktopWindow::SetResizeable(bool v) {
    if (v == resizeable_) return;
    resizeable_ = v;
    // Kept aside because any resize of the content area during the switch overwrites contentSize_.
    const QSize s = contentSize_;
    if (v) {
        content_->setMinimumSize(0, 0);
        content_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The window takes both the content's limits (and the menu bar's height), so the window
        // manager can neither stretch nor maximise it past them.
        layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
        SetContentSize(s);
    } else {
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        content_->setFixedSize(s);
    }
    ApplyFlags();
}

void DesktopWindow::SetMinimumSize(int w, int h) {
    // Limits set while the window has a fixed size are dropped, not remembered, so
    // SetResizeable(true) has to come first. The getters give the current size as both limits of a
    // fixed window.
    if (resizeable_) content_->setMinimumSize(w, h);
}
void DesktopWindow::SetMaximumSize(int w, int h) {
    if (resizeable_) content_->setMaximumSize(w, h);
}
int DesktopWindow::MinimumWidth() const { return resizeable_ ? content_->minimumWidth() : contentSize_.width(); }
int DesktopWindow::MaximumWidth() const { return resizeable_ ? content_->maximumWidth() : contentSize_.width(); }
int DesktopWindow::MinimumHeight() const { return resizeable_ ? content_->minimumHeight() : contentSize_.height(); }
int DesktopWindow::MaximumHeight() const { return resizeable_ ? content_->maximumHeight() : contentSize_.height(); }
void DesktopWindow::SetHasCloseButton(bool v) {
    hasClose_ = v;
    ApplyFlags();
}
void DesktopWindow::SetHasMinimizeButton(bool v) {
    hasMinimize_ = v;
    ApplyFlags();
}
void DesktopWindow::SetHasMaximizeButton(bool v) {
    hasMaximize_ = v;
    ApplyFlags();
}

// Only direct children of the content area follow the window's size, by their locks.
bool DesktopWindow::RelayoutTo(QSize newSize) {
    // The shift is the difference from the last size, so contentSize_ is taken over before any
    // control moves. The same size again returns false and touches nothing.
    const int dx = newSize.width() - contentSize_.width();
    const int dy = newSize.height() - contentSize_.height();
    contentSize_ = newSize;
    if (dx == 0 && dy == 0) return false;
    for (DesktopUIControl* c : Controls()) {
        QRect g = c->Widget()->geometry();
        // Both locks stretch a control, the right lock alone moves it, and without the right lock
        // it stays. When the width grows from 300 to 340, a control at left 200 and 80 wide
        // becomes 120 wide with both locks, or moves to left 240 with the right one alone. The
        // vertical locks work the same way.
        if (c->LockRight()) {
            if (c->LockLeft()) g.setWidth(g.width() + dx);
            else g.moveLeft(g.left() + dx);
        }
        if (c->LockBottom()) {
            if (c->LockTop()) g.setHeight(g.height() + dy);
            else g.moveTop(g.top() + dy);
        }
        c->Widget()->setGeometry(g);
    }
    return true;
}

void DesktopWindow::setVisible(bool visible) {
    if (visible) Claim();
    if (visible && !opened_) {
        if (resizeable_) SetContentSize(contentSize_);
        // Set before the handlers run, so a Show called from one of them does not start the
        // opening again.
        opened_ = true;
        // Controls open before their window, in creation order.
        for (DesktopUIControl* c : Controls()) {
            if (auto* o = dynamic_cast<OpeningControl*>(c)) o->FireOpening();
        }
        Opening();
        // FinishClose has already unregistered the window and asked for its deletion, so it must
        // not be shown any more.
        if (closed_) return;  // closed by its own Opening
    }
    if (visible) {
        FitOnScreen();
        layout()->activate();
    }
    QWidget::setVisible(visible);
    // Hiding is enough to end ShowModal; the window need not be closed.
    if (!visible && modalLoop_) modalLoop_->quit();
}

// Puts the content of a fixed-size window that is too tall for the screen into a scroll area. It
// runs at every showing, and once the scroll area exists it is measured anew, so the bar's room
// goes away when the content fits again.
void DesktopWindow::FitOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (resizeable_ || !screen) return;
    const QRect room = screen->availableGeometry();
    // The window system's frame, or a usual one before it has framed the window.
    const QRect inner = geometry(), outer = frameGeometry();
    const bool framed = inner != outer;
    // Before framing, both rectangles are equal, the differences are 0 and the constants win: 2 at
    // the sides and bottom, 37 on top. On 1040 usable rows without a menu bar, that leaves 1001
    // for the content, and a content of 1200 scrolls.
    const QMargins frame(std::max(inner.left() - outer.left(), kBorder), std::max(inner.top() - outer.top(), kTitleBar),
                         std::max(outer.right() - inner.right(), kBorder), std::max(outer.bottom() - inner.bottom(), kBorder));
    const int menu = qtMenuBar_ ? qtMenuBar_->sizeHint().height() : 0;
    const int holds = room.height() - frame.top() - frame.bottom() - menu;
    if (!scroller_ && contentSize_.height() <= holds) return;
    if (!scroller_) {
        scroller_ = new QScrollArea(this);
        scroller_->setFrameShape(QFrame::NoFrame);
        scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        delete layout()->replaceWidget(content_, scroller_);  // the content's old item is ours to free
        scroller_->setWidget(content_);
    }
    const bool scrolls = contentSize_.height() > holds;
    // The bar's width is added beside the content, so it covers none of the controls.
    const int bar = scrolls ? scroller_->verticalScrollBar()->sizeHint().width() : 0;
    scroller_->setFixedSize(contentSize_.width() + bar, std::min(contentSize_.height(), std::max(holds, 1)));
    layout()->activate();
    // Its title bar on the screen, and its bottom. The position is the frame's once framed.
    const int lead = framed ? 0 : frame.top();
    // The outer max lets the title bar win when not everything fits. The 1 is added because
    // QRect::bottom() is the last row inside. Framed, with 1040 rows from 0, a height of 500 and a
    // frame of 37 and 2, a window at 700 moves up to 501, and its frame ends exactly at row 1040.
    const int top = std::max(room.top() + lead,
                             std::min(pos().y(), room.bottom() + 1 - frame.bottom() - height() - frame.top() + lead));
    if (top != pos().y()) move(pos().x(), top);
}

void DesktopWindow::SetVisible(bool v) {
    if (v) Show();
    else Hide();
}

void DesktopWindow::Show() {
    if (closed_) return;
    // Read before setVisible changes the answer; showing a window that is already open only raises
    // and activates it.
    const bool opening = !isVisible() || isMinimized();
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    setVisible(true);
    // Each control just shown asks to be painted by a posted event; delivered before the window's
    // first expose, they join its first paint instead of repainting the whole window after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();  // unsupported there
    // Marks the activation requested here, so that changeEvent does not bring the window to the
    // front a second time. An active window gets no activation change, and its flag would stay
    // set.
    activationAsked_ = !isActiveWindow();
    activateWindow();
    DesktopApplication::BringToFront(this);
    if (!opening) return;
    AwaitManager(activationAsked_);
    DesktopApplication::WindowOpened(this);
}

void DesktopWindow::ShowWithoutActivating() {
    if (closed_ || (isVisible() && !isMinimized())) return;
    const bool before = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    setVisible(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    // The attribute holds for this one showing; the earlier value is put back so that later calls
    // of Show activate as usual.
    setAttribute(Qt::WA_ShowWithoutActivating, before);
    AwaitManager(false);
    DesktopApplication::WindowOpened(this);
}

void DesktopWindow::AwaitManager(bool activation) {
    QWindow* handle = windowHandle();
    if (!handle || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    // A change of window flags can replace the native window, so the filter is put on the current
    // one at each opening. Removing it first keeps it from being there twice.
    handle->removeEventFilter(this);
    handle->installEventFilter(this);
    exposePending_ = true;
    activationPending_ = activation;
}

// Called for the first expose and, where one was awaited, for the activation, so one opening can
// report twice. The window may be hidden before the queued call runs, hence the check inside; Qt
// drops the call if the window is deleted.
void DesktopWindow::ManagerHas() {
    // Once the manager's own handling of the event is over.
    QMetaObject::invokeMethod(
        this, [this] {
            if (isVisible() && !isMinimized()) DesktopApplication::WindowMapped(this);
        },
        Qt::QueuedConnection);
}

bool DesktopWindow::eventFilter(QObject* watched, QEvent* e) {
    // The flag is exchanged last in the condition, so an event that is no real expose does not use
    // it up, and later exposes report nothing.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        std::exchange(exposePending_, false))
        ManagerHas();
    return QWidget::eventFilter(watched, e);
}

void DesktopWindow::BringToFront() {
    if (!isVisible()) return;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    DesktopApplication::BringToFront(this);
}

void DesktopWindow::Hide() { setVisible(false); }

void DesktopWindow::ShowModal() {
    QPointer<DesktopWindow> self(this);
    setWindowModality(Qt::ApplicationModal);
    Show();
    // The opening handlers may have closed the window; entering the loop then would leave nothing
    // to end it.
    if (!self || !isVisible()) return;
    QEventLoop loop;
    // Borrowed from this stack frame: setVisible, FinishClose and the destructor end the loop
    // through it, and it is cleared as soon as exec returns to a living window.
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (!self) return;
    modalLoop_ = nullptr;
    if (!closed_) {
        // Qt applies a change of modality only when a window is shown, so one still visible is
        // hidden and shown again, through the base class to keep the window's own showing steps
        // out.
        const bool v = isVisible();
        if (v) QWidget::setVisible(false);
        setWindowModality(Qt::NonModal);
        if (v) QWidget::setVisible(true);
    }
}

bool DesktopWindow::Close() {
    if (closed_) return true;
    // True from CancelClosing is a veto: the window stays open and the caller gets false.
    if (CancelClosing(false)) return false;
    FinishClose();
    return true;
}

void DesktopWindow::CloseWithoutAsking() {
    if (!closed_) FinishClose();
}

void DesktopWindow::FinishClose() {
    // Set before Closing runs, so a handler that calls Close again gets true at once and does not
    // start a second closing.
    closed_ = true;
    Closing();
    QWidget::setVisible(false);
    DesktopApplication::UnregisterWindow(this);
    if (modalLoop_) modalLoop_->quit();
    // Deletion waits for the event loop, as the caller may be a handler of this very window, such
    // as closeEvent.
    deleteLater();
}

void DesktopWindow::closeEvent(QCloseEvent* e) {
    if (closed_) {
        e->accept();
        return;
    }
    // Qt would hide the window by itself if the event were accepted, so it is refused and Close
    // decides, veto included.
    e->ignore();
    Close();
}

void DesktopWindow::SetHasBackgroundColor(bool v) {
    hasBackground_ = v;
    content_->setAutoFillBackground(v);
    QPalette p = content_->palette();
    if (v) p.setColor(QPalette::Window, background_);
    else p = QPalette();
    content_->setPalette(p);
}

void DesktopWindow::SetBackgroundColor(const QColor& c) {
    background_ = c;
    // While the background is off the colour is only remembered, and SetHasBackgroundColor(true)
    // applies it later.
    if (hasBackground_) SetHasBackgroundColor(true);
}

void DesktopWindow::SetMenuBar(DesktopMenuBar* bar) {
    if (qtMenuBar_) {
        // The layout lets go of the old bar before it is deleted. Passing nullptr as bar just
        // removes it.
        layout()->setMenuBar(nullptr);
        delete qtMenuBar_;
        qtMenuBar_ = nullptr;
    }
    menuBar_ = bar;
    if (bar) {
        qtMenuBar_ = bar->CreateQtMenuBar(this);
        // The layout's own menu-bar place keeps the bar at its height: every pixel the window
        // gains or loses goes to the content area.
        layout()->setMenuBar(qtMenuBar_);
    }
}

DesktopUIControl* DesktopWindow::Focus() const {
    // Climbs from the focused widget to the nearest control around it, so focus in an inner part
    // of a control counts as focus in that control.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (w->window() != this) return nullptr;
        if (auto* c = DesktopUIControl::FromWidget(w)) return c;
    }
    return nullptr;
}

// The area's NoFocus policy bars clicks and the Tab key only; a call from code still gets the
// focus and so takes it off any control.
void DesktopWindow::SetFocus() { content_->setFocus(Qt::OtherFocusReason); }

// A list of its own, because raising a widget reorders Qt's child list, while Controls has to give
// creation order. A widget that leaves and comes back keeps its first place.
void DesktopWindow::TrackChild(QWidget* w) {
    for (const auto& p : children_)
        if (p == w) return;
    children_.emplace_back(w);
}

std::vector<DesktopUIControl*> DesktopWindow::Controls() const {
    std::vector<DesktopUIControl*> out;
    for (const auto& p : children_) {
        // Entries are never removed: one whose widget is gone or now sits on another parent is
        // passed over here.
        if (!p || p->parentWidget() != content_) continue;
        if (auto* c = DesktopUIControl::FromWidget(p)) out.push_back(c);
    }
    return out;
}

// By name first: a look-up builds no list of the window's controls.
DesktopUIControl* DesktopWindow::ControlNamed(const QString& name, std::optional<int> index) const {
    for (const auto& p : children_) {
        if (!p || p->parentWidget() != content_ || p->objectName() != name) continue;
        // Without an index, the first control of that name in creation order wins; with one,
        // controls sharing a name are told apart by it.
        if (auto* c = DesktopUIControl::FromWidget(p); c && (!index || c->Index() == *index)) return c;
    }
    return nullptr;
}

DesktopUIControl* DesktopWindow::Control(const QString& name) const { return ControlNamed(name, std::nullopt); }

DesktopUIControl* DesktopWindow::Control(const QString& name, int index) const {
    return ControlNamed(name, index);
}

// Keys that move or edit become single control characters, Tab and Shift+Tab the same one. The
// others give their text, which is empty for a key such as Shift.
QString DesktopWindow::KeyString(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return: return QString(QChar(13));
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Left: return QString(QChar(28));
    case Qt::Key_Right: return QString(QChar(29));
    case Qt::Key_Up: return QString(QChar(30));
    case Qt::Key_Down: return QString(QChar(31));
    case Qt::Key_Home: return QString(QChar(1));
    case Qt::Key_End: return QString(QChar(4));
    case Qt::Key_PageUp: return QString(QChar(11));
    case Qt::Key_PageDown: return QString(QChar(12));
    default: return e->text();
    }
}

void DesktopWindow::keyPressEvent(QKeyEvent* e) {
    const bool isReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool isEscape = e->key() == Qt::Key_Escape;
    if ((isReturn || isEscape) && e->modifiers() == Qt::NoModifier) {
        for (DesktopUIControl* c : Controls()) {
            auto* b = dynamic_cast<DesktopButton*>(c);
            if (!b || !b->isVisible() || !b->isEnabled()) continue;
            if ((isReturn && b->Default()) || (isEscape && b->Cancel())) {
                // The first matching button in creation order takes the key, and KeyDown does not
                // see it. Leaving at once matters, since the click may close the window or change
                // its controls.
                b->click();
                e->accept();
                return;
            }
        }
    }
    if (KeyDown(KeyString(e))) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void DesktopWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            // An activation not asked for by Show, such as a click on the window, has yet to move
            // it to the front of the application's order.
            if (!std::exchange(activationAsked_, false)) DesktopApplication::BringToFront(this);
            if (std::exchange(activationPending_, false)) ManagerHas();
            Activated();
        } else {
            // A request still open is dropped, or it would swallow the next activation by the
            // user.
            activationAsked_ = false;
            Deactivated();
        }
    } else if (e->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        // Old and new state are compared so that only a change of the minimized bit counts;
        // maximizing fires neither event.
        if ((windowState() & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) Minimized();
        else if (!(windowState() & Qt::WindowMinimized) && (old & Qt::WindowMinimized)) Restored();
    }
    QWidget::changeEvent(e);
}

void DesktopWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (isVisible()) Moved();
}

namespace {
DesktopDropTarget* dropTargetAt(QWidget* content, QPoint pos) {
    const QObjectList kids = content->children();
    // Qt keeps siblings in stacking order, so the search runs from the end. A control that takes
    // no file drop does not shield one lying below it.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {  // topmost first
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || w->isHidden() || !w->isEnabled() || !w->geometry().contains(pos)) continue;
        auto* t = dynamic_cast<DesktopDropTarget*>(DesktopUIControl::FromWidget(w));
        if (t && t->AcceptsFileDrop()) return t;
    }
    return nullptr;
}
}  // namespace

bool DesktopWindow::HandleContentEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Resize: {
        // Resized fires after the controls have moved, and not before the window has opened.
        // Returning false leaves the event to QWidget as well.
        if (RelayoutTo(static_cast<QResizeEvent*>(e)->size()) && opened_ && isVisible()) Resized();
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDragMoveEvent*>(e);
        if (e->type() == QEvent::DragEnter) {
            delete currentDrag_;
            // One item serves the whole drag: made on entering, freed on leaving or dropping.
            // Handlers are given copies, so this one stays as it came.
            currentDrag_ = new DragItem(DragItem::FromMimeData(de->mimeData()));
            dragTarget_ = nullptr;
            if (currentDrag_->Count() == 0) {
                de->ignore();
                return true;
            }
        }
        if (!currentDrag_) return true;
        DesktopDropTarget* t = dropTargetAt(content_, de->position().toPoint());
        auto* tw = t ? dynamic_cast<DesktopUIControl*>(t)->Widget() : nullptr;
        if (tw != dragTarget_) {
            if (auto* old = dynamic_cast<DesktopDropTarget*>(DesktopUIControl::FromWidget(dragTarget_))) {
                DragItem copy = *currentDrag_;
                old->DragExit(copy, static_cast<int>(de->dropAction()));
            }
            dragTarget_ = nullptr;
            if (t) {
                DragItem copy = *currentDrag_;
                // True from DragEnter is a refusal. The target then stays unset, so the same
                // control is asked again at the next move.
                if (!t->DragEnter(copy, static_cast<int>(de->dropAction()))) dragTarget_ = tw;
            }
        }
        // Always accept the enter so that moves keep arriving; refuse where no target takes it.
        if (e->type() == QEvent::DragEnter) de->acceptProposedAction();
        if (dragTarget_) de->acceptProposedAction();
        else if (e->type() == QEvent::DragMove) de->ignore();
        return true;
    }
    case QEvent::DragLeave: {
        if (currentDrag_) {
            if (auto* old = dynamic_cast<DesktopDropTarget*>(DesktopUIControl::FromWidget(dragTarget_))) {
                DragItem copy = *currentDrag_;
                old->DragExit(copy, 0);
            }
        }
        dragTarget_ = nullptr;
        delete currentDrag_;
        currentDrag_ = nullptr;
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        // The drop goes to the control that accepted the drag last; the position is not looked up
        // again.
        auto* t = dynamic_cast<DesktopDropTarget*>(DesktopUIControl::FromWidget(dragTarget_));
        if (t && currentDrag_) {
            DragItem item = *currentDrag_;
            de->acceptProposedAction();
            t->DropObject(item, static_cast<int>(de->dropAction()));
        } else {
            de->ignore();
        }
        dragTarget_ = nullptr;
        delete currentDrag_;
        currentDrag_ = nullptr;
        return true;
    }
    default: return false;
    }
}
