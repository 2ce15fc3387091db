#include "helpers/FnctsWindows.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopUIControl.h"
#include "framework/DesktopWindow.h"
#include "framework/Keyboard.h"
#include "framework/MessageBox.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QPointer>
#include <QRegion>
#include <algorithm>

namespace Fncts {

namespace {

const QString kHelpTagError = QStringLiteral("Error ! Please contact the authors, AffMasqHelpTag :");

// The help-tag key of a control: its name, then its control-set index when it has one.
QString HelpTagKey(const DesktopUIControl* c) {
    return c->Index() >= 0 ? c->Name() + QString::number(c->Index()) : c->Name();
}

// Position of `key` among the keys of the table (from position n on), or -1.
int KeyPosition(const QStringList& table, int n, const QString& key) {
    for (int p = n; p < table.size(); ++p)
        if (table.at(p).compare(key, Qt::CaseInsensitive) == 0) return p;
    return -1;
}

std::vector<QPointer<DesktopWindow>> WindowListCopy() {
    std::vector<QPointer<DesktopWindow>> list;
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i) list.emplace_back(DesktopApplication::WindowAt(i));
    return list;
}

}  // namespace

QStringList& CmAffMasqHelpTag(DesktopWindow* window, QStringList& table, const QString& key, const QString& tag) {
    if (!window) return table;
    const std::vector<DesktopUIControl*> controls = window->Controls();

    if (table.isEmpty()) {
        // First call for this window class: record the designed tags, then their keys.
        QStringList keys;
        for (DesktopUIControl* c : controls) {
            keys.append(HelpTagKey(c));
            table.append(c->Tooltip());
            if (!AffHelpTag) c->SetTooltip(QString());
        }
        table.append(keys);
        return table;
    }

    const int n = static_cast<int>(table.size() / 2);
    if (key.isEmpty()) {
        for (DesktopUIControl* c : controls) {
            if (!AffHelpTag) {
                c->SetTooltip(QString());
                continue;
            }
            const int p = KeyPosition(table, n, HelpTagKey(c));
            if (p >= 0) c->SetTooltip(table.at(p - n));
        }
        return table;
    }

    for (DesktopUIControl* c : controls) {
        const QString cKey = HelpTagKey(c);
        if (cKey.compare(key, Qt::CaseInsensitive) != 0) continue;
        const int p = KeyPosition(table, n, cKey);
        if (p < 0) {
            MessageBox(kHelpTagError + QStringLiteral("\n") + key + QStringLiteral("\niNbre = -1"));
            continue;
        }
        table[p - n] = tag;
        if (AffHelpTag) {
            c->SetTooltip(tag);
        } else if (!c->Tooltip().isEmpty()) {
            MessageBox(kHelpTagError + QStringLiteral("\n") + key + QStringLiteral("' helptag should be empty '' :\n'") +
                       c->Tooltip() + QStringLiteral("'"));
        }
    }
    return table;
}

void DecPosCtrl(DesktopWindow* window) {
    if (!window) return;
    for (DesktopUIControl* c : window->Controls()) {
        // The first kind that matches decides.
        int shift = 0;
        if (dynamic_cast<DesktopTextField*>(c)) shift = -1;
        else if (dynamic_cast<DesktopTextArea*>(c)) shift = 0;
        else if (dynamic_cast<DesktopLabel*>(c)) shift = 0;
        else if (dynamic_cast<DesktopProgressBar*>(c)) shift = 0;
        else if (dynamic_cast<DesktopSegmentedButton*>(c)) shift = 0;
        if (shift != 0) c->SetTop(c->Top() + shift);
    }
}

bool Derriere(const QRect& a, const QRect& b) {
    // Of two with one top the right one goes behind: a title bar's buttons are at its right end.
    return a.top() != b.top() ? a.top() < b.top() : a.left() > b.left();
}

