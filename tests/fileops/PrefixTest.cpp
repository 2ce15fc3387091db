/*
 * Checks the rules for a valid prefix and the adding or removing of that prefix on dropped items,
 * one item at a time and through the queue. The fixture puts a known prefix, the enabled option
 * and a lowered DragDropAlerte in place, since the window and app are shared with other tests. A
 * Stop answer raises DragDropAlerte, and the timer action lowers it again once it runs on an empty
 * queue.
 */
#include "fileops/FileopsTestSupport.h"

#include "framework/DesktopCheckBox.h"
#include "texts/Localisation.h"

using testsupport::onDisk;
using testsupport::writeFile;

namespace {

class PrefixTest : public FileopsTest {
protected:
    void SetUp() override {
        FileopsTest::SetUp();
        // The function WinMain() hides the class of the same name, so the type needs the class
        // keyword.
        class WinMain* w = WinMain();
        prefix_ = w->GTextTrash;
        option_ = w->CheckBoxTrashIfBegin->Value();
        alerte_ = app().DragDropAlerte;
        w->GTextTrash = QString::fromUtf8("•∆ø◊");
        w->CheckBoxTrashIfBegin->SetValue(true);
        app().DragDropAlerte = false;
    }
    void TearDown() override {
        class WinMain* w = WinMain();
        w->GTextTrash = prefix_;
        w->CheckBoxTrashIfBegin->SetValue(option_);
        app().DragDropAlerte = alerte_;
        app().EltsDragDrop.clear();
        FileopsTest::TearDown();
    }
    QString prefix_;
    bool option_ = false, alerte_ = false;
};

TEST_F(PrefixTest, CtrlTextNomTrash) {
    struct Case {
        QString text;
        int max;
        bool refused;
    };
    // CtrlTextNomTrash returns true for a refused text. The last two lengths guard against 16-bit
    // arithmetic: 65541 would wrap to 5 and pass the limit of 6, and 40000 would turn negative.
    const Case cases[] = {
        {QString::fromUtf8("•∆ø◊"), 6, false},
        {"VLT_Hist_Trash", 30, false},
        {"a b", 6, false},
        {"abcdefg", 6, true},
        {"   ", 6, true},
        {"", 6, true},
        {"a.b", 6, true},
        {"a/b", 6, true},
        {"a:b", 6, true},
        {"a^b", 6, true},
        {"a`b", 6, true},
        {QString::fromUtf8("é"), 6, true},
        {QString::fromUtf8("Œ€™≥\uF8FF\u00A0"), 6, false},
        {QString::fromUtf8("Π"), 6, false},  // looked up without regard to case (π)
        {QString(40000, u'a'), 6, true},     // a length past 32767 is never wrapped
        {QString(65541, u'a'), 6, true},
    };
    for (const Case& c : cases) EXPECT_EQ(app().CtrlTextNomTrash(c.text, c.max), c.refused) << c.text.left(20).toStdString();
}

TEST_F(PrefixTest, TheDroppedItemGainsOrLosesThePrefix) {
    writeFile(tmp / "report.txt", "r");
    answers = {0};  // Add
    WinMainTestAccess::AddTxtTrash(F("report.txt"));
    EXPECT_TRUE(onDisk(tmp / "•∆ø◊report.txt"));
    answers = {0};  // Remove
    WinMainTestAccess::AddTxtTrash(F("•∆ø◊report.txt"));
    EXPECT_TRUE(onDisk(tmp / "report.txt"));
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0], QString::fromUtf8("‡Ajouter le préfixe “•∆ø◊” au fichier nommé “report.txt” ?"));
    EXPECT_FALSE(app().DragDropAlerte);

    // The prefix is matched without regard to case.
    WinMain()->GTextTrash = QStringLiteral("abc");
    // Removing three characters gives notes.txt; a case-sensitive match would add the prefix
    // instead and give abcABCnotes.txt.
    writeFile(tmp / "ABCnotes.txt", "n");
    answers = {0};
    WinMainTestAccess::AddTxtTrash(F("ABCnotes.txt"));
    EXPECT_TRUE(onDisk(tmp / "notes.txt"));

    // A taken name is reported and nothing is renamed; Stop there stops the queue.
    writeFile(tmp / "abcnotes.txt", "other");
    // The first answer accepts adding abc to notes.txt, the second answers the dialog saying that
    // abcnotes.txt exists.
    answers = {0, 1};
    WinMainTestAccess::AddTxtTrash(F("notes.txt"));
    EXPECT_TRUE(onDisk(tmp / "notes.txt"));
    EXPECT_EQ(dialogs.last(), QString::fromUtf8("‡Un fichier nommé “abcnotes.txt” existe déjà."));
    EXPECT_TRUE(app().DragDropAlerte);
}

TEST_F(PrefixTest, TheQueueStopsAtStopAndWhenTheOptionIsOff) {
    App& a = app();
    for (const char* n : {"one", "two", "three"}) {
        writeFile(tmp / n, "");
        a.EltsDragDrop.push_back(F(n));
    }
    // Shared by the whole process, so the former value is put back at the end; failed EXPECT
    // checks do not leave the test early.
    const bool ainit = Fncts::AinitProg;
    Fncts::AinitProg = true;
    answers = {2};  // Stop for the first item
    WinMain()->TimerAddTxtTrash_Action();
    EXPECT_TRUE(a.EltsDragDrop.empty());
    // One dialog for three items: the stop drops the two still waiting without asking about them.
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(onDisk(tmp / "one"));
    WinMain()->TimerAddTxtTrash_Action();  // queue empty: the stop is cleared
    EXPECT_FALSE(a.DragDropAlerte);

    WinMain()->CheckBoxTrashIfBegin->SetValue(false);
    a.EltsDragDrop = {F("one"), F("two")};
    WinMain()->TimerAddTxtTrash_Action();
    EXPECT_TRUE(a.EltsDragDrop.empty());
    EXPECT_EQ(dialogs.last(), Localisation::Txt_ErrActiverEff());
    // The total counts the earlier question too, so the two queued items gave a single message
    // between them.
    EXPECT_EQ(dialogs.size(), 2);
    Fncts::AinitProg = ainit;
}

}  // namespace
