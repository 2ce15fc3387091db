#pragma once

#include "framework/DragItem.h"
#include "core/Event.h"

// Mixed into the controls that take dropped files and folders (group boxes, check boxes).
// Drops are refused until AcceptFileDrop() is called; the window routes the drag to the topmost
// accepting control under the pointer, passing over controls that do not accept.
class DesktopDropTarget {
public:
    virtual ~DesktopDropTarget() = default;

    void AcceptFileDrop() { accepts_ = true; }
    bool AcceptsFileDrop() const { return accepts_; }

    // True refuses the drag.
    Event<bool(DragItem& item, int action)> DragEnter;
    Event<void(DragItem& item, int action)> DragExit;
    Event<void(DragItem& item, int action)> DropObject;

private:
    bool accepts_ = false;
};