void Empiler() {
    std::vector<DesktopWindow*> windows, modal;
    for (int i = DesktopApplication::WindowCount() - 1; i >= 0; --i) {
        DesktopWindow* w = DesktopApplication::WindowAt(i);
        if (!w->Visible() || w->isMinimized()) continue;
        (w->Type() == DesktopWindow::Types::Document ? windows : modal).push_back(w);
    }
    std::stable_sort(windows.begin(), windows.end(), [](const DesktopWindow* a, const DesktopWindow* b) {
        return Derriere(Encadrement(a), Encadrement(b));
    });
    for (DesktopWindow* w : windows) w->BringToFront();
    for (DesktopWindow* w : modal) w->BringToFront();
    // Qt's own dialogs (the folder and file dialogs, message boxes) stay in front of them all.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !dynamic_cast<DesktopWindow*>(w) && qobject_cast<QDialog*>(w)) w->raise();
}

void TteFenPplan() {
    for (const QPointer<DesktopWindow>& w : WindowListCopy())
        if (w && w->Visible() && w->isMinimized()) w->Show();
    Empiler();
    AppliAuPplan();
}

void CtrlFenetrOuv(const std::vector<DesktopWindow*>& allowed) {
    const auto list = WindowListCopy();
    QString text;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DesktopWindow* w = *it;
        if (!w || std::find(allowed.begin(), allowed.end(), w) != allowed.end()) continue;
        text = QStringLiteral("\n • '") + w->Title() + QStringLiteral("'") + text;
    }
    if (!text.isEmpty()) {
        MessageBox(QStringLiteral("Error ! Please contact the authors, CtrlFenetrOuv, Those windows shouldn't be already "
                                  "opened:") +
                   text);
    }
}

void WrkArrSegButBugF(DesktopWindow* window) {
    if (!window) return;
    DesktopUIControl* focus = window->Focus();
    if (!focus || dynamic_cast<DesktopSegmentedButton*>(focus)) window->SetFocus();
    else focus->SetFocus();
}

void AppliAuPplan() {
    DesktopWindow* front = DesktopApplication::WindowAt(0);
    if (!front || !front->Visible()) return;
    if (front->isMinimized()) front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
    // The offscreen platform cannot raise; a Wayland compositor may refuse the activation.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) front->raise();
    front->activateWindow();
}

bool KbAsyncShCutKey() { return Keyboard::AsyncOSKey(); }

void WAcrashWinClose(DesktopWindow* /*window*/) {}

namespace {

// A usual title bar's height and border's width, for a window the window system has not framed yet.
constexpr int kBarreTitre = 37;
constexpr int kBordure = 2;

void RePosSuiveur(QRect& follower, QMargins cadre, const DesktopWindow* main, DecalageSuiveur& memo, bool followMain,
                  bool optionKey, int defaultLeft, int defaultTop) {
    bool record = false;
    int L = follower.left();
    int T = follower.top();
    if (followMain) {
        L = main->Left() + memo.DecalageL;
        T = main->Top() + memo.DecalageT;
        if (double(follower.left()) > main->Left() + memo.MemWMw / 2.0) L = L + main->Width() - memo.MemWMw;
        if (double(follower.top()) > main->Top() + memo.MemWMh / 2.0) T = T + main->Height() - memo.MemWMh;
    } else {
        record = true;
        if (optionKey) {
            L = defaultLeft;
            T = defaultTop;
        }
    }
    const QRect frame = QRect(L, T, follower.width(), follower.height()).marginsAdded(cadre);
    const QPoint onScreen = SurEcran(frame, EcranDispo());
    if (onScreen != frame.topLeft()) {
        L += onScreen.x() - frame.left();
        T += onScreen.y() - frame.top();
        record = true;
    }
    if (record) {
        memo.DecalageL = std::int16_t(L - main->Left());
        memo.DecalageT = std::int16_t(T - main->Top());
        memo.MemWMw = std::int16_t(main->Width());
        memo.MemWMh = std::int16_t(main->Height());
    }
    follower.moveTopLeft(QPoint(L, T));
}

}  // namespace

namespace {

// The height the window's layout gives its menu bar at that width.
int MenuBarHeight(const QMenuBar* bar, int width) {
    const int h = bar->heightForWidth(std::max(width, bar->minimumWidth()));
    return h < 0 ? bar->sizeHint().height() : h;
}

}  // namespace

