#include "MainWinTestSupport.h"

#include <unistd.h>

using FolderChoice = MainWinFixture;

TEST_F(FolderChoice, ButtonChoosesAndSwaps) {
    const QString a = Folder("a"), b = Folder("b");
    folderAnswer = a;
    w->PushButtSource_Pressed();
    EXPECT_EQ(w->DossierSource.NativePath(), a);
    EXPECT_TRUE(Detached());
    folderAnswer = b;
    w->PushButtCible_Pressed();
    EXPECT_EQ(w->DossierCible.NativePath(), b);

    w->PushButtInvDoss_Pressed();
    EXPECT_EQ(w->DossierSource.NativePath(), b);
    EXPECT_EQ(w->DossierCible.NativePath(), a);
    EXPECT_TRUE(dialogs.isEmpty());

    // Cancelling the dialog changes nothing.
    folderAnswer.clear();
    w->PushButtSource_Pressed();
    EXPECT_EQ(w->DossierSource.NativePath(), b);
}

TEST_F(FolderChoice, RefusesTheSameOrANestedFolder) {
    const QString a = Folder("a"), inner = Folder("a/in");
    w->ActButtSource(FolderItem(a));
    ASSERT_EQ(w->DossierSource.NativePath(), a);
    for (const QString& p : {a, inner}) {
        SCOPED_TRACE(p.toStdString());
        dialogs.clear();
        w->ActButtCible(FolderItem(p));
        EXPECT_TRUE(w->DossierCible.IsNil());
        EXPECT_EQ(dialogs.size(), 1);
    }
}

TEST_F(FolderChoice, DropTakesOneFolderOrALinkToOne) {
    const QString a = Folder("a"), b = Folder("b"), f = File("f.txt");
    const QString link = tmp.qpath() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(b.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);

    DragItem one({a});
    EXPECT_FALSE(w->GroupBoxSource_DragEnter(one, 0));
    EXPECT_TRUE(w->CanvDrag->Visible());
    EXPECT_EQ(w->CanvDrag->Left(), w->GroupBoxSource->Left());
    EXPECT_EQ(w->CanvDrag->Width(), w->GroupBoxSource->Width());
    DragItem drop({a});
    w->GroupBoxSource_DropObject(drop, 0);
    EXPECT_FALSE(w->CanvDrag->Visible());
    EXPECT_EQ(w->DossierSource.NativePath(), a);

    DragItem viaLink({link});
    EXPECT_FALSE(w->GroupBoxCible_DragEnter(viaLink, 0));
    DragItem dropLink({link});
    w->GroupBoxCible_DropObject(dropLink, 0);
    EXPECT_EQ(w->DossierCible.NativePath(), b);
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(FolderChoice, DropRefusesOtherItems) {
    const QString a = Folder("a"), b = Folder("b"), f = File("f.txt");
    const QStringList cases[] = {{f}, {a, b}, {tmp.qpath() + QStringLiteral("/gone")}, {}};
    for (const QStringList& paths : cases) {
        SCOPED_TRACE(paths.join(u',').toStdString());
        DragItem enter(paths);
        EXPECT_TRUE(w->GroupBoxSource_DragEnter(enter, 0));
        EXPECT_FALSE(w->CanvDrag->Visible());
        dialogs.clear();
        beeps = 0;
        DragItem drop(paths);
        w->GroupBoxSource_DropObject(drop, 0);
        EXPECT_TRUE(w->DossierSource.IsNil());
        EXPECT_EQ(beeps, 1);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0], Localisation::Txt_DropQueDoss());
    }
}

TEST_F(FolderChoice, DisabledSideBeepsWithoutDialog) {
    const QString a = Folder("a");
    w->PushButtSource->SetEnabled(false);
    DragItem enter({a});
    EXPECT_TRUE(w->GroupBoxSource_DragEnter(enter, 0));
    DragItem drop({a});
    w->GroupBoxSource_DropObject(drop, 0);
    w->PushButtSource->SetEnabled(true);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(w->DossierSource.IsNil());
}

TEST_F(FolderChoice, LinkedNavigationMovesTheOtherSide) {
    const QString ax = Folder("a/x"), ay = Folder("a/y"), bx = Folder("b/x"), by = Folder("b/y");
    w->ActButtSource(FolderItem(ax));
    w->ActButtCible(FolderItem(bx));
    w->CheckBoxLierNav->SetValue(true);
    w->ActButtSource(FolderItem(ay));
    EXPECT_EQ(w->DossierSource.NativePath(), ay);
    EXPECT_EQ(w->DossierCible.NativePath(), by);
    // Without a matching folder the other side stays.
    const QString az = Folder("a/z");
    w->ActButtSource(FolderItem(az));
    EXPECT_EQ(w->DossierCible.NativePath(), by);
}

// A swap is silent when the sides merely change places, and beeps when the revalidation clears one.
TEST_F(FolderChoice, SwapBeepsOnlyWhenASideIsLost) {
    const QString a = Folder("a"), b = Folder("b");
    w->ActButtSource(FolderItem(a));
    w->PushButtInvDoss_Pressed();
    EXPECT_TRUE(w->StTextLire(w->StTextDossCible->Text()).endsWith(QStringLiteral(":a:")));
    EXPECT_EQ(w->StTextLire(w->StTextDossSource->Text()), Localisation::Txt_Attente());
    EXPECT_FALSE(w->DrapSyncEnab);
    EXPECT_EQ(beeps, 0);

    w->ActButtSource(FolderItem(b));
    ASSERT_TRUE(w->DrapSyncEnab);
    // The Target vanishes on disk; after the swap it would be the Source.
    ASSERT_TRUE(QDir(a).removeRecursively());
    w->PushButtInvDoss_Pressed();
    EXPECT_TRUE(w->StTextLire(w->StTextDossCible->Text()).endsWith(QStringLiteral(":b:")));
    EXPECT_EQ(w->StTextLire(w->StTextDossSource->Text()), Localisation::Txt_Attente());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(dialogs.isEmpty());
}
