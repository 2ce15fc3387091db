#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopProgressBar.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "framework/DesktopWindow.h"
#include "framework/MessageBox.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsWindows.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

template <class T>
T* Make(DesktopWindow* w, const char* name, int index, int top, const char* tag) {
    auto* c = new T(w);
    c->SetName(QString::fromUtf8(name));
    c->SetIndex(index);
    c->SetBounds(10, top, 80, 20);
    c->SetTooltip(QString::fromUtf8(tag));
    return c;
}

struct FnctsWindows : ::testing::Test {
    QStringList messages;
    std::vector<QPointer<DesktopWindow>> windows;

    void SetUp() override { SetMessageBoxTestResponder([this](const QString& t) { messages << t; }); }
    void TearDown() override {
        SetMessageBoxTestResponder({});
        for (auto& w : windows)
            if (w) w->CloseWithoutAsking();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DesktopWindow* window(const QString& title) {
        auto* w = new DesktopWindow;
        w->SetTitle(title);
        windows.emplace_back(w);
        return w;
    }
};

QStringList Tags(DesktopWindow* w) {
    QStringList out;
    for (DesktopUIControl* c : w->Controls()) out << c->Tooltip();
    return out;
}

TEST_F(FnctsWindows, HelpTagsAreRecordedOnceThenShownOrHidden) {
    DesktopWindow* w = window("Prefs");
    Make<DesktopButton>(w, "PushOk", -1, 10, "ok tag");
    Make<DesktopTextField>(w, "TextFieldHr", 0, 40, "hour 0");
    auto* field1 = Make<DesktopTextField>(w, "TextFieldHr", 1, 70, "hour 1");
    Make<DesktopLabel>(w, "LabNone", -1, 100, "");
    w->Show();

    QStringList table;
    Fncts::AffHelpTag = false;
    Fncts::CmAffMasqHelpTag(w, table, "", "");
    EXPECT_EQ(table, QStringList({"ok tag", "hour 0", "hour 1", "", "PushOk", "TextFieldHr0", "TextFieldHr1", "LabNone"}));
    EXPECT_EQ(Tags(w), QStringList({"", "", "", ""}));

    Fncts::AffHelpTag = true;
    Fncts::CmAffMasqHelpTag(w, table, "", "");
    EXPECT_EQ(Tags(w), QStringList({"ok tag", "hour 0", "hour 1", ""}));

    // A tag changed after the recording is put back; a control made afterwards is left alone
    // while tags are shown and cleared while they are hidden.
    auto* late = Make<DesktopButton>(w, "PushLate", -1, 130, "late");
    field1->SetTooltip("changed");
    Fncts::CmAffMasqHelpTag(w, table, "", "");
    EXPECT_EQ(Tags(w), QStringList({"ok tag", "hour 0", "hour 1", "", "late"}));
    Fncts::AffHelpTag = false;
    Fncts::CmAffMasqHelpTag(w, table, "", "");
    EXPECT_EQ(Tags(w), QStringList({"", "", "", "", ""}));
    EXPECT_EQ(table.size(), 8);
    EXPECT_TRUE(messages.isEmpty());
    (void)late;
}

TEST_F(FnctsWindows, ReplacingOneHelpTag) {
    DesktopWindow* w = window("Batch");
    Make<DesktopButton>(w, "PushOk", -1, 10, "ok tag");
    auto* field1 = Make<DesktopTextField>(w, "TextFieldHr", 1, 70, "hour 1");
    QStringList table;
    Fncts::AffHelpTag = true;
    Fncts::CmAffMasqHelpTag(w, table, "", "");
    Make<DesktopButton>(w, "PushLate", -1, 130, "late");

    struct Case {
        bool shown;
        const char* key;
        const char* tag;
        QStringList table;
        QStringList tags;
        QStringList messages;
    };
    const Case cases[] = {
        {true, "textfieldhr1", "new", {"ok tag", "new", "PushOk", "TextFieldHr1"}, {"ok tag", "new", "late"}, {}},
        {false, "TextFieldHr1", "newer", {"ok tag", "newer", "PushOk", "TextFieldHr1"}, {"ok tag", "new", "late"},
         {"Error ! Please contact the authors, AffMasqHelpTag :\nTextFieldHr1' helptag should be empty '' :\n'new'"}},
        {true, "PushLate", "x", {"ok tag", "newer", "PushOk", "TextFieldHr1"}, {"ok tag", "new", "late"},
         {"Error ! Please contact the authors, AffMasqHelpTag :\nPushLate\niNbre = -1"}},
        {true, "Nobody", "x", {"ok tag", "newer", "PushOk", "TextFieldHr1"}, {"ok tag", "new", "late"}, {}},
    };
    for (const Case& c : cases) {
        messages.clear();
        Fncts::AffHelpTag = c.shown;
        Fncts::CmAffMasqHelpTag(w, table, c.key, c.tag);
        EXPECT_EQ(table, c.table) << c.key;
        EXPECT_EQ(Tags(w), c.tags) << c.key;
        EXPECT_EQ(messages, c.messages) << c.key;
    }
    // Hidden tags with an empty current tag: stored silently.
    field1->SetTooltip("");
    messages.clear();
    Fncts::AffHelpTag = false;
    Fncts::CmAffMasqHelpTag(w, table, "TextFieldHr1", "quiet");
    EXPECT_EQ(table.at(1), QStringLiteral("quiet"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FnctsWindows, PositionCorrectionByKind) {
    DesktopWindow* w = window("Layout");
    struct Case {
        DesktopUIControl* control;
        int shift;
    };
    const Case cases[] = {{Make<DesktopTextField>(w, "F", -1, 20, ""), -1},
                          {Make<DesktopTextArea>(w, "A", -1, 20, ""), 0},
                          {Make<DesktopLabel>(w, "L", -1, 20, ""), 0},
                          {Make<DesktopProgressBar>(w, "P", -1, 20, ""), 0},
                          {Make<DesktopSegmentedButton>(w, "S", -1, 20, ""), 0},
                          {Make<DesktopButton>(w, "B", -1, 20, ""), 0}};
    Fncts::DecPosCtrl(w);
    for (const Case& c : cases) {
        EXPECT_EQ(c.control->Top(), 20 + c.shift) << c.control->Name().toStdString();
        EXPECT_EQ(c.control->Left(), 10);
        EXPECT_EQ(c.control->Height(), 20);
    }
}

TEST_F(FnctsWindows, WindowListHelpers) {
    DesktopWindow* main = window("Main");
    DesktopWindow* a = window("A");
    DesktopWindow* hidden = window("Hidden");
    DesktopWindow* b = window("B");
    for (DesktopWindow* w : {main, hidden, a, b}) w->Show();
    hidden->Hide();
    // Front to back: B, A, Hidden, Main.
    Fncts::CtrlFenetrOuv({main, a, b, hidden});
    EXPECT_TRUE(messages.isEmpty());
    Fncts::CtrlFenetrOuv({main});
    EXPECT_EQ(messages, QStringList({"Error ! Please contact the authors, CtrlFenetrOuv, Those windows shouldn't be "
                                     "already opened:\n • 'B'\n • 'A'\n • 'Hidden'"}));

    Fncts::TteFenPplan();
    EXPECT_FALSE(hidden->Visible());
    QList<DesktopWindow*> order;
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i)
        if (DesktopApplication::WindowAt(i)->Visible()) order << DesktopApplication::WindowAt(i);
    EXPECT_EQ(order, QList<DesktopWindow*>({b, a, main}));
}

TEST_F(FnctsWindows, FocusCorrection) {
    DesktopWindow* w = window("Focus");
    auto* seg = Make<DesktopSegmentedButton>(w, "Seg", -1, 10, "");
    seg->AddSegment("L");
    auto* field = Make<DesktopTextField>(w, "Field", -1, 40, "");
    w->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return w->isActiveWindow(); }));
    seg->SetFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return w->Focus() == seg; }));
    Fncts::WrkArrSegButBugF(w);
    EXPECT_TRUE(testsupport::waitFor([&] { return w->Focus() == nullptr; }));
    field->SetFocus();
    Fncts::WrkArrSegButBugF(w);
    EXPECT_TRUE(testsupport::waitFor([&] { return w->Focus() == field; }));
}

}  // namespace