QMargins Cadre(const DesktopWindow* window) {
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    // The menu bar's room, even while the window's layout has not placed it yet.
    const QMenuBar* bar = window->QtMenuBar();
    const int menu = std::max(window->Top() - inner.top(), bar ? MenuBarHeight(bar, inner.width()) : 0);
    return QMargins(std::max(inner.left() - outer.left(), kBordure),
                    std::max(inner.top() - outer.top(), kBarreTitre) + menu,
                    std::max(outer.right() - inner.right(), kBordure), std::max(outer.bottom() - inner.bottom(), kBordure));
}

QRect EcranDispo() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? QRect(0, 0, 1920, 1080) : screens.first()->availableGeometry();
}

QRect Encadrement(const DesktopWindow* window, const QRect& content) { return content.marginsAdded(Cadre(window)); }

QRect Encadrement(const DesktopWindow* window) {
    return Encadrement(window, QRect(window->Left(), window->Top(), window->Width(), window->Height()));
}

QRect BarreTitre(const DesktopWindow* window, const QRect& frame) {
    return QRect(frame.left(), frame.top(), frame.width(), Cadre(window).top());
}

QPoint SurEcran(const QRect& frame, const QRect& screen) {
    QRect f = frame;
    if (f.right() > screen.right()) f.moveRight(screen.right());
    if (f.bottom() > screen.bottom()) f.moveBottom(screen.bottom());
    if (f.left() < screen.left()) f.moveLeft(screen.left());
    if (f.top() < screen.top()) f.moveTop(screen.top());
    return f.topLeft();
}

namespace {

qint64 Area(const QRegion& r) {
    qint64 a = 0;
    for (const QRect& p : r) a += qint64(p.width()) * p.height();
    return a;
}

// Whether `frame`, placed after the others (`placed`, the main window first), and each of those
// keep a quarter of their frames and part of their title bars in view with the main window in
// front and the rest stacked as Empiler stacks them.
bool QuarterInView(const QRect& frame, const std::vector<QRect>& placed, int titleBar, const QRect& screen) {
    std::vector<QRect> stack(placed.begin() + 1, placed.end());
    stack.push_back(frame);
    std::stable_sort(stack.begin(), stack.end(), Derriere);
    for (size_t i = 0; i < stack.size(); ++i) {
        QRegion shown = QRegion(stack[i].intersected(screen)) - QRegion(placed.front());
        for (size_t j = i + 1; j < stack.size(); ++j) shown -= QRegion(stack[j]);
        const QRect bar(stack[i].topLeft(), QSize(stack[i].width(), titleBar));
        if (4 * Area(shown) < qint64(stack[i].width()) * stack[i].height() || (shown & bar).isEmpty()) return false;
    }
    return true;
}

}  // namespace

QRect PlaceLibre(QSize size, int minHeight, const std::vector<QRect>& placed, int titleBar, const QRect& screen) {
    constexpr int kEcart = 8;
    // A title bar and a first row of controls.
    const int head = titleBar + 40;
    const auto covers = [&](const QRect& f, bool headsOnly) {
        return std::any_of(placed.begin(), placed.end(), [&](const QRect& o) {
            return f.intersects(headsOnly ? QRect(o.topLeft(), QSize(o.width(), head)) : o);
        });
    };
    for (const QRect& o : placed) {
        for (const QPoint at : {QPoint(o.left(), o.bottom() + 1 + kEcart), QPoint(o.right() + 1 + kEcart, o.top()),
                                QPoint(o.left() - kEcart - size.width(), o.top())}) {
            const QRect f(at, size);
            if (screen.contains(f) && !covers(f, false)) return f;
        }
    }
    // Put at `at`, shortened to what the screen holds below it, and on the screen.
    const auto fitted = [&](QPoint at) {
        QRect f(at, size);
        if (f.bottom() > screen.bottom()) f.setBottom(std::max(screen.bottom(), f.top() + minHeight - 1));
        return QRect(SurEcran(f, screen), f.size());
    };
    if (placed.empty()) return fitted(screen.topLeft());
    const QRect& main = placed.front();
    // A screen too small for a cascade beside the main window: flush with its right edge, at its
    // lowest height, below the main window's head, else at the top, wherever it and each window
    // before it keep a quarter of their frames and part of their title bars in view once the main
    // window is clicked to the front; else at the bottom.
    if (screen.width() < 1024 || screen.height() < 600) {
        const int h = std::min(size.height(), minHeight);
        const auto at = [&](int y) {
            const QRect f(screen.right() + 1 - size.width(), y, size.width(), h);
            return QRect(SurEcran(f, screen), f.size());
        };
        for (const int y : {main.top() + head, screen.top()})
            if (QuarterInView(at(y), placed, titleBar, screen)) return at(y);
        return at(screen.bottom() + 1 - h);
    }
    // A title bar further right than `o`, and half the window or more past the main window's right
    // edge, so a click on the main window leaves it in view.
    const auto right = [&](const QRect& o) {
        return std::max(o.left(), main.right() + 1 - size.width() / 2) + titleBar;
    };
    const auto mostlyInMain = [&](const QRect& f) {
        const QRect in = f.intersected(main);
        return 2 * qint64(in.width()) * in.height() > qint64(f.width()) * f.height();
    };
    for (auto o = placed.rbegin(); o != placed.rend(); ++o) {
        const QRect f = fitted(QPoint(right(*o), o->top() + head));
        if (f.top() == o->top() + head && !covers(f, true) && !mostlyInMain(f)) return f;
    }
    return fitted(QPoint(right(placed.back()), placed.back().top() + titleBar));
}

