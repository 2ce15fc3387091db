/*
 * Tests message boxes, message dialogs and file dialogs in two ways. Some tests install a
 * responder that answers in place of the user, so the dialog call returns its result directly.
 * Others open real modal dialogs and act on them from zero-delay timers, which fire in the
 * dialog's own event loop while the opening call is still blocked. The responders are static hooks
 * that outlast a test, so the fixture clears them each time, and the tests with real dialogs rely
 * on that.
 */
#include <gtest/gtest.h>

#include "GuiTestWindow.h"
#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "framework/SaveFileDialog.h"
#include "framework/SelectFolderDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

struct Dialogs : ::testing::Test {
    // Some responders capture locals of their test by reference, so they have to be gone before
    // the next test runs. The destructor clears them after a failed assertion too.
    ~Dialogs() override {
        MessageDialog::SetTestResponder(nullptr);
        SetMessageBoxTestResponder(nullptr);
        SelectFolderDialog::SetTestResponder(nullptr);
        SaveFileDialog::SetTestResponder(nullptr);
    }
};

TEST_F(Dialogs, MessageDialogReturnsThePressedButton) {
    QString seen;
    int answer = 0;
    MessageDialog::SetTestResponder([&](const MessageDialog& d) {
        seen = d.Message() + "|" + d.Explanation() + "|" + d.ActionButton().Caption() + "|" +
               d.CancelButton().Caption() + "|" + d.AlternateActionButton().Caption() + "|" +
               QString::number(d.IconType());
        return answer;
    });
    MessageDialog d;
    d.SetIconType(MessageDialog::Caution);
    d.SetMessage(QStringLiteral("Replace?"));
    d.SetExplanation(QStringLiteral("It exists."));
    d.ActionButton().SetCaption(QStringLiteral("Replace"));
    d.CancelButton().SetCaption(QStringLiteral("Cancel"));
    d.CancelButton().SetVisible(true);
    d.AlternateActionButton().SetCaption(QStringLiteral("Retry"));
    d.AlternateActionButton().SetVisible(true);

    struct Case {
        int answer;
        MessageDialogButton* expected;
    };
    // The responder's number picks a button: 0 the action, 1 the cancel and 2 the alternate one,
    // with -1 for none. ShowModal returns a pointer to the dialog's own button, so addresses are
    // compared.
    for (Case c : {Case{0, &d.ActionButton()}, Case{1, &d.CancelButton()}, Case{2, &d.AlternateActionButton()},
                   Case{-1, nullptr}}) {
        answer = c.answer;
        EXPECT_EQ(d.ShowModal(), c.expected) << c.answer;
    }
    // The final 1 is the value of Caution.
    EXPECT_EQ(seen, QStringLiteral("Replace?|It exists.|Replace|Cancel|Retry|1"));

    d.CancelButton().SetVisible(false);  // a hidden button cannot be the answer
    answer = 1;
    EXPECT_EQ(d.ShowModal(nullptr), nullptr);
}

TEST_F(Dialogs, IconValuesAreTheFrameworks) {
    EXPECT_EQ(MessageDialog::None, -1);
    EXPECT_EQ(MessageDialog::Note, 0);
    EXPECT_EQ(MessageDialog::Caution, 1);
    EXPECT_EQ(MessageDialog::Stop, 2);
    EXPECT_EQ(MessageDialog::Question, 3);
}

TEST_F(Dialogs, MessageBoxAndFileDialogsAnsweredByTheirHooks) {
    QStringList boxes;
    SetMessageBoxTestResponder([&](const QString& t) { boxes << t; });
    MessageBox(QStringLiteral("Error !\nPlease contact the authors."));
    EXPECT_EQ(boxes, QStringList({"Error !\nPlease contact the authors."}));

    SelectFolderDialog::SetTestResponder([](const SelectFolderDialog& d) { return d.InitialFolder() + "/chosen"; });
    SelectFolderDialog folder;
    folder.SetPromptText(QStringLiteral("Choose a folder:"));
    folder.SetInitialFolder(QStringLiteral("/home/u"));
    EXPECT_EQ(folder.ShowModal(), QStringLiteral("/home/u/chosen"));

    // An empty path stands for cancelling, which the first call gets because no file name is
    // suggested yet.
    SaveFileDialog::SetTestResponder([](const SaveFileDialog& d) {
        return d.SuggestedFileName().isEmpty() ? QString() : d.InitialFolder() + "/" + d.SuggestedFileName() + ".txt";
    });
    SaveFileDialog save;
    save.SetInitialFolder(QStringLiteral("/tmp"));
    EXPECT_EQ(save.ShowModal(), QString());  // cancelled: Nil
    save.SetSuggestedFileName(QStringLiteral("Journal Sync"));
    EXPECT_EQ(save.ShowModal(), QStringLiteral("/tmp/Journal Sync.txt"));
}