// A frame that does not fit keeps its title bar on the screen: pulled in from the right and
// bottom, never past the left and top.
TEST(FnctsWindowsPlace, FrameOnTheScreenTitleBarFirst) {
    const QRect screen(0, 0, 1024, 600);
    struct Case {
        QRect frame;
        QPoint at;
    };
    for (const Case& c : {Case{{100, 50, 400, 300}, {100, 50}},     // fits: stays
                          Case{{900, 400, 400, 300}, {624, 300}},   // past the right and bottom
                          Case{{-30, -10, 400, 300}, {0, 0}},       // past the left and top
                          Case{{20, 7, 522, 704}, {20, 0}},         // taller than the screen: from its top
                          Case{{20, 300, 1200, 200}, {0, 300}}}) {  // wider: from its left
        SCOPED_TRACE(testing::Message() << c.frame.x() << "," << c.frame.y());
        EXPECT_EQ(Fncts::SurEcran(c.frame, screen), c.at);
    }
}

// The place of a window among those placed before it, with title bars 60 high: the first spot
// below, right of or left of one of them that the screen holds and that covers none of them; else
// below the title bar and first row (100 in all) of one of them, the last first, shortened to what
// the screen holds and covering no title bar nor first row; else a title bar below the last. Either
// of these stands half or more past the main window's right edge where the screen has room. On a
// screen too small for a cascade, flush right at its lowest height: below the main window's first
// row, else at the top, wherever a quarter of each window stays beside the main window; else at the
// bottom.
TEST(FnctsWindowsPlace, EachWindowClearOfThoseBeforeItElseBelowTheirTitleBars) {
    const QRect main(18, 9, 522, 704), shortMain(18, 0, 522, 600);
    const QSize settings(430, 358), batch(266, 704), log(742, 560);
    struct Case {
        const char* what;
        QRect screen;
        std::vector<QRect> placed;
        QSize size;
        int minHeight;
        QRect at;
    };
    for (const Case& c : {
             Case{"1600x1200: the settings window below the main window", {0, 0, 1600, 1200}, {main}, settings, 358,
                  {18, 721, 430, 358}},
             Case{"1600x1200: the batch window beside both", {0, 0, 1600, 1200}, {main, {18, 721, 430, 358}}, batch,
                  360, {548, 9, 266, 704}},
             Case{"1600x1200: the log window beside the batch window", {0, 0, 1600, 1200},
                  {main, {18, 721, 430, 358}, {548, 9, 266, 704}}, log, 360, {822, 9, 742, 560}},
             Case{"1366x768: the settings window beside the main window", {0, 0, 1366, 768}, {main}, settings, 358,
                  {548, 9, 430, 358}},
             Case{"1366x768: the batch window beside the settings window", {0, 0, 1366, 768},
                  {main, {548, 9, 430, 358}}, batch, 360, {986, 9, 266, 704}},
             Case{"1366x768: no room for the log window: below the batch window's first row, pulled in",
                  {0, 0, 1366, 768}, {main, {548, 9, 430, 358}, {986, 9, 266, 704}}, log, 360, {624, 109, 742, 560}},
             Case{"1024x600: the batch window below the settings window's first row, shortened", {0, 0, 1024, 600},
                  {shortMain, {548, 0, 430, 358}}, batch, 360, {608, 100, 266, 500}},
             Case{"800x600: the settings window below the main window's first row, half of it or more past its "
                  "right edge as far as the screen holds",
                  {0, 0, 800, 600}, {shortMain}, settings, 358, {370, 100, 430, 358}},
             Case{"800x600: the batch window at the top, flush right and at its lowest height, its head above the "
                  "settings window",
                  {0, 0, 800, 600}, {shortMain, {370, 100, 430, 358}}, batch, 360, {534, 0, 266, 360}},
             Case{"800x600: the log window at the bottom, flush right and at its lowest height, in front of both",
                  {0, 0, 800, 600}, {shortMain, {370, 100, 430, 358}, {534, 0, 266, 360}}, log, 360,
                  {58, 240, 742, 360}},
             Case{"a small screen the main window fills: at the bottom, flush right and at its lowest height",
                  {0, 0, 800, 400}, {{0, 0, 800, 400}}, {300, 350}, 320, {500, 80, 300, 320}},
             Case{"1024x600, no room below any first row: a title bar below the last window, as far right as the "
                  "screen holds",
                  {0, 0, 1024, 600}, {{0, 0, 1024, 600}}, {300, 350}, 320, {724, 60, 300, 350}},
         }) {
        SCOPED_TRACE(c.what);
        const QRect at = Fncts::PlaceLibre(c.size, c.minHeight, c.placed, 60, c.screen);
        EXPECT_EQ(at, c.at);
        EXPECT_TRUE(c.screen.contains(at));
    }
}

