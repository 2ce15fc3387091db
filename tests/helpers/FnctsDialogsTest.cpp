/*
 * Drives the program's dialog wrappers without a user. Responders answer in place of the real
 * dialogs and, since they run while the dialog counts as open, they also look at the state at that
 * moment. Two things are followed there: the flags DrapMenu and DrapDiagBox, and the hidden label
 * that is stretched over every other visible window while a sheet is up. Flags, responders, hooks
 * and the remembered sheet window are global, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopWindow.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "framework/SaveFileDialog.h"
#include "framework/SelectFolderDialog.h"
#include "core/KnownFolder.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsState.h"

#include <QCoreApplication>
#include <QPointer>
#include <stdexcept>

namespace {

// A window with its covering-label set as the program's windows design it: member 0 on the
// window, and an Opening handler that clones it once and hands both to CmLabBlockUI.
DesktopWindow* CoveredWindow(const QString& title, bool withCover = true) {
    auto* w = new DesktopWindow;
    w->SetTitle(title);
    w->SetWidth(300);
    w->SetHeight(200);
    w->SetResizeable(true);
    // Left out on request, to get a window for which the covering code has to report a missing
    // label.
    if (withCover) {
        auto* lab = new DesktopLabel(w);
        lab->SetName(QStringLiteral("LabBlockUI"));
        lab->SetIndex(0);
        lab->SetBounds(0, 0, 16, 16);
        lab->SetText(QStringLiteral("UI"));
        lab->SetTextAlignment(2);
        lab->SetTextColor(QColor(0xFF, 0, 0));
        lab->SetVisible(false);
        lab->Opening = [w, lab] {
            // Once member 1 exists the handler does nothing, so a second opening neither clones
            // again nor prepares the pair twice.
            if (!w->Find<DesktopLabel>(QStringLiteral("LabBlockUI"), 1)) {
                DesktopLabel* clone = lab->Clone(1);
                Fncts::CmLabBlockUI(0, w, lab, clone);
            }
        };
    }
    return w;
}

// A control's full name is its name followed by its index, so member 1 of LabBlockUI is found as
// LabBlockUI1. The original, member 0, never serves as the cover.
DesktopUIControl* Cover(DesktopWindow* w) { return w->Control(QStringLiteral("LabBlockUI1")); }

// Keeps track of the windows a test opens and returns the global dialog state to rest after it.
struct FnctsDialogs : ::testing::Test {
    QStringList messages;
    // Guarded pointers: a window already destroyed reads as null and is skipped in TearDown.
    std::vector<QPointer<DesktopWindow>> windows;

    void SetUp() override {
        SetMessageBoxTestResponder([this](const QString& t) { messages << t; });
        // The resting state: menus allowed and no dialog open. Tests rely on it when they check
        // what is restored.
        Fncts::DrapMenu = true;
        Fncts::DrapDiagBox = false;
    }
    void TearDown() override {
        MessageDialog::SetTestResponder({});
        SaveFileDialog::SetTestResponder({});
        SelectFolderDialog::SetTestResponder({});
        SetMessageBoxTestResponder({});
        // The hooks capture locals of the test that set them, so they must not survive it.
        Fncts::SetLabBlockUITestHooks({}, {});
        // Case 1 with no window forgets a remembered sheet; otherwise the next test would start as
        // if one were still up.
        Fncts::CmLabBlockUI(1, nullptr, nullptr, nullptr);
        for (auto& w : windows)
            if (w) w->CloseWithoutAsking();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window is recorded before it is shown, so it is closed even if the test stops early.
    // Showing it runs the Opening handler, which makes the cover that Cover() finds.
    DesktopWindow* shown(const QString& title, bool withCover = true) {
        DesktopWindow* w = CoveredWindow(title, withCover);
        windows.emplace_back(w);
        w->Show();
        return w;
    }
};

TEST_F(FnctsDialogs, ButtonNumbersIconsAndTexts) {
    struct Case {
        int answer;  // the framework's button: 0 action, 1 cancel, 2 alternate, -1 none
        int icon;
        int result;
        int frameworkIcon;
    };
    // The result is the framework's button plus one: 0 action gives 1, 1 cancel gives 2, 2
    // alternate gives 3, and -1 for none gives 0. Icons 0 to 3 each have a counterpart; an unknown
    // number such as 9 shows no icon.
    const Case cases[] = {{0, 0, 1, MessageDialog::Note},
                          {1, 1, 2, MessageDialog::Caution},
                          {2, 2, 3, MessageDialog::Question},
                          {-1, 3, 0, MessageDialog::Stop},
                          {0, 9, 1, MessageDialog::None}};
    for (const Case& c : cases) {
        int seenIcon = -2;
        QString seenMessage, seenExplanation;
        QStringList captions;
        MessageDialog::SetTestResponder([&](const MessageDialog& d) {
            seenIcon = d.IconType();
            seenMessage = d.Message();
            seenExplanation = d.Explanation();
            captions = {d.ActionButton().Caption(), d.CancelButton().Caption(), d.AlternateActionButton().Caption()};
            return c.answer;
        });
        // An empty message reaches the dialog as a single space while an empty explanation stays
        // empty, and the captions pass through unchanged.
        EXPECT_EQ(Fncts::MyDialogBox(QString(), QString(), "‡Remplacer", "‡Annuler", "‡Recommencer", c.icon), c.result);
        EXPECT_EQ(seenIcon, c.frameworkIcon) << c.icon;
        EXPECT_EQ(seenMessage, QStringLiteral(" "));
        EXPECT_EQ(seenExplanation, QString());
        EXPECT_EQ(captions, QStringList({"‡Remplacer", "‡Annuler", "‡Recommencer"}));
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FnctsDialogs, OneButtonDialogAndEmptyActionCaption) {
    // Both start as true, so a false afterwards must have been read from the dialog.
    bool cancelShown = true, alternateShown = true;
    QString action;
    MessageDialog::SetTestResponder([&](const MessageDialog& d) {
        cancelShown = d.CancelButton().Visible();
        alternateShown = d.AlternateActionButton().Visible();
        action = d.ActionButton().Caption();
        return 0;
    });
    // An empty caption hides its button, which leaves the action button alone.
    EXPECT_EQ(Fncts::MyDialogBox("Fin", "détail", "‡Ok", "", "", 0), 1);
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(alternateShown);
    EXPECT_TRUE(messages.isEmpty());

    // Reported, then shown all the same with the framework's caption.
    EXPECT_EQ(Fncts::MyDialogBox("Fin", "", "", "", "", 0), 1);
    EXPECT_EQ(messages, QStringList({"Error !\nPlease contact the authors.\nMy DialogBox, BtnAct = ''"}));
    EXPECT_FALSE(action.isEmpty());
}

// The flags are raised while the dialog is up and put back on every way out.
TEST_F(FnctsDialogs, FlagsAreRestoredAfterAnswersAndExceptions) {
    // Four combinations: the menu flag must return to what it was, not simply to true, both after
    // an answer and after an exception.
    for (const bool menuBefore : {false, true}) {
        for (const bool throws : {false, true}) {
            Fncts::DrapMenu = menuBefore;
            // Each starts as the opposite of what is expected, so a responder that was never
            // called fails the test.
            bool diagDuring = false, menuDuring = true;
            auto during = [&] {
                diagDuring = Fncts::DrapDiagBox;
                menuDuring = Fncts::DrapMenu;
                // Leaves through the wrapper's own frames, so its restoring must not depend on
                // reaching the line after the dialog call.
                if (throws) throw std::runtime_error("dialog failed");
            };
            MessageDialog::SetTestResponder([&](const MessageDialog&) { during(); return 0; });
            SaveFileDialog::SetTestResponder([&](const SaveFileDialog&) { during(); return QString(); });
            SelectFolderDialog::SetTestResponder([&](const SelectFolderDialog&) { during(); return QString(); });
            const std::function<void()> calls[] = {
                [] { Fncts::MyDialogBox("m", "", "‡Ok", "", "", 0); },
                [] { Fncts::MyDialogSave(FolderItem(), "p", "", "n"); },
                [] { Fncts::MyDialogFolder(FolderItem(), "p"); },
            };
            for (const auto& call : calls) {
                if (throws) EXPECT_THROW(call(), std::runtime_error);
                else call();
                EXPECT_TRUE(diagDuring);
                EXPECT_FALSE(menuDuring);
                EXPECT_FALSE(Fncts::DrapDiagBox);
                EXPECT_EQ(Fncts::DrapMenu, menuBefore) << menuBefore << throws;
            }
        }
    }
}

TEST_F(FnctsDialogs, NestedDialogKeepsTheOuterOneOpen) {
    bool diagAfterInner = false;
    int depth = 0;
    MessageDialog::SetTestResponder([&](const MessageDialog&) {
        // The post-increment lets only the outermost call open another dialog: it sees 0, the
        // inner one sees 1 and answers at once.
        if (depth++ == 0) {
            Fncts::MyDialogBox("inner", "", "‡Ok", "", "", 0);
            // Read when the inner dialog has closed and the outer is still up. The inner one must
            // put back the true it found; clearing the flag would wrongly announce that no dialog
            // is open.
            diagAfterInner = Fncts::DrapDiagBox;
        }
        return 0;
    });
    Fncts::MyDialogBox("outer", "", "‡Ok", "", "", 0);
    EXPECT_TRUE(diagAfterInner);
    EXPECT_FALSE(Fncts::DrapDiagBox);
    EXPECT_TRUE(Fncts::DrapMenu);
}

TEST_F(FnctsDialogs, SheetCoversTheOtherWindowsWhileItIsUp) {
    DesktopWindow* a = shown("A");
    DesktopWindow* b = shown("B");
    // A width of its own, so that the covers of A and B cannot be mistaken for each other in the
    // recorded rectangles.
    b->SetWidth(320);
    DesktopWindow* w = shown("W");
    QList<QRect> during;
    QList<bool> visibleDuring;
    MessageDialog::SetTestResponder([&](const MessageDialog&) {
        // The sheet's own window W is recorded as well: its cover has to stay hidden and at 16 by
        // 16.
        for (DesktopWindow* x : {a, b, w}) {
            during << Cover(x)->Widget()->geometry();
            visibleDuring << Cover(x)->Visible();
        }
        // Being locked to the right and bottom edges is what makes the cover grow with its window:
        // widening A from 300 to 350 turns 300 by 200 into 350 by 200.
        EXPECT_TRUE(Cover(a)->LockRight() && Cover(a)->LockBottom());
        a->SetWidth(350);  // the cover follows its window
        during << Cover(a)->Widget()->geometry();
        return 1;
    });
    EXPECT_EQ(Fncts::MyDialogBox("m", "", "‡Continuer", "‡Arrêter", "", 1, w, true), 2);
    EXPECT_EQ(visibleDuring, QList<bool>({true, true, false}));
    EXPECT_EQ(during, QList<QRect>({QRect(0, 0, 300, 200), QRect(0, 0, 320, 200), QRect(0, 0, 16, 16),
                                    QRect(0, 0, 350, 200)}));
    // Size and locks go back to the designed ones, 16 by 16 and unlocked, even though A has kept
    // its new width of 350.
    for (DesktopWindow* x : {a, b}) {
        EXPECT_FALSE(Cover(x)->Visible());
        EXPECT_EQ(Cover(x)->Widget()->geometry(), QRect(0, 0, 16, 16));
        EXPECT_FALSE(Cover(x)->LockRight() || Cover(x)->LockBottom());
    }
    EXPECT_TRUE(Fncts::CmLabBlockUI(2, a, nullptr, nullptr));  // nothing remembered any more
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FnctsDialogs, NothingIsCoveredWithoutAVisibleParent) {
    DesktopWindow* a = shown("A");
    // Never shown, so it takes the role of a parent that exists but is not visible; it is recorded
    // by hand because shown() was not used.
    DesktopWindow* hidden = CoveredWindow("H");
    windows.emplace_back(hidden);
    // The cast gives both entries of the list the same type, without which the loop would not
    // compile.
    for (DesktopWindow* parent : {static_cast<DesktopWindow*>(nullptr), hidden}) {
        bool covered = true;
        MessageDialog::SetTestResponder([&](const MessageDialog&) {
            covered = Cover(a)->Visible();
            return 0;
        });
        // The sheet is asked for but has no visible window to hang on; the dialog still runs and
        // answers 1, only the covering is left out.
        EXPECT_EQ(Fncts::MyDialogBox("m", "", "‡Ok", "", "", 0, parent, true), 1);
        EXPECT_FALSE(covered);
        EXPECT_FALSE(Fncts::CtrlDsFenetrDiag(parent, true));
    }
}

TEST_F(FnctsDialogs, CoveringIsUndoneWhenTheDialogFails) {
    DesktopWindow* a = shown("A");
    DesktopWindow* w = shown("W");
    // The return type is written out because a body that only throws would be deduced as void,
    // while a responder has to yield an int.
    MessageDialog::SetTestResponder([&](const MessageDialog&) -> int { throw std::runtime_error("x"); });
    EXPECT_THROW(Fncts::MyDialogBox("m", "", "‡Ok", "", "", 0, w, true), std::runtime_error);
    EXPECT_FALSE(Cover(a)->Visible());
    // True means that no sheet is remembered, so the exception has undone this as well as the
    // cover.
    EXPECT_TRUE(Fncts::CmLabBlockUI(2, a, nullptr, nullptr));
}

TEST_F(FnctsDialogs, CoveringReportsWindowsWithoutOrWithTwoLabels) {
    DesktopWindow* bare = shown("Bare", false);
    DesktopWindow* twice = shown("Twice");
    // A second control carrying the cover's full name, made by hand beside the clone that the
    // Opening handler produced.
    auto* extra = new DesktopLabel(twice);
    extra->SetName(QStringLiteral("LabBlockUI1"));
    extra->SetBounds(0, 0, 16, 16);
    extra->SetVisible(false);
    DesktopWindow* w = shown("W");
    // The faulty windows are reported but do not stop the covering; the call still returns true,
    // as Twice could be covered.
    EXPECT_TRUE(Fncts::CtrlDsFenetrDiag(w, true));
    EXPECT_EQ(messages,
              QStringList({"Error !\nPlease contact the authors.\nCtrlDsFenetrDiag, there is not 'LabBlockUI' in window "
                           "'Bare'",
                           "Error !\nPlease contact the authors.\nCtrlDsFenetrDiag, there is more than one 'LabBlockUI' "
                           "in window 'Twice'"}));  // backmost window first
    EXPECT_TRUE(Cover(twice)->Visible());
    // Of two labels with that name just one is used, and the extra one stays hidden.
    EXPECT_FALSE(extra->Visible());
    EXPECT_FALSE(Fncts::CtrlDsFenetrDiag(w, false));
    (void)bare;
}

TEST_F(FnctsDialogs, PreparedCloneAndActivationWhileASheetIsUp) {
    DesktopWindow* a = shown("A");
    auto* clone = dynamic_cast<DesktopLabel*>(Cover(a));
    ASSERT_NE(clone, nullptr);
    // Preparing the pair in case 0 leaves the clone small and hidden and replaces the designed
    // text "UI" by a space, in the original too.
    EXPECT_EQ(clone->Widget()->geometry(), QRect(0, 0, 16, 16));
    EXPECT_FALSE(clone->Visible());
    EXPECT_EQ(clone->Text(), QStringLiteral(" "));
    EXPECT_EQ(a->Find<DesktopLabel>(QStringLiteral("LabBlockUI"), 0)->Text(), QStringLiteral(" "));

    std::int64_t now = 1000;
    int beeps = 0;
    // Replaces clock and beep, so the test sets the ticks itself and needs no waiting.
    Fncts::SetLabBlockUITestHooks([&] { return now; }, [&] { ++beeps; });
    DesktopWindow* w = shown("W");
    a->Show();
    // Case 1 with a window remembers W as the one holding the sheet, at tick 1000; from here on
    // false means that a sheet is up.
    EXPECT_FALSE(Fncts::CmLabBlockUI(1, w, nullptr, nullptr));
    struct Step {
        std::int64_t ticks;
        DesktopWindow* activated;
        int beeps;
    };
    // Last call at 1000: 30 ticks later one beep; 5 ticks after that none; the sheet's own window none.
    const Step steps[] = {{1030, a, 1}, {1035, a, 1}, {1100, w, 1}, {1113, a, 2}};
    // At 1035 only 5 ticks have passed since the step before, so the count stays 1. Activating W
    // at 1100 is no mistake and stays silent. The step at 1113 comes 13 ticks later, enough for
    // the second beep.
    for (const Step& s : steps) {
        now = s.ticks;
        // Brings A to the front, as a click on it would, so that case 2 has something to put
        // right.
        a->Show();
        EXPECT_FALSE(Fncts::CmLabBlockUI(2, s.activated, nullptr, nullptr));
        EXPECT_EQ(beeps, s.beeps) << s.ticks;
        if (s.activated != w) {
            // Index 0 is the frontmost window: the sheet's window must be back in front of the one
            // just activated.
            EXPECT_EQ(DesktopApplication::WindowAt(0), w);
        }
    }
    EXPECT_TRUE(Fncts::CmLabBlockUI(1, nullptr, nullptr, nullptr));
    // Long after the last beep, so it is the missing sheet and not the interval that keeps this
    // activation silent.
    now = 2000;
    EXPECT_TRUE(Fncts::CmLabBlockUI(2, a, nullptr, nullptr));
    EXPECT_EQ(beeps, 2);
    // An unknown case only reports its number and returns true, as when no sheet is up.
    EXPECT_TRUE(Fncts::CmLabBlockUI(5, nullptr, nullptr, nullptr));
    EXPECT_EQ(messages, QStringList({"Error !\nPlease contact the authors.\nCmLabBlockUI, Which case ? TampNbre = 5"}));
}

TEST_F(FnctsDialogs, FileDialogsStartBesideTheStartItem) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "Journal Sync.txt", "x");
    const FolderItem file(QString::fromStdString(dir / "Journal Sync.txt"));
    QString initial, suggested;
    // Notes what the dialog was opened with and answers with a path in that folder; the file need
    // not exist.
    SaveFileDialog::SetTestResponder([&](const SaveFileDialog& d) {
        initial = d.InitialFolder();
        suggested = d.SuggestedFileName();
        return d.InitialFolder() + "/out.txt";
    });
    // A file as start gives its parent folder and, since no name was passed, its own name without
    // the extension.
    EXPECT_EQ(Fncts::MyDialogSave(file, "‡Sélectionner", "", "").NativePath(), dir.qpath() + "/out.txt");
    EXPECT_EQ(initial, dir.qpath());
    EXPECT_EQ(suggested, QStringLiteral("Journal Sync"));
    // A folder as start is used itself, and a name that was passed is taken as it is, extension
    // included.
    Fncts::MyDialogSave(FolderItem(dir.qpath()), "", "", "Given.txt");
    EXPECT_EQ(initial, dir.qpath());
    EXPECT_EQ(suggested, QStringLiteral("Given.txt"));
    // Without a start: the documents folder when it exists, else the home.
    const FolderItem docs = KnownFolder::Documents();
    // Repeats the expected choice, so the test holds on machines with and without a documents
    // folder.
    const QString place = docs.IsFolder() ? docs.NativePath() : KnownFolder::Home().NativePath();
    Fncts::MyDialogSave(FolderItem(), "", "", "");
    EXPECT_EQ(initial, place);

    SelectFolderDialog::SetTestResponder([&](const SelectFolderDialog& d) {
        initial = d.InitialFolder();
        // An empty path stands for a cancelled dialog, which the wrapper turns into a nil item.
        return QString();
    });
    EXPECT_TRUE(Fncts::MyDialogFolder(file, "‡Choisir un dossier :").IsNil());
    EXPECT_EQ(initial, dir.qpath());
    Fncts::MyDialogFolder(FolderItem(), "");
    EXPECT_EQ(initial, place);
}

}  // namespace
