/*
 * Checks how the Source and Target folders are chosen: by button, by drop, by swapping, by linked
 * navigation and from a stored configuration. The folder dialog is answered by folderAnswer or a
 * responder, an empty answer standing for a cancel. A side's state shows in three places that must
 * agree: its folder item, the text of its box, and the stored path that StTextLire reads back from
 * that text. The order of choices matters, because a new folder is checked against the one already
 * held by the other side.
 */
#include "MainWinTestSupport.h"
#include "common/Screenshots.h"

#include <unistd.h>

using FolderChoice = MainWinFixture;

namespace {

// The home folder for the time of a test.
class HomeFor {
public:
    // Both members are initialised before the body runs, so the old value is read before HOME is
    // overwritten.
    explicit HomeFor(const QString& home) : had_(qEnvironmentVariableIsSet("HOME")), saved_(qgetenv("HOME")) {
        qputenv("HOME", home.toLocal8Bit());
    }
    ~HomeFor() {
        // qgetenv returns an empty array for an unset variable as well as for an empty one. The
        // separate flag lets an unset HOME become unset again instead of empty.
        if (had_) qputenv("HOME", saved_);
        else qunsetenv("HOME");
    }

private:
    bool had_;
    QByteArray saved_;
};

}  // namespace

TEST_F(FolderChoice, ButtonChoosesAndSwaps) {
    const QString a = Folder("a"), b = Folder("b");
    folderAnswer = a;
    w->PushButtSource_Pressed();
    EXPECT_EQ(w->DossierSource.NativePath(), a);
    EXPECT_TRUE(Detached());
    folderAnswer = b;
    w->PushButtCible_Pressed();
    EXPECT_EQ(w->DossierCible.NativePath(), b);

    // The swap has to exchange both sides in one go: Source a and Target b become Source b and
    // Target a, with no dialog.
    w->PushButtInvDoss_Pressed();
    EXPECT_EQ(w->DossierSource.NativePath(), b);
    EXPECT_EQ(w->DossierCible.NativePath(), a);
    EXPECT_TRUE(dialogs.isEmpty());

    // Cancelling the dialog changes nothing.
    folderAnswer.clear();
    w->PushButtSource_Pressed();
    EXPECT_EQ(w->DossierSource.NativePath(), b);
}

// The folder dialog belongs to the main window, so it opens centred over it.
TEST_F(FolderChoice, TheDialogOpensOverTheMainWindow) {
    std::vector<QWidget*> parents;
    // The empty answer counts as a cancel, so both presses leave the sides alone and only the
    // parent of each dialog is recorded.
    SelectFolderDialog::SetTestResponder([&](const SelectFolderDialog& d) {
        parents.push_back(d.Parent());
        return QString();
    });
    w->PushButtSource_Pressed();
    w->PushButtCible_Pressed();
    EXPECT_EQ(parents, (std::vector<QWidget*>{w, w}));
}

TEST_F(FolderChoice, RefusesTheSameOrANestedFolder) {
    const QString a = Folder("a"), inner = Folder("a/in");
    w->ActButtSource(FolderItem(a));
    ASSERT_EQ(w->DossierSource.NativePath(), a);
    // The Source itself and a folder inside it are both refused as Target: the side stays empty
    // and one dialog is shown for each attempt.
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
    // Without the link on disk the later drop would only test a missing path, so a failure here
    // ends the test.
    ASSERT_EQ(::symlink(b.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);

    DragItem one({a});
    EXPECT_FALSE(w->GroupBoxSource_DragEnter(one, 0));
    EXPECT_TRUE(w->CanvDrag->Visible());
    EXPECT_EQ(w->CanvDrag->Left(), w->GroupBoxSource->Left());
    EXPECT_EQ(w->CanvDrag->Width(), w->GroupBoxSource->Width());
    DragItem drop({a});
    w->GroupBoxSource_DropObject(drop, 0);
    // No DragExit is sent after a drop, so the drop handler has to hide the outline itself.
    EXPECT_FALSE(w->CanvDrag->Visible());
    EXPECT_EQ(w->DossierSource.NativePath(), a);

    DragItem viaLink({link});
    EXPECT_FALSE(w->GroupBoxCible_DragEnter(viaLink, 0));
    DragItem dropLink({link});
    w->GroupBoxCible_DropObject(dropLink, 0);
    // The side holds the path of b, where the link leads, and not the path of the link.
    EXPECT_EQ(w->DossierCible.NativePath(), b);
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(FolderChoice, DropRefusesOtherItems) {
    const QString a = Folder("a"), b = Folder("b"), f = File("f.txt");
    // In turn: a file, two folders at once, a path that does not exist, and a drag with nothing in
    // it.
    const QStringList cases[] = {{f}, {a, b}, {tmp.qpath() + QStringLiteral("/gone")}, {}};
    for (const QStringList& paths : cases) {
        SCOPED_TRACE(paths.join(u',').toStdString());
        DragItem enter(paths);
        EXPECT_TRUE(w->GroupBoxSource_DragEnter(enter, 0));
        EXPECT_FALSE(w->CanvDrag->Visible());
        dialogs.clear();
        beeps = 0;
        DragItem drop(paths);
        // The drop is sent although DragEnter refused it, so the drop handler must repeat the
        // check by itself. The refusal then gives exactly one beep and one dialog.
        w->GroupBoxSource_DropObject(drop, 0);
        EXPECT_TRUE(w->DossierSource.IsNil());
        EXPECT_EQ(beeps, 1);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0], Localisation::Txt_DropQueDoss());
    }
}

