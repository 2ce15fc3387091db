/*
 * Drives a live GuiTestWindow and checks which events its controls raise, in what order, and how
 * keys, focus, drops and closing are routed. The window appends its events to a shared string log,
 * so a test clears the log after the set-up it does not care about, acts, then compares the whole
 * list; a stray or doubled event fails as surely as a lacking one. Input is sent straight to a
 * widget as Qt events or clicks, without a real pointer or keyboard. Windows are deleted later
 * rather than at once, so the fixture flushes those deletions before the next test counts windows.
 */
#include <gtest/gtest.h>

#include "GuiTestWindow.h"
#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "framework/Graphics.h"
#include "framework/DesktopUpDownArrows.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QValidator>

namespace {

struct GuiEvents : ::testing::Test {
    // A QPointer turns null once the window is deleted, so a test may close the window itself and
    // TearDown still knows whether one is left.
    QPointer<GuiTestWindow> w = new GuiTestWindow;
    void TearDown() override {
        if (w) w->CloseWithoutAsking();
        // A deferred deletion normally waits for an event loop to run it, and none runs between
        // tests. Dispatching it here keeps a closed window from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sends a press with no release, at once and whether or not the window is active. Qt offers a
    // key the target ignores to its parents, which is how one left by a control climbs to the
    // window.
    void press(QWidget* target, int key, const QString& text = QString()) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &e);
    }
};

// The label's handler clones the label while the opening is under way, and the clone must be
// opened in the same pass, before the window. Hence two label entries and then one for the window;
// the second Show adds none.
TEST_F(GuiEvents, OpeningRunsOnceBeforeFirstShowControlsFirstAndCloneOpensToo) {
    EXPECT_TRUE(w->log.isEmpty());  // building raised nothing
    bool visibleDuringOpening = true;
    w->Opening = [&] {
        visibleDuringOpening = w->isVisible();
        w->log << QStringLiteral("window.Opening");
    };
    w->Show();
    w->Hide();
    w->Show();
    EXPECT_FALSE(visibleDuringOpening);
    EXPECT_EQ(w->log, QStringList({"LabBlockUI.Opening", "LabBlockUI.Opening", "window.Opening"}));

    // Index 1 picks the clone, index 0 being the label it was made from. Text, colour, bounds and
    // hidden state must all have been carried over.
    auto* clone = w->Find<DesktopLabel>(QStringLiteral("LabBlockUI"), 1);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, w->cover);
    EXPECT_EQ(clone->Text(), QStringLiteral("UI"));
    EXPECT_EQ(clone->TextColor(), QColor(255, 0, 0));
    EXPECT_EQ(clone->Widget()->geometry(), QRect(0, 0, 16, 16));
    EXPECT_FALSE(clone->Visible());
    EXPECT_EQ(w->Controls().back(), clone);  // creation order
}