QRect PlaceLibre(const DesktopWindow* window, QSize size, int minHeight, const std::vector<QRect>& placed) {
    const QMargins cadre = Cadre(window);
    const QRect frame = PlaceLibre(size.grownBy(cadre), minHeight + cadre.top() + cadre.bottom(), placed,
                                   cadre.top(), EcranDispo());
    return frame.marginsRemoved(cadre);
}

bool PlaceGenante(const QRect& frame, int titleBar, const std::vector<QRect>& placed) {
    const auto bar = [titleBar](const QRect& f) { return QRect(f.topLeft(), QSize(f.width(), titleBar)); };
    if (!placed.empty()) {
        const QRect in = frame.intersected(placed.front());
        if (2 * qint64(in.width()) * in.height() > qint64(frame.width()) * frame.height()) return true;
    }
    return std::any_of(placed.begin(), placed.end(), [&](const QRect& o) {
        return Derriere(o, frame) ? frame.intersects(bar(o)) : o.intersects(bar(frame));
    });
}

bool PlaceGenante(const DesktopWindow* framed, const QRect& content, const std::vector<QRect>& placed) {
    return PlaceGenante(Encadrement(framed, content), Cadre(framed).top(), placed);
}

void RePosSuiveur(QRect& follower, const DesktopWindow* main, DecalageSuiveur& memo, bool followMain, bool optionKey,
                  int defaultLeft, int defaultTop) {
    RePosSuiveur(follower, Cadre(main), main, memo, followMain, optionKey, defaultLeft, defaultTop);
}

void RePosSuiveur(DesktopWindow* follower, const DesktopWindow* main, DecalageSuiveur& memo, bool followMain,
                  bool optionKey, int defaultLeft, int defaultTop) {
    const QRect before(follower->Left(), follower->Top(), follower->Width(), follower->Height());
    QRect place = before;
    RePosSuiveur(place, Cadre(follower), main, memo, followMain, optionKey, defaultLeft, defaultTop);
    if (place.topLeft() == before.topLeft()) return;
    follower->SetLeft(place.left());
    follower->SetTop(place.top());
}

void CadreModal(DesktopWindow* window, const QString& title, int width, int height, int minWidth, int minHeight) {
    window->SetTitle(title);
    window->SetType(DesktopWindow::Types::MovableModal);
    window->SetHasCloseButton(false);
    window->SetHasMinimizeButton(false);
    window->SetHasMaximizeButton(false);
    window->SetResizeable(false);
    window->SetBounds(100, 100, width, height);
    window->SetMinimumSize(minWidth, minHeight);
    window->SetMaximumSize(32000, 32000);
}

void OuvrirModal(bool& drapMovableModal, bool& drapMenuTemp) {
    drapMovableModal = true;
    drapMenuTemp = DrapMenu;
    DrapMenu = false;
}

bool RefusFermModal(DesktopWindow* window, bool drapMovableModal, bool drapMenuTemp) {
    if (drapMovableModal) {
        BeepNbT(1);
        return true;
    }
    DrapMenu = drapMenuTemp;
    WAcrashWinClose(window);
    return false;
}

}  // namespace Fncts