TEST_F(FolderChoice, DisabledSideBeepsWithoutDialog) {
    const QString a = Folder("a");
    // The group box has no switch of its own in this test: disabling the side's button is what
    // closes it to drags.
    w->PushButtSource->SetEnabled(false);
    DragItem enter({a});
    EXPECT_TRUE(w->GroupBoxSource_DragEnter(enter, 0));
    DragItem drop({a});
    w->GroupBoxSource_DropObject(drop, 0);
    w->PushButtSource->SetEnabled(true);
    // The count covers both calls, so the single beep means that only one of them sounds.
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(w->DossierSource.IsNil());
}

TEST_F(FolderChoice, LinkedNavigationMovesTheOtherSide) {
    const QString ax = Folder("a/x"), ay = Folder("a/y"), bx = Folder("b/x"), by = Folder("b/y");
    w->ActButtSource(FolderItem(ax));
    w->ActButtCible(FolderItem(bx));
    // Linking is switched on after both sides are set, so that choosing b/x does not already move
    // the Source. From then on a/x to a/y takes the Target from b/x to b/y, the folder of the same
    // name beside it.
    w->CheckBoxLierNav->SetValue(true);
    w->ActButtSource(FolderItem(ay));
    EXPECT_EQ(w->DossierSource.NativePath(), ay);
    EXPECT_EQ(w->DossierCible.NativePath(), by);
    // Without a matching folder the other side stays.
    const QString az = Folder("a/z");
    w->ActButtSource(FolderItem(az));
    EXPECT_EQ(w->DossierCible.NativePath(), by);
}

// A swap is silent when the sides merely change places, and beeps when the revalidation clears one;
// a side whose folder has gone is not cleared but waits under its text.
TEST_F(FolderChoice, SwapBeepsOnlyWhenASideIsLost) {
    const QString a = Folder("a"), b = Folder("b");
    w->ActButtSource(FolderItem(a));
    w->PushButtInvDoss_Pressed();
    // The stored form of a path separates folders with colons and ends with one, so folder a reads
    // as text ending in ":a:". The emptied side shows the waiting text, and a run is not possible
    // with one side missing.
    EXPECT_TRUE(w->StTextLire(w->StTextDossCible->Text()).endsWith(QStringLiteral(":a:")));
    EXPECT_EQ(w->StTextLire(w->StTextDossSource->Text()), Localisation::Txt_Attente());
    EXPECT_FALSE(w->DrapSyncEnab);
    EXPECT_EQ(beeps, 0);

    w->ActButtSource(FolderItem(b));
    ASSERT_TRUE(w->DrapSyncEnab);
    // The Target vanishes on disk; after the swap it is the Source, waiting.
    const QString storedA = w->StTextLire(w->StTextDossCible->Text());
    // The stored text is read before the folder is removed, to be compared after the swap. The
    // removal comes before the swap because it is the swap that checks the folders again.
    ASSERT_TRUE(QDir(a).removeRecursively());
    w->PushButtInvDoss_Pressed();
    EXPECT_TRUE(w->StTextLire(w->StTextDossCible->Text()).endsWith(QStringLiteral(":b:")));
    EXPECT_EQ(w->StTextLire(w->StTextDossSource->Text()), storedA);
    // An empty folder item beside a kept text is the waiting state: the run is disabled, but
    // nothing has been lost, hence no beep.
    EXPECT_TRUE(w->DossierSource.IsNil());
    EXPECT_FALSE(w->DrapSyncEnab);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(dialogs.isEmpty());
}

