#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class DesktopWindow;

// Help tags and small helpers for the program's windows, their controls and the keyboard.
// Main thread only.
namespace Fncts {

// Records once per window class, then shows or hides, the help tags (tooltips) of a window's
// controls. `table` is the window class's table: empty on the first call, which records each
// control's current help tag and key (its name, followed by its control-set index when it has
// one) and hides the tags when Fncts::AffHelpTag is False. Later calls with `key` "" show the
// recorded tags (AffHelpTag True) or clear every tag (False); with a control's key they replace
// that control's recorded tag by `tag`. Returns `table`.
QStringList& CmAffMasqHelpTag(DesktopWindow* window, QStringList& table, const QString& key, const QString& tag);

// Moves the controls of a window that has just opened by the small vertical amount their kind needs.
void DecPosCtrl(DesktopWindow* window);

// Stacks the program's shown windows by the tops of their frames, the lowest in front (Derriere):
// where two overlap, the title bar of the upper one stays in view (the places PlaceLibre gives, and
// the stored ones PlaceGenante lets stand, keep the lower one's off it). Its movable-modal windows
// stay in front of them. No window is activated.
void Empiler();
// Whether Empiler puts frame `a` behind frame `b`: its top is higher, or on one top, it lies
// further right.
bool Derriere(const QRect& a, const QRect& b);

// Brings every visible window of the program to the front, stacked as Empiler stacks them, and
// activates the front one.
void TteFenPplan();

// Reports, in one message, every open window (hidden ones included) that is not in `allowed`.
void CtrlFenetrOuv(const std::vector<DesktopWindow*>& allowed);

// Gives the keyboard focus back after a press or a dialog: a segmented button loses it to the
// window, any other control gets it again, and with no focused control the window takes it.
void WrkArrSegButBugF(DesktopWindow* window);

// Makes the program the active application (its front window raised and activated).
void AppliAuPplan();

// True while the Command key (Ctrl here) is held down at the moment of the call.
bool KbAsyncShCutKey();

// Called when a window's close goes ahead; nothing to do.
void WAcrashWinClose(DesktopWindow* window);

// Where a window that follows the main window stands from it, as last recorded: its offset, and
// the main window's size at that moment.
struct DecalageSuiveur {
    std::int16_t DecalageL = 0;
    std::int16_t DecalageT = 0;
    std::int16_t MemWMw = 0;
    std::int16_t MemWMh = 0;
};

// The space a window's frame takes around its content: the title bar and borders the window
// system draws (a usual title bar while it has drawn none, before the first showing or offscreen)
// and the window's own menu bar.
QMargins Cadre(const DesktopWindow* window);
// The part of the first screen windows may take (the desktop's panels left out).
QRect EcranDispo();
// The frame of a window whose content stands at `content` and is framed like `window` (Cadre).
QRect Encadrement(const DesktopWindow* window, const QRect& content);
QRect Encadrement(const DesktopWindow* window);  // at its own place
// The title bar of such a frame, its menu bar included.
QRect BarreTitre(const DesktopWindow* window, const QRect& frame);
// The top left corner that puts `frame` on `screen`, title bar first: where it is when it fits,
// else pulled in from the right and bottom edges, never past the left and top edges.
QPoint SurEcran(const QRect& frame, const QRect& screen);
// Where the frame of a window of `size` goes on `screen` when it has no place of its own. The main,
// settings, batch and log windows are placed in that order, each among the frames of those placed
// before it (`placed`, the main window first), whether they show or not, so that showing one later
// covers none of the others. It goes to the first spot below, right of or left of one of them that
// the screen holds whole and that covers none of them. Where there is none, it goes a title bar
// (`titleBar`) further right than one of them (the last first) and just below its head (its title
// bar and first row of controls), pulled in from the screen's right edge and shortened down to
// `minHeight` at its bottom, wherever it covers no head; else a title bar lower and further right
// than the last of them. Either stands half or more past the main window's right edge (as far as
// the screen holds), so a click on the main window leaves it in view; a spot that would lie mostly
// within the main window's frame is passed over. On a screen too small for a cascade beside the
// main window (under 1024 by 600) it goes instead flush with the screen's right edge at `minHeight`:
// just below the main window's head, else at the screen's top, wherever it and each window before
// it (the main one aside) keep a quarter of their frames and part of their title bars in view with
// the main window in front and the rest stacked as Empiler stacks them; else at the screen's bottom.
// Returns the frame.
QRect PlaceLibre(QSize size, int minHeight, const std::vector<QRect>& placed, int titleBar, const QRect& screen);
// The same for the content of `window` at `size`, framed as that window is: returns the content's place.
QRect PlaceLibre(const DesktopWindow* window, QSize size, int minHeight, const std::vector<QRect>& placed);
// Whether a stored place must give way to the window's own one (PlaceLibre): the frame, stacked
// with those of the windows placed before it (`placed`, the main window first) as Empiler stacks
// them, would hide the title bar (`titleBar` high, as theirs are taken to be) of one of them or
// have its own hidden by one, or it lies mostly within the main window's frame.
bool PlaceGenante(const QRect& frame, int titleBar, const std::vector<QRect>& placed);
// The same for the content of a window at `content`, framed as `framed` is.
bool PlaceGenante(const DesktopWindow* framed, const QRect& content, const std::vector<QRect>& placed);

// Places a window that follows the main window. followMain: it moves with the main window, on
// the side of it where it lies. Otherwise it stays where it is, or with optionKey goes to
// (defaultLeft, defaultTop). In every case its title bar and as much of it as can be are kept on
// the first screen, and its place is recorded whenever it was not just following.
void RePosSuiveur(DesktopWindow* follower, const DesktopWindow* main, DecalageSuiveur& memo, bool followMain,
                  bool optionKey, int defaultLeft, int defaultTop);
// The same for a window not made yet, whose place is kept as a rectangle (framed like the main window).
void RePosSuiveur(QRect& follower, const DesktopWindow* main, DecalageSuiveur& memo, bool followMain, bool optionKey,
                  int defaultLeft, int defaultTop);

// The life cycle of the movable-modal windows (preferences, About, configuration name).
// Their frame: a title bar by which they move, no close, minimise or zoom box, a fixed size.
void CadreModal(DesktopWindow* window, const QString& title, int width, int height, int minWidth, int minHeight);
// Opening: the window holds the interface busy (`drapMovableModal` True) and keeps the former
// Fncts::DrapMenu in `drapMenuTemp` while DrapMenu stays False.
void OuvrirModal(bool& drapMovableModal, bool& drapMenuTemp);
// A close request: refused with one beep while `drapMovableModal` (True); otherwise DrapMenu
// gets `drapMenuTemp` back and the close goes ahead (False).
bool RefusFermModal(DesktopWindow* window, bool drapMovableModal, bool drapMenuTemp);

}  // namespace Fncts
