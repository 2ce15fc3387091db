/*
 * Builds a complete window in its constructor and records in one string list what its controls
 * report, so a test can act on a control and compare the list. Controls are created and given
 * their values first, and the handlers are attached afterwards, so the set-up leaves the list
 * empty. The handlers write to the window's own list and can be replaced by a test that needs
 * other behaviour. Control names, positions and starting values are relied on by the tests, so a
 * change here has to be matched there.
 */
#pragma once

#include "framework/DesktopButton.h"
#include "framework/DesktopCanvas.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopGroupBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopWindow.h"
#include "framework/Graphics.h"

#include <QStringList>

// A small window with one control of each kind, laid out the way the program's windows are
// (absolute content coordinates, group-box members at window coordinates). Every event it
// raises is appended to `log` as "<control>.<event>".
class GuiTestWindow : public DesktopWindow {
public:
    // Entries are in the order raised and are never removed here; a test clears the list itself
    // when it wants a fresh start.
    QStringList log;
    DesktopGroupBox* group;
    DesktopLabel* path;
    DesktopButton* choose;
    DesktopRadioGroup* mode;
    DesktopCheckBox* dates;
    DesktopTextField* delay;
    DesktopPopupMenu* popup;
    DesktopSegmentedButton* toggle;
    DesktopCanvas* dot;
    DesktopTextArea* header;
    DesktopProgressWheel* wheel;
    DesktopProgressBar* bar;
    // Index 0 of a set of labels sharing one name; its Opening handler adds index 1.
    DesktopLabel* cover;
    DesktopButton* ok;
    DesktopButton* cancel;

    GuiTestWindow() {
        SetTitle(QStringLiteral("Velutra test window"));
        SetWidth(420);
        SetHeight(330);

        group = make<DesktopGroupBox>(this, "GroupSource", 20, 14, 380, 100);
        group->SetCaption(QStringLiteral("Source"));
        // The group is passed as parent, but the position is still counted from the window's
        // content, not from the group's corner.
        path = make<DesktopLabel>(group, "LabPath", 34, 39, 240, 40);
        path->SetMultiline(true);
        path->SetText(QStringLiteral("/home/user/Documents & Photos/2024"));
        choose = make<DesktopButton>(group, "PushChoose", 282, 76, 108, 24);
        choose->SetCaption(QStringLiteral("Choose folder…"));

        mode = make<DesktopRadioGroup>(this, "RadMode", 20, 126, 200, 66);
        // One row per line, so the valid indexes are 0 to 2.
        mode->SetInitialValue(QStringLiteral("Two-way\nSource to target\nSource replaces target"));
        mode->SetSelectedIndex(0);
        dates = make<DesktopCheckBox>(this, "CheckDates", 236, 126, 170, 20);
        dates->SetCaption(QStringLiteral("Manage dates"));
        delay = make<DesktopTextField>(this, "FieldDelay", 236, 154, 70, 22);
        // Admits nothing, or one to five digits; the starting text 15 fits it.
        delay->SetValidationMask(QStringLiteral("99999"));
        delay->SetTextAlignment(DesktopTextField::AlignRight);
        delay->SetText(QStringLiteral("15"));
        popup = make<DesktopPopupMenu>(this, "PopupConfig", 236, 186, 170, 24);
        popup->AddRow(QStringLiteral("Last settings"));
        popup->AddRow(QStringLiteral("Backups & archives"));
        popup->SetSelectedRowIndex(0);

        header = make<DesktopTextArea>(this, "AreaHeader", 20, 222, 386, 26);
        header->SetMultiline(false);
        header->SetReadOnly(true);
        header->SetText(QStringLiteral("Run finished: 3 copied, 1 error"));
        // Characters 16 to 23 are "copied, ", counting from 0. The colour applies to the
        // selection, so start and length must be set before it; the start goes back to 0 only once
        // the colour is on.
        header->SetSelectionStart(16);
        header->SetSelectionLength(8);
        header->SetSelectionTextColor(QColor(0, 128, 0));
        header->SetSelectionStart(0);

        toggle = make<DesktopSegmentedButton>(this, "SegLog", 20, 262, 40, 24);
        toggle->AddSegment(QStringLiteral("L"));
        dot = make<DesktopCanvas>(this, "CanvDot", 70, 268, 12, 12);
        dot->Paint = [](Graphics& g) {
            g.SetDrawingColor(QColor(40, 170, 60));
            g.FillOval(0, 0, g.Width(), g.Height());
        };
        wheel = make<DesktopProgressWheel>(this, "WheelSync", 92, 266, 16, 16);
        bar = make<DesktopProgressBar>(this, "BarCopy", 118, 266, 120, 14);

        ok = make<DesktopButton>(this, "PushOk", 316, 294, 90, 26);
        ok->SetCaption(QStringLiteral("Synchronise"));
        // Return presses this button when the focused control leaves the key alone, and Escape
        // presses the cancel button in the same way.
        ok->SetDefault(true);
        cancel = make<DesktopButton>(this, "PushCancel", 216, 294, 90, 26);
        cancel->SetCaption(QStringLiteral("Cancel"));
        cancel->SetCancel(true);

        cover = make<DesktopLabel>(this, "LabBlockUI", 0, 0, 16, 16);
        // The index makes the label the first of a set, so that Control with the same name and
        // index 1 finds the clone and not this one.
        cover->SetIndex(0);
        cover->SetText(QStringLiteral("UI"));
        cover->SetTextAlignment(2);
        cover->SetTextColor(QColor(255, 0, 0));
        cover->setVisible(false);

        // Handlers bound last, as the windows do: building raised nothing.
        Opening = [this] { log << QStringLiteral("window.Opening"); };
        Activated = [this] { log << QStringLiteral("window.Activated"); };
        // The clone gets this handler too and runs it in its turn. The check ends the chain: the
        // first run finds no index 1 and makes it, the clone's run finds itself and stops. Without
        // it each clone would try to make another.
        cover->Opening = [this] {
            log << QStringLiteral("LabBlockUI.Opening");
            if (!Control(QStringLiteral("LabBlockUI"), 1)) cover->Clone(1);
        };
        dates->ValueChanged = [this] { log << QStringLiteral("CheckDates.ValueChanged"); };
        delay->TextChanged = [this] { log << QStringLiteral("FieldDelay.TextChanged"); };
        popup->SelectionChanged = [this] { log << QStringLiteral("PopupConfig.SelectionChanged"); };
        mode->SelectionChanged = [this] { log << QStringLiteral("RadMode.SelectionChanged"); };
        toggle->Pressed = [this](int i) { log << QStringLiteral("SegLog.Pressed %1").arg(i); };
        ok->Pressed = [this] { log << QStringLiteral("PushOk.Pressed"); };
        cancel->Pressed = [this] { log << QStringLiteral("PushCancel.Pressed"); };
        // Logs the code of the key's first character. An empty key is logged as 0, since reading
        // its first character would be out of range.
        KeyDown = [this](const QString& key) {
            log << QStringLiteral("window.KeyDown %1").arg(key.isEmpty() ? 0 : key.at(0).unicode());
            return true;
        };
    }

    // Creates a control, then names and places it, so a lookup by name works as soon as it
    // returns. It is static and takes the parent, so tests can also use it to fill a plain
    // DesktopWindow. The parent owns the result through Qt, and callers do not delete it.
    template <class T>
    static T* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
        auto* c = new T(parent);
        c->SetName(QString::fromLatin1(name));
        c->SetBounds(x, y, w, h);
        return c;
    }
};
