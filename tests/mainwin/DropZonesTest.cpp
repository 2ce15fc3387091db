/*
 * Checks the main window's prefix field, its two ignore lists and the three check boxes that take
 * dropped items. Text set in a field is validated or cleaned by the window, and drags are played
 * by calling the DragEnter, DragExit and DropObject handlers directly. Results are read from the
 * fields, the parsed lists, the drag outline, and the beeps and dialogs collected along the way.
 * Fncts::AinitProg is lowered while a starting state is written and raised before the change under
 * test.
 */
#include "MainWinTestSupport.h"

#include <unistd.h>

class DropZones : public MainWinFixture {
protected:
    void SetUp() override {
        MainWinFixture::SetUp();
        Fncts::AinitProg = false;
        w->GTextTrash = QStringLiteral("x_");
        w->EditFieldTrashBegin->SetText(w->GTextTrash);
        w->EditFieldIgnorElt->SetText(QString());
        // Emptying a field with the flag down is followed by an explicit parse, so the lists
        // behind it start empty too. The last argument picks the list: true for the ignored items,
        // false for the special ones.
        WinMainTestAccess::TabIgnorElts(*w, QString(), true);
        w->EditFieldPasIgnor->SetText(QString());
        WinMainTestAccess::TabIgnorElts(*w, QString(), false);
        // The box has to start unticked, or the later check that a first entry ticks it would
        // prove nothing.
        w->CheckBoxIgnorElt->SetValue(false);
        Fncts::AinitProg = true;
    }
};

// A refused prefix is named by its first refused character, or by the length rule: never by the
// list of the ~140 accepted ones.
TEST_F(DropZones, PrefixFieldAcceptsOnlyAllowedCharacters) {
    struct Case {
        QString typed;
        bool accepted;
        QString refused;  // "" for the length rule
    };
    // The limit is six characters, so "abcdefg" with seven falls to the length rule, and so do the
    // empty text and three spaces. A leading space is fine when something follows it, as in " ab".
    const Case cases[] = {{"abc", true, ""},   {" ab", true, ""},  {"abcdefg", false, ""}, {"a.b", false, "."},
                          {"a:b", false, ":"}, {"a/b", false, "/"}, {"a^", false, "^"},    {"a`", false, "`"},
                          {"é", false, "é"},   {"   ", false, ""},  {"", false, ""},       {"\u2126", true, ""}};
    const QString mark = Localisation::InsertionMark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case starts again from "x_", so a refusal has a known value to fall back to.
        Fncts::AinitProg = false;
        w->GTextTrash = QStringLiteral("x_");
        w->EditFieldTrashBegin->SetText(QStringLiteral("x_"));
        Fncts::AinitProg = true;
        dialogs.clear();
        beeps = 0;
        w->EditFieldTrashBegin->SetText(c.typed);
        if (c.accepted) {
            // The stored prefix is in composed form while the field keeps what was typed: U+2126
            // (ohm sign) stays in the field but is stored as U+03A9 (Greek omega).
            EXPECT_EQ(w->GTextTrash, c.typed.normalized(QString::NormalizationForm_C));
            EXPECT_EQ(w->EditFieldTrashBegin->Text(), c.typed);
            EXPECT_TRUE(dialogs.isEmpty());
        } else {
            EXPECT_EQ(w->GTextTrash, QStringLiteral("x_"));
            EXPECT_EQ(w->EditFieldTrashBegin->Text(), QStringLiteral("x_"));
            EXPECT_EQ(beeps, 1);
            ASSERT_EQ(dialogs.size(), 1);
            EXPECT_EQ(dialogs[0], c.refused.isEmpty() ? Localisation::Txt_NomHistLongueur().replace(mark, "6")
                                                      : Localisation::Txt_NomHistCar().replace(mark, c.refused));
            EXPECT_FALSE(dialogs[0].contains(QChar(0xF8FF)));
        }
    }
}

