#pragma once

#include "core/FolderItem.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class DesktopWindow;
class DesktopLabel;

// The program's modal dialogs and the covering labels that keep the other windows from taking
// clicks while a dialog is shown as a sheet. Main thread only.
//
// While a dialog function runs, Fncts::DrapDiagBox is True and Fncts::DrapMenu is held False;
// both are put back on every way out, an exception included (DrapMenu unless it was turned back
// on meanwhile). Dialogs may nest: DrapDiagBox
// stays True until the outermost one has closed.
namespace Fncts {

// Icon codes of MyDialogBox.
enum DialogIcon { IconNote = 0, IconCaution = 1, IconQuestion = 2, IconStop = 3 };

// A message dialog with one to three buttons. Returns 1 (action button, the first caption),
// 2 (cancel button), 3 (alternate button) or 0 (none of them). An empty cancel or alternate
// caption leaves that button out. `sheet` asks for the covered-sheet mode: the dialog is shown
// over a visible parent while the program's other windows are covered.
int MyDialogBox(const QString& message, const QString& explanation, const QString& actionCaption,
                const QString& cancelCaption, const QString& alternateCaption, int icon,
                DesktopWindow* parent = nullptr, bool sheet = true);

// A save-file dialog starting at `start` (a folder: inside it; a file: in its folder, and its name
// without extension is suggested when `suggestedName` is empty; Nil or a folder that is gone: the
// documents folder, else the home).
// Returns the chosen item, Nil when cancelled.
FolderItem MyDialogSave(const FolderItem& start, const QString& prompt, const QString& filter,
                        const QString& suggestedName, DesktopWindow* parent = nullptr, bool sheet = true);

// A folder-choice dialog starting as MyDialogSave does. Returns the chosen folder, Nil when cancelled.
// Both open over `parent` when one is given, even when the other windows could not be covered,
// so they never open away from the window they serve.
FolderItem MyDialogFolder(const FolderItem& start, const QString& prompt, DesktopWindow* parent = nullptr,
                          bool sheet = true);

// Covers (cover True) every other visible window with its "LabBlockUI1" label and remembers
// `window`; answers True only then (a Nil or hidden window covers nothing). Uncovering (cover
// False) forgets the window, puts every other visible window's label back at rest and answers False.
bool CtrlDsFenetrDiag(DesktopWindow* window, bool cover);

// The covering labels' bookkeeping.
//   mode 0: a window's LabBlockUI member 0 (`first`) has opened and `clone` was made from it:
//           the clone becomes "LabBlockUI1", at rest where member 0 lies; both show " ".
//   mode 1: remembers `window` as the one holding the sheet (Nil forgets it).
//   mode 2: `window` is being activated: while another window holds the sheet, that window is
//           brought back to the front, with one beep unless the last call was 12 ticks ago or less.
// Answers True when no window is remembered after the call.
bool CmLabBlockUI(int mode, DesktopWindow* window, DesktopLabel* first, DesktopLabel* clone);

// A window's covering-label member 0 has opened: makes its clone (member 1) once and hands both
// to CmLabBlockUI (mode 0). A third member is reported as an internal error.
void OuvrirLabBlockUI(DesktopWindow* window, std::vector<DesktopLabel*>& set);

// Makes a window's covering-label member 0 as designed (hidden, 16 by 16 at the top left, a red
// centred "UI"), opening through `opening`, and appends it to the window's set.
DesktopLabel* CreerLabBlockUI(DesktopWindow* window, std::vector<DesktopLabel*>& set, std::function<void()> opening);

// Member `index` of a window's covering-label set; OutOfBoundsException when it has none.
DesktopLabel* LabBlockUIAt(const std::vector<DesktopLabel*>& set, std::int64_t index);
// The same, Nil when the set has no such member.
DesktopLabel* LabBlockUIOrNil(const std::vector<DesktopLabel*>& set, std::int64_t index);

// Tests: the clock (System::Ticks) and the beep of CmLabBlockUI; empty functions restore them.
void SetLabBlockUITestHooks(std::function<std::int64_t()> ticks, std::function<void()> beep);

}  // namespace Fncts