// A control is painted once when its window first shows, and the focus coming to and leaving
// the window itself (no control holding it, as after a click on the background or an activation
// change) repaints nothing: either used to repaint the whole window a second time.
TEST_F(GuiEvents, FirstShowPaintsOnceAndTheWindowsOwnFocusRepaintsNothing) {
    int paints = 0;
    w->dot->Paint = [&paints](Graphics& g) {
        ++paints;
        g.FillOval(0, 0, g.Width(), g.Height());
    };
    // Handling one event can post another, such as a repaint request, so several rounds are run
    // before a count is read. A single round could miss a late second paint.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    w->Show();
    // The first paint comes some time after Show returns, so it is waited for; settling afterwards
    // gives a second one the time to appear and be counted.
    ASSERT_TRUE(testsupport::waitFor([&] { return paints > 0; }));
    settle();
    EXPECT_EQ(paints, 1);

    w->SetFocus();
    settle();
    // With no control focused, some widget of the window still holds Qt's focus. The events below
    // go to that widget, whichever it is.
    QWidget* holder = QApplication::focusWidget();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(w->Focus(), nullptr);  // no control holds it
    paints = 0;
    // Leaving and then returning, with the reason Qt gives when the active window changes. The
    // paint count starts again from zero, so even one repaint in either step fails.
    for (QEvent::Type t : {QEvent::FocusOut, QEvent::FocusIn}) {
        QFocusEvent e(t, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(holder, &e);
        settle();
    }
    EXPECT_EQ(paints, 0);
}

// Each control gets the same value twice and may log it once. The check box logs twice because the
// click is a real change too: off to on by the program, on to off by the user, which leaves it
// false at the end.
TEST_F(GuiEvents, ChangeEventsFireForProgramWritesOnlyWhenTheValueChanges) {
    w->Show();
    w->log.clear();

    w->dates->SetValue(true);
    w->dates->SetValue(true);
    w->dates->click();  // the user's click
    w->delay->SetText(QStringLiteral("20"));
    w->delay->SetText(QStringLiteral("20"));
    w->popup->SetSelectedRowIndex(1);
    w->popup->SetSelectedRowIndex(1);
    w->mode->SetSelectedIndex(2);
    w->mode->SetSelectedIndex(2);
    EXPECT_EQ(w->log, QStringList({"CheckDates.ValueChanged", "CheckDates.ValueChanged", "FieldDelay.TextChanged",
                                   "PopupConfig.SelectionChanged", "RadMode.SelectionChanged"}));
    EXPECT_FALSE(w->dates->Value());
    EXPECT_EQ(w->popup->SelectedRowText(), QStringLiteral("Backups & archives"));
    EXPECT_EQ(w->mode->SelectedIndex(), 2);
}

TEST_F(GuiEvents, PopupRowsComeAndGoSilently) {
    w->log.clear();
    w->popup->RemoveAllRows();
    // The selected row went away with the others, so the index falls to -1, and even that change
    // of selection is not reported.
    EXPECT_EQ(w->popup->SelectedRowIndex(), -1);
    w->popup->AddRow(QStringLiteral("a"));
    w->popup->AddRow(QStringLiteral("b"));
    EXPECT_EQ(w->popup->SelectedRowIndex(), -1);  // adding selects nothing
    EXPECT_EQ(w->popup->RowCount(), 2);
    EXPECT_TRUE(w->log.isEmpty());
    w->popup->SetSelectedRowIndex(0);
    EXPECT_EQ(w->log, QStringList({"PopupConfig.SelectionChanged"}));
}

TEST_F(GuiEvents, SegmentPressedOnlyByTheUser) {
    w->log.clear();
    auto seg = w->toggle->SegmentAt(0);
    // Unlike a check box's value, a segment set by the program raises nothing. The click below
    // then finds it selected, so it turns it off and reports segment 0.
    seg.SetSelected(true);
    EXPECT_TRUE(seg.Selected());
    EXPECT_TRUE(w->log.isEmpty());
    seg.SetCaption(QStringLiteral("L!"));
    w->toggle->findChild<QToolButton*>()->click();
    EXPECT_EQ(w->log, QStringList({"SegLog.Pressed 0"}));
    EXPECT_FALSE(seg.Selected());
    EXPECT_EQ(seg.Caption(), QStringLiteral("L!"));
}

// The arrows report each press and leave the keyboard focus where it was.
TEST_F(GuiEvents, UpDownArrowsNeverTakeTheFocus) {
    // The window is the parent and so deletes the arrows; the handlers write to a local list,
    // which is enough as no click comes after the test.
    auto* arrows = new DesktopUpDownArrows(w);
    arrows->SetBounds(200, 10, 13, 23);
    QStringList presses;
    arrows->UpPressed = [&] { presses << "up"; };
    arrows->DownPressed = [&] { presses << "down"; };
    w->Show();
    w->delay->SetFocus();
    arrows->UpButton()->click();
    arrows->DownButton()->click();
    arrows->UpButton()->click();
    EXPECT_EQ(presses, QStringList({"up", "down", "up"}));
    EXPECT_EQ(arrows->UpButton()->focusPolicy(), Qt::NoFocus);
    // Asks the window for its own focus widget, not the application, so the answer holds even when
    // the window is not the active one.
    EXPECT_EQ(w->focusWidget(), static_cast<QWidget*>(w->delay));
    EXPECT_LT(arrows->UpButton()->geometry().bottom(), arrows->DownButton()->geometry().top());
}

TEST_F(GuiEvents, DigitMaskAdmitsUpToFiveDigitsOnly) {
    const QValidator* v = w->delay->validator();
    ASSERT_NE(v, nullptr);
    struct Case {
        QString text;
        bool ok;
    };
    // Only Acceptable counts as admitted, so a short or empty text has to be complete as it
    // stands, not merely the start of something valid. The last two are an Arabic-Indic three and
    // a full-width seven: Unicode digits, yet refused, since the mask takes 0 to 9 alone.
    for (Case c : {Case{"", true}, Case{"7", true}, Case{"99999", true}, Case{"123456", false}, Case{"12a", false},
                   Case{"-1", false}, Case{QString::fromUtf8("\u0663"), false}, Case{QString::fromUtf8("\uff17"), false}}) {
        // Qt's validate takes the cursor position by reference, so it needs a variable even though
        // the value is not used.
        int pos = 0;
        EXPECT_EQ(v->validate(c.text, pos) == QValidator::Acceptable, c.ok) << c.text.toStdString();
    }
}

// A control's rows given as one text end at CR LF, CR or LF alike; empty rows stay rows.
TEST(ControlRows, SplitAtEachLineEnd) {
    struct Case {
        QString text;
        QStringList rows;
    };
    // The number of rows is the number of line ends plus one, so an empty text is one empty row.
    // CR LF is a single end and gives two rows, while LF CR is two ends: "a\n\r" gives "a" and two
    // empty rows.
    for (const Case& c : {Case{"", {""}}, Case{"a", {"a"}}, Case{"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                          Case{"a\n\nb", {"a", "", "b"}}, Case{"a\n", {"a", ""}}, Case{"a\n\r", {"a", "", ""}},
                          Case{"\r\n", {"", ""}}}) {
        EXPECT_EQ(SplitRows(c.text), c.rows) << c.text.toStdString();
    }
}

// A field or text area given a new size keeps its own font at that size: the desktop's font
// stays the very font a label of that size has, a named or bold one stays so.
TEST(ControlFonts, ANewSizeKeepsTheFont) {
    DesktopLabel label;
    label.SetFontSize(11);
    DesktopTextField field;
    DesktopTextArea area;
    field.SetFontSize(11);
    area.SetFontSize(11);
    EXPECT_EQ(field.DesignedFont(), label.DesignedFont());
    EXPECT_EQ(area.DesignedFont(), label.DesignedFont());

    // The name and the bold style are set before the size, so the size change is what could lose
    // them.
    field.SetFontName(QStringLiteral("Courier"));
    area.SetDesignedFont(Graphics::FontFor(QString(), 13, true));
    field.SetFontSize(15);
    area.SetFontSize(15);
    EXPECT_EQ(field.DesignedFont().family(), QStringLiteral("Courier"));
    EXPECT_EQ(field.DesignedFont().pixelSize(), 15);
    EXPECT_TRUE(area.DesignedFont().bold());
    EXPECT_EQ(area.DesignedFont().pixelSize(), 15);
}

TEST_F(GuiEvents, KeysReachTheWindowOnlyWhenTheFocusedControlLeavesThem) {
    w->Show();
    w->delay->setFocus();
    // Showing the window logged its opening, which is no part of the keys' story.
    w->log.clear();
    press(w->delay, Qt::Key_X, QStringLiteral("x"));  // taken by the field
    EXPECT_EQ(w->delay->Text(), QStringLiteral("15"));  // refused by the digit mask, still the field's
    press(w->delay, Qt::Key_Escape);                  // left by the field: the cancel button
    press(w->delay, Qt::Key_Return);                  // the default button
    w->SetFocus();
    EXPECT_EQ(w->Focus(), nullptr);
    // The window's content takes the key, as no control has the focus. The Down key reaches the
    // handler as the character with code 31.
    press(w->Content(), Qt::Key_Down);
    EXPECT_EQ(w->log, QStringList({"PushCancel.Pressed", "PushOk.Pressed", "window.KeyDown 31"}));
}

TEST_F(GuiEvents, CancelClosingKeepsTheWindowOpenAndClosingRemovesIt) {
    w->Show();
    bool refuse = true;
    QList<bool> asked;
    // Returning true refuses the closing. The argument tells whether the whole program is
    // quitting, which is false for all three attempts here.
    w->CancelClosing = [&](bool quitting) {
        asked << quitting;
        return refuse;
    };
    w->Closing = [&] { w->log << QStringLiteral("window.Closing"); };
    EXPECT_FALSE(w->Close());
    EXPECT_TRUE(w->isVisible());
    // Qualified so that Qt's own close runs, the path a click on the close box takes. It has to
    // ask the same question as Close.
    w->QWidget::close();  // the close box
    EXPECT_TRUE(w->isVisible());
    refuse = false;
    EXPECT_TRUE(w->Close());
    EXPECT_EQ(asked, QList<bool>({false, false, false}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->log.last(), QStringLiteral("window.Closing"));
    // The window leaves the list as soon as it closes, while the object lives until the deferred
    // deletion is dispatched below. A walk of the list therefore never meets a closing window.
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i) EXPECT_NE(DesktopApplication::WindowAt(i), w.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(GuiEvents, WindowListIsFrontToBack) {
    QPointer<DesktopWindow> other = new DesktopWindow;
    w->Show();
    other->Show();
    EXPECT_EQ(DesktopApplication::WindowAt(0), other.data());
    EXPECT_EQ(DesktopApplication::WindowAt(1), w.data());
    // Showing a window that is already visible brings it to the front: the order goes from other,
    // w to w, other.
    w->Show();
    EXPECT_EQ(DesktopApplication::WindowAt(0), w.data());
    other->Hide();  // hidden windows stay listed
    EXPECT_EQ(DesktopApplication::WindowAt(1), other.data());
    other->CloseWithoutAsking();
    EXPECT_EQ(DesktopApplication::WindowCount(), 1);
}

// A window built ahead is unlisted until it is claimed or shown; its Opening still runs at its
// first showing.
TEST_F(GuiEvents, AWindowBuiltAheadStaysUnlistedUntilClaimed) {
    // The fixture's own window is already listed, so counts are compared with this start and not
    // with zero.
    const int listed = DesktopApplication::WindowCount();
    const auto isListed = [](DesktopWindow* x) {
        for (int i = 0; i < DesktopApplication::WindowCount(); ++i)
            if (DesktopApplication::WindowAt(i) == x) return true;
        return false;
    };
    for (const bool byShow : {false, true}) {
        SCOPED_TRACE(byShow);
        QPointer<GuiTestWindow> ahead;
        {
            // Only windows built while this object lives are left out of the list. The inner
            // braces end it before the next window is made.
            DesktopWindow::BuildAhead scope;
            ahead = new GuiTestWindow;
        }
        QPointer<GuiTestWindow> after = new GuiTestWindow;  // built once the scope is gone: listed
        EXPECT_TRUE(isListed(after));
        after->CloseWithoutAsking();
        EXPECT_FALSE(ahead->Claimed());
        EXPECT_FALSE(isListed(ahead));
        EXPECT_TRUE(ahead->log.isEmpty());
        EXPECT_FALSE(ahead->isVisible());
        if (byShow) ahead->Show();
        else ahead->Claim();
        EXPECT_TRUE(ahead->Claimed());
        EXPECT_EQ(DesktopApplication::WindowAt(0), ahead.data());
        // Claiming lists the window but does not open it, so the label's Opening is in the log
        // only on the pass that shows it.
        EXPECT_EQ(ahead->log.contains(QStringLiteral("LabBlockUI.Opening")), byShow);
        ahead->CloseWithoutAsking();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(DesktopApplication::WindowCount(), listed);
    }
}

TEST_F(GuiEvents, GroupBoxMembersKeepWindowCoordinates) {
    // The button was made with the group box as its parent, yet it keeps x = 282 as given, not
    // shifted by the group's 20, and its widget sits directly in the window's content.
    EXPECT_EQ(w->choose->Left(), 282);
    EXPECT_EQ(w->choose->Widget()->parentWidget(), w->Content());
    EXPECT_EQ(w->Control(QStringLiteral("PushChoose")), w->choose);
    w->Show();
    EXPECT_EQ(w->Width(), 420);
    EXPECT_EQ(w->Height(), 330);
}

TEST_F(GuiEvents, LockedControlsFollowAResizableWindow) {
    auto* win = new DesktopWindow;
    win->SetWidth(300);
    win->SetHeight(200);
    win->SetResizeable(true);
    auto* stretch = GuiTestWindow::make<DesktopTextField>(win, "F", 10, 10, 100, 20);
    // Locked at both left and right, the field keeps its 10 points on the left and takes up the
    // window's growth: 100 wide plus 400 - 300 gives 200.
    stretch->SetLocks(true, true, true, false);
    auto* corner = GuiTestWindow::make<DesktopButton>(win, "B", 200, 160, 80, 24);
    // Locked at right and bottom only, the button moves and keeps its size: left 200 + 100 = 300,
    // top 160 + 60 = 220.
    corner->SetLocks(false, false, true, true);
    win->Show();
    win->SetWidth(400);
    win->SetHeight(260);
    EXPECT_EQ(stretch->Width(), 200);
    EXPECT_EQ(corner->Left(), 300);
    EXPECT_EQ(corner->Top(), 220);
    win->CloseWithoutAsking();
}

struct Drops : GuiEvents {
    // The drag events keep a pointer to this data and do not own it, so it is a member that
    // outlives them.
    QMimeData data;
    // Two local files with a web link between them: the link must be skipped without ending the
    // walk or upsetting the order. The names hold a space and an ampersand, which must come
    // through unaltered.
    Drops() {
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a folder")), QUrl(QStringLiteral("https://x.org/")),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/b & c.txt"))});
    }
    // Drags over the content point p and drops there; true when the drop was accepted.
    bool dragAndDrop(QPoint p) {
        // The three events follow the order of a real drag and go to the content widget, which
        // finds the control under the point and passes them on.
        QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->Content(), &enter);
        QDragMoveEvent move(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->Content(), &move);
        QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->Content(), &drop);
        return drop.isAccepted();
    }
};

TEST_F(Drops, FilesArriveInOrderOnlyOnceTheControlAcceptsDrops) {
    QStringList got;
    int enters = 0;
    // False lets the drag in; true would refuse it.
    w->dates->DragEnter = [&](DragItem&, int) {
        ++enters;
        return false;
    };
    w->dates->DropObject = [&](DragItem& item, int) {
        // The item already stands on its first entry, so it is read before NextItem moves on; a
        // plain while loop would skip that entry.
        do {
            if (item.FolderItemAvailable()) got << item.FolderItem();
        } while (item.NextItem());
    };
    w->Show();
    // Inside the check box, which spans x 236 to 406 and y 126 to 146.
    const QPoint onBox(250, 130);
    EXPECT_FALSE(dragAndDrop(onBox));
    EXPECT_EQ(enters, 0);
    EXPECT_TRUE(got.isEmpty());

    w->dates->AcceptFileDrop();
    EXPECT_TRUE(dragAndDrop(onBox));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(got, QStringList({"/tmp/a folder", "/tmp/b & c.txt"}));
}

TEST_F(Drops, DragEnterCanRefuseAndDropsPassOverControlsThatTakeNone) {
    int dropped = 0, exits = 0;
    bool refuse = true;
    w->group->AcceptFileDrop();
    w->group->DragEnter = [&](DragItem& item, int) {
        // The web link is not counted: three URLs were dragged, two of them files.
        EXPECT_EQ(item.Count(), 2);
        return refuse;
    };
    w->group->DragExit = [&](DragItem&, int) { ++exits; };
    w->group->DropObject = [&](DragItem&, int) { ++dropped; };
    w->Show();
    // This point is over the path label (x 34 to 274, y 39 to 79) as well as the group behind it.
    // The label takes no drops, so the group must get them.
    const QPoint onLabelInsideGroup(60, 50);
    EXPECT_FALSE(dragAndDrop(onLabelInsideGroup));
    EXPECT_EQ(dropped, 0);
    refuse = false;
    EXPECT_TRUE(dragAndDrop(onLabelInsideGroup));
    EXPECT_EQ(dropped, 1);

    // A drag that enters and leaves without a drop. The count runs from the start of the test, so
    // a total of one also shows that neither the refused drag nor the completed drop raised
    // DragExit.
    QDragEnterEvent enter(onLabelInsideGroup, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Content(), &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(w->Content(), &leave);
    EXPECT_EQ(exits, 1);
}

}  // namespace
