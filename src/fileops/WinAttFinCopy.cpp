/*
 * Builds the window whole in its constructor, frame, position, then label; FinThreadCopy shows it
 * modally and the copy's end closes it.
 */
#include "fileops/WinAttFinCopy.h"

#include "framework/DesktopLabel.h"
#include "texts/Localisation.h"

WinAttFinCopy::WinAttFinCopy(QWidget* parent) {
    SetTitle(QStringLiteral("Velutra"));
    SetType(Types::MovableModal);
    SetResizeable(false);
    SetMinimumSize(64, 64);
    SetMaximumSize(32000, 32000);
    SetHasCloseButton(false);
    SetHasMinimizeButton(false);
    SetHasMaximizeButton(false);
    int left = 200, top = 200;
    // A null parent, or one that is no DesktopWindow, leaves 200, 200. Left 100 and width 1000
    // give 300; the 600 and 78 must match SetBounds below.
    if (auto* p = dynamic_cast<DesktopWindow*>(parent)) {
        left = p->Left() + (p->Width() - 600) / 2;
        top = p->Top() + (p->Height() - 78) / 2;
    }
    SetBounds(left, top, 600, 78);

    StTextAttFinCopy = new DesktopLabel(this);
    StTextAttFinCopy->SetName(QStringLiteral("StTextAttFinCopy"));
    // Leaves 20 on every side: 600 - 40 = 560, 78 - 40 = 38.
    StTextAttFinCopy->SetBounds(20, 20, 560, 38);
    StTextAttFinCopy->SetLocks(true, true, true, true);
    StTextAttFinCopy->SetMultiline(true);
    StTextAttFinCopy->SetSelectable(false);
    StTextAttFinCopy->SetTextColor(Qt::black);
    StTextAttFinCopy->SetText(Localisation::StText_AttFinCopy());
}