// Once nobody will answer: the dialogs open, nested ones included, close as cancelled whatever
// their buttons, and a later one is cancelled without being shown. In a process of its own, as
// nothing opens a dialog there afterwards.
TEST_F(Dialogs, CancelledDialogsCloseAsCancelledAndNoneOpensAnyMore) {
    // The threadsafe style runs the test program afresh for the child, which avoids going on in a
    // forked copy of a process where Qt is already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scenario = [] {
        // A dialog that is not cancelled would block for good, so after 20 seconds the child ends
        // with code 2 and the test fails.
        QTimer::singleShot(20000, [] {
            std::fputs("a dialog was still waiting\n", stderr);
            std::_Exit(2);
        });
        MessageDialog question;  // no cancel button, so no Escape either
        question.SetMessage(QStringLiteral("Go on?"));
        question.AlternateActionButton().SetVisible(true);
        // The starting text is not empty, which tells a cancelled folder dialog, with its empty
        // path, from one that never opened.
        QString folder = QStringLiteral("unanswered");
        // From inside the question, a folder dialog over it; the cancellation comes inside that one.
        QTimer::singleShot(0, [&] {
            // Queued just before the folder dialog opens, so it fires in that dialog's loop while
            // both dialogs are open.
            QTimer::singleShot(0, [] { DesktopApplication::CancelDialogs(); });
            folder = SelectFolderDialog().ShowModal();
        });
        const MessageDialogButton* answer = question.ShowModal();
        MessageBox(QStringLiteral("Shown after the end?"));
        const bool ok = answer == nullptr && folder.isEmpty() && QApplication::activeModalWidget() == nullptr;
        if (!ok) std::fprintf(stderr, "answer %p, folder \"%s\"\n", static_cast<const void*>(answer), qPrintable(folder));
        std::exit(ok ? 0 : 1);
    };
    // The scenario exits with 0 only if its checks held, and the empty pattern accepts whatever it
    // printed.
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// A dialog opens centred over the window it concerns: the one given, else the frontmost one.
TEST_F(Dialogs, DialogsOpenCentredOverTheirWindow) {
    QPointer<GuiTestWindow> front = new GuiTestWindow;
    front->SetBounds(60, 80, 420, 300);
    front->Show();
    ASSERT_TRUE(testsupport::waitFor([&] { return front->isVisible(); }));
    QPoint shownCentre;
    QWidget* shownParent = nullptr;
    // Records where the open modal box stands, then answers it.
    const auto answerWhenOpen = [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownCentre = box->frameGeometry().center();
            shownParent = box->parentWidget();
            box->buttons().constFirst()->click();
        });
    };
    const QPoint windowCentre = front->frameGeometry().center();
    answerWhenOpen();
    MessageBox(QStringLiteral("Nothing to synchronise."));
    EXPECT_EQ(shownParent, front.data());
    // Rounding of the two centres can put them a few pixels apart.
    EXPECT_LE((shownCentre - windowCentre).manhattanLength(), 4);

    MessageDialog d;
    d.SetMessage(QStringLiteral("Replace the file?"));
    d.ActionButton().SetCaption(QStringLiteral("Replace"));
    answerWhenOpen();
    // The argument is front->choose, not the window itself, yet the box has to belong to the
    // window and be centred over it.
    d.ShowModal(front->choose);
    EXPECT_EQ(shownParent, front.data());
    EXPECT_LE((shownCentre - windowCentre).manhattanLength(), 4);
    front->CloseWithoutAsking();
}