TEST_F(DropZones, ListFieldIsCleanedAndWrittenBack) {
    struct Case {
        QString typed, shown;
        int beeps;
    };
    // Empty items, duplicates and tabs are removed with a single beep. A trailing colon stays,
    // silently: "a:" is left alone while ":a" becomes "a".
    const Case cases[] = {
        {"a::b", "a:b", 1}, {":a", "a", 1}, {"a:", "a:", 0}, {"a:a", "a", 1}, {"a\tb", "ab", 1},
        {".txt:abc", ".txt:abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Fncts::AinitProg = false;
        w->EditFieldIgnorElt->SetText(QString());
        Fncts::AinitProg = true;
        beeps = 0;
        w->EditFieldIgnorElt->SetText(c.typed);
        EXPECT_EQ(w->EditFieldIgnorElt->Text(), c.shown);
        EXPECT_EQ(beeps, c.beeps);
    }
    // These lists come from the last case, ".txt:abc": the item with a leading dot went to the
    // extensions, dot included, the other to the names. A case added after it would change both
    // expectations.
    EXPECT_EQ(WinMainTestAccess::MemIgnorEltNom(*w), QStringList{"abc"});
    EXPECT_EQ(WinMainTestAccess::MemIgnorEltExt(*w), QStringList{".txt"});
    // The first change made while the lists were empty ticked the box.
    EXPECT_TRUE(w->CheckBoxIgnorElt->Value());
    // A special item stays in the special-items field.
    w->EditFieldPasIgnor->SetText(QStringLiteral(".DS_Store"));
    EXPECT_EQ(w->EditFieldPasIgnor->Text(), QStringLiteral(".DS_Store"));
    EXPECT_EQ(WinMainTestAccess::MemPasIgnor(*w), QStringList{".DS_Store"});
}

TEST_F(DropZones, LongListIsCut) {
    w->EditFieldIgnorElt->SetText(QString(250, u'n'));
    EXPECT_EQ(w->EditFieldIgnorElt->Text().size(), 200);
    // The cut counts whole characters: an emoji at the edge is kept whole or left out whole.
    const QString emoji = QStringLiteral("\U0001F600");
    for (DesktopTextField* field : {w->EditFieldIgnorElt, w->EditFieldPasIgnor}) {
        SCOPED_TRACE(field->Name().toStdString());
        // The text has 201 characters but 203 UTF-16 units, as each emoji takes two. Keeping 200
        // characters leaves 201 units, so size() alone would not show the right limit here.
        field->SetText(QString(199, u'n') + emoji + emoji);
        EXPECT_EQ(field->Text(), QString(199, u'n') + emoji);
        field->SetText(emoji.repeated(250));
        EXPECT_EQ(field->Text(), emoji.repeated(200));
    }
}

TEST_F(DropZones, DragEnterAcceptsAnyExistingItem) {
    const QString f = File("x.txt"), d = Folder("d");
    const QString gone = tmp.qpath() + QStringLiteral("/gone");
    for (DesktopCheckBox* box : {w->CheckBoxTrashIfBegin, w->CheckBoxIgnorElt, w->CheckBoxPasIgnor}) {
        SCOPED_TRACE(box->Name().toStdString());
        // The handlers return true to refuse a drag and false to accept it.
        auto enter = [&](const QStringList& paths) {
            DragItem item(paths);
            if (box == w->CheckBoxTrashIfBegin) return w->CheckBoxTrashIfBegin_DragEnter(item, 0);
            if (box == w->CheckBoxIgnorElt) return w->CheckBoxIgnorElt_DragEnter(item, 0);
            return w->CheckBoxPasIgnor_DragEnter(item, 0);
        };
        EXPECT_TRUE(enter({gone}));
        EXPECT_FALSE(w->CanvDrag->Visible());
        // One existing item is enough, even beside a missing one.
        EXPECT_FALSE(enter({gone, f}));
        EXPECT_TRUE(w->CanvDrag->Visible());
        EXPECT_EQ(w->CanvDrag->Top(), box->Top());
        EXPECT_EQ(w->CanvDrag->Width(), box->Width());
        EXPECT_FALSE(enter({d}));
        DragItem none;
        // The same exit handler is called in all three rounds, so it has to hide the outline
        // whichever box showed it.
        w->CheckBoxIgnorElt_DragExit(none, 0);
        EXPECT_FALSE(w->CanvDrag->Visible());
        box->SetEnabled(false);
        EXPECT_TRUE(enter({f}));
        box->SetEnabled(true);
    }
}

TEST_F(DropZones, IgnoreDropAppendsNames) {
    const QString f = File("x.txt"), d = Folder("dir");
    // Text already in the field shows that a drop appends: "abc" becomes "abc:x.txt:dir", and the
    // missing path is passed over without a dialog.
    w->EditFieldIgnorElt->SetText(QStringLiteral("abc"));
    DragItem drop({f, tmp.qpath() + QStringLiteral("/gone"), d});
    w->CheckBoxIgnorElt_DropObject(drop, 0);
    EXPECT_EQ(w->EditFieldIgnorElt->Text(), QStringLiteral("abc:x.txt:dir"));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(Detached());

    DragItem special({f});
    w->CheckBoxPasIgnor_DropObject(special, 0);
    EXPECT_EQ(w->EditFieldPasIgnor->Text(), QStringLiteral("x.txt"));

    beeps = 0;
    w->CheckBoxIgnorElt->SetEnabled(false);
    DragItem refused({f});
    // The drop handler has to check the disabled state itself, since it is called here without a
    // DragEnter before it.
    w->CheckBoxIgnorElt_DropObject(refused, 0);
    w->CheckBoxIgnorElt->SetEnabled(true);
    EXPECT_EQ(beeps, 1);
}

TEST_F(DropZones, PrefixDropRenamesAndReportsMissingItems) {
    const QString f = File("doc.txt");
    // The prefix is the "x_" written by SetUp, so doc.txt must end up on disk as x_doc.txt. The
    // missing item does not prevent that rename; it is reported in the last dialog.
    w->CheckBoxTrashIfBegin->SetValue(true);
    DragItem drop({f, tmp.qpath() + QStringLiteral("/gone")});
    w->CheckBoxTrashIfBegin_DropObject(drop, 0);
    EXPECT_TRUE(testsupport::onDisk((tmp.qpath() + QStringLiteral("/x_doc.txt")).toStdString()));
    ASSERT_FALSE(dialogs.isEmpty());
    EXPECT_EQ(dialogs.last(), Localisation::Txt_CertainsDropPasTraites());
    EXPECT_FALSE(app().DragDropAlerte);
}