// A link chosen for a side stands for the folder it leads to, by the dialog as by a drop: the
// folder's real path is stored, shown and checked for nesting. A link to anything else is refused.
TEST_F(FolderChoice, ALinkToAFolderStandsForThatFolder) {
    const QString real = Folder("disk/Photos"), sub = Folder("disk/Photos/sub"), file = File("f.txt");
    // The temporary folder may itself be reached through a link, so the expected value is the
    // fully resolved path.
    const QString canonical = QDir(real).canonicalPath();
    const auto link = [this](const QString& name, const QString& to) {
        const QString p = tmp.qpath() + u'/' + name;
        // EXPECT is used because ASSERT returns without a value, which a lambda returning a
        // QString cannot do.
        EXPECT_EQ(::symlink(to.toLocal8Bit().constData(), p.toLocal8Bit().constData()), 0);
        return p;
    };
    const QString toFolder = link(QStringLiteral("Photos"), real);
    const QString chained = link(QStringLiteral("Chained"), toFolder);
    const QString toFile = link(QStringLiteral("File"), file);
    const QString dangling = link(QStringLiteral("Dangling"), tmp.qpath() + QStringLiteral("/nothing"));
    // HOME is moved to a folder that holds none of the others. Otherwise a temporary folder under
    // the real home would be shown with "~" and would not match the full path.
    const HomeFor home(Folder("home"));

    struct Case {
        const char* what;
        QString path;
        bool accepted;
    };
    const Case cases[] = {
        {"link to a folder", toFolder, true},
        {"link to a link to a folder", chained, true},
        {"link to a file", toFile, false},
        {"dangling link", dangling, false},
    };
    for (const bool byDrop : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (byDrop ? " dropped" : " chosen"));
            // The side is emptied so that an accepted case cannot pass on the folder left by the
            // case before.
            w->DossierSource = FolderItem();
            dialogs.clear();
            beeps = 0;
            if (byDrop) {
                DragItem drop({c.path});
                w->GroupBoxSource_DropObject(drop, 0);
            } else {
                folderAnswer = c.path;
                w->PushButtSource_Pressed();
            }
            if (c.accepted) {
                EXPECT_EQ(w->DossierSource.NativePath(), canonical);
                // The box text can contain line breaks, which are taken out before it is compared
                // with the path.
                EXPECT_EQ(w->StTextDossSource->Text().remove(u'\n'), canonical);
                EXPECT_EQ(beeps, 0);
                EXPECT_TRUE(dialogs.isEmpty());
            } else {
                EXPECT_TRUE(w->DossierSource.IsNil());
                EXPECT_EQ(beeps, 1);
                EXPECT_EQ(dialogs, QStringList{byDrop ? Localisation::Txt_DropQueDoss() : Localisation::Txt_SelectQueDoss()});
            }
        }
    }

    // A link into the Source is no Target.
    w->ActButtSource(FolderItem(toFolder));
    ASSERT_EQ(w->DossierSource.NativePath(), canonical);
    dialogs.clear();
    // The link lies outside the Source, but it leads to disk/Photos/sub inside it. Only a check on
    // the resolved path can refuse it.
    w->ActButtCible(FolderItem(link(QStringLiteral("Inside"), sub)));
    EXPECT_TRUE(w->DossierCible.IsNil());
    EXPECT_EQ(dialogs, QStringList{Localisation::Txt_PasUnDsAutre()});

    // A configuration is never found again through a link standing where its folder stood: the
    // side waits under its stored text, and says so.
    w->DossierSource = FolderItem();
    // This is the path text of the link itself, "Chained", not of the folder behind it.
    const QString stored = Fncts::AbsPath_f(FolderItem(chained), true);
    // Entry 1 must already be in the store, as only its Source is replaced here.
    w->CfDossSource[1] = stored;
    w->ChangeConfig(1);
    EXPECT_TRUE(w->DossierSource.IsNil());
    EXPECT_EQ(w->StTextLire(w->StTextDossSource->Text()), stored);
    EXPECT_TRUE(w->StTextDossSource->Text().startsWith(WinMain::AwayWords(stored)));
    EXPECT_TRUE(WinMain::AwayWords(stored).contains(QStringLiteral("Chained")));
}

// The folder boxes show Linux paths, the home folder shortened as file managers do; what the
// settings keep is the stored path text.
TEST_F(FolderChoice, BoxesShowLinuxPaths) {
    // "homely" begins with the same letters as "home" but lies beside it. Shortening must compare
    // whole folder names, or it would be shown as "~ly".
    const QString home = Folder("home"), photos = Folder("home/Photos vacances"), beside = Folder("homely");
    const HomeFor homeFor(home);
    struct Case {
        QString folder, shown;
    };
    const Case cases[] = {
        {photos, QStringLiteral("~/Photos vacances")},
        {home, QStringLiteral("~")},
        {beside, QDir(beside).canonicalPath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // Both sides are emptied before each choice, so that no case is checked against a folder
        // from the one before.
        w->DossierSource = FolderItem();
        w->DossierCible = FolderItem();
        w->ActButtCible(FolderItem(c.folder));
        EXPECT_EQ(w->StTextDossCible->Text().remove(u'\n'), c.shown);
        // The stored text is the same whether or not the display is shortened, so it does not
        // depend on HOME.
        EXPECT_EQ(w->StTextLire(w->StTextDossCible->Text()), Fncts::AbsPath_f(FolderItem(c.folder), true));
    }

    // One side is under the home folder and the other is not, so the picture shows a shortened
    // path and a full one.
    w->ActButtSource(FolderItem(photos));
    w->ActButtCible(FolderItem(beside));
    EXPECT_TRUE(testsupport::saveLightAndDark(w->Content(), QStringLiteral("mainwin-paths")));
}