// A stored place gives way where, the windows stacked by their tops (the lowest in front), it would
// hide a title bar (60 high) of one of the windows before it or have its own hidden, or where it
// lies within the main window's frame.
TEST(FnctsWindowsPlace, StoredPlaceGivesWayWhereATitleBarWouldBeHidden) {
    const QRect main(18, 0, 522, 600), settings(548, 0, 430, 358), lowSettings(548, 100, 430, 358);
    struct Case {
        const char* what;
        QRect frame;
        std::vector<QRect> placed;
        bool givesWay;
    };
    for (const Case& c : {
             Case{"clear of both", {990, 0, 266, 500}, {main, settings}, false},
             Case{"below the settings window's title bar", {608, 100, 266, 500}, {main, settings}, false},
             Case{"over the settings window's title bar", {600, 30, 266, 500}, {main, settings}, true},
             Case{"higher up, its title bar under the settings window", {500, 60, 300, 300}, {main, lowSettings}, true},
             Case{"beside at the same height, over its title bar", {960, 0, 300, 300}, {main, settings}, true},
             Case{"within the main window's frame", {60, 200, 300, 200}, {main}, true},
             Case{"mostly within the main window's frame", {170, 100, 430, 358}, {main}, true},
             Case{"half or more past the main window's right edge", {370, 100, 430, 358}, {main}, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Fncts::PlaceGenante(c.frame, 60, c.placed), c.givesWay);
    }
}

namespace {

// The titles of the shown windows from the front of the window list to its back.
QStringList FrontToBack() {
    QStringList order;
    for (int i = 0; i < DesktopApplication::WindowCount(); ++i)
        if (DesktopApplication::WindowAt(i)->Visible()) order << DesktopApplication::WindowAt(i)->Title();
    return order;
}

}  // namespace

// The program's windows are stacked by their tops, the lowest in front, whatever order they
// were shown in, and the keyboard focus stays where it is; a movable-modal window stays in front
// of them. "Bring All to Front" stacks them so and activates the front one.
TEST_F(FnctsWindows, WindowsStackedByTheirTops) {
    DesktopWindow* high = window("High");
    DesktopWindow* low = window("Low");
    DesktopWindow* middle = window("Middle");
    DesktopWindow* modal = window("Modal");
    modal->SetType(DesktopWindow::Types::MovableModal);
    for (auto [w, top] : {std::pair{high, 100}, {low, 300}, {middle, 200}, {modal, 120}}) {
        w->SetBounds(40, top, 200, 150);
        w->Show();
    }
    low->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return low->isActiveWindow(); }));
    high->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return high->isActiveWindow(); }));
    ASSERT_EQ(FrontToBack(), QStringList({"High", "Low", "Modal", "Middle"}));

    // Shown, a window asks for its activation, which the window system reports later on: the
    // report moves nothing.
    middle->Show();
    Fncts::Empiler();
    const QStringList stacked{"Modal", "Low", "Middle", "High"};
    EXPECT_EQ(FrontToBack(), stacked);
    ASSERT_TRUE(testsupport::waitFor([&] { return middle->isActiveWindow(); }));
    EXPECT_EQ(FrontToBack(), stacked);

    high->Show();
    Fncts::TteFenPplan();
    EXPECT_TRUE(testsupport::waitFor([&] { return modal->isActiveWindow(); }));
    EXPECT_EQ(FrontToBack(), stacked);
}

// Of two windows whose tops are level, the one further left goes in front, whichever was shown
// last: the buttons at the right end of its title bar stay in view.
TEST_F(FnctsWindows, OfTwoLevelWindowsTheLeftOneGoesInFront) {
    DesktopWindow* left = window("Left");
    DesktopWindow* right = window("Right");
    left->SetBounds(20, 100, 400, 300);
    right->SetBounds(380, 100, 300, 300);
    left->Show();
    right->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return right->isActiveWindow(); }));
    Fncts::Empiler();
    EXPECT_EQ(FrontToBack(), QStringList({"Left", "Right"}));
}
