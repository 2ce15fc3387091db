// A folder chosen on a stick that is then pulled out stays the user's choice: stored through a
// launch and a quit, shown with the stick's name, refused by a run and by the batch without a
// byte written into the empty folder the stick leaves behind, and back by itself once the stick
// is plugged in again.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/Screenshots.h"


#include <QDir>

#include <set>
#include <string>

#include <unistd.h>

using disktest::Count;
using disktest::LoopUntil;
using disktest::Tree;

// The target is the stick itself, then a folder on it: either way, while the stick is out the
// preferences keep it, the window names the stick, and neither a run nor the batch writes anything.
TEST_F(DiskFixture, AFolderOnAStickThatIsOutStaysTheUsersChoiceAndNothingIsWrittenInItsPlace) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    App& a = app();
    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const QString text = Localisation::Txt_DisqueAbsent();
    // A name of this test's own: the program finds a disk by name across the whole mount table, so
    // another stick of a common name, mounted by anything else on the machine, would stand in for it.
    const std::string name = "STICK" + std::to_string(::getpid());
    const QString qname = QString::fromStdString(name);
    const QString words = Fncts::FracTexte(text, 1) + qname + Fncts::FracTexte(text, 2);

    for (const std::string below : {"", "Backup"}) {
        SCOPED_TRACE("target: " + name + "/" + below);
        testsupport::TempDir tmp;
        testsupport::FatImage stick(tmp.path(), "", name);
        ASSERT_TRUE(stick.Mounted());
        const std::string src = tmp / "Docs", cib = below.empty() ? stick.Folder() : stick.Folder() + "/" + below;
        testsupport::writeFile(src + "/a.txt", "a");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cib)));
        const QString stored = qname + (below.empty() ? QStringLiteral(":") : QStringLiteral(":Backup:"));
        const QString shown = QString::fromStdString(below.empty() ? name : name + "/" + below);

        // The pair chosen for the current settings and for a named configuration marked for the batch.
        w->CheckBoxEffDirectElts->SetValue(true);
        w->ActButtSource(FolderItem(QString::fromStdString(src)));
        w->ActButtCible(FolderItem(QString::fromStdString(cib)));
        ASSERT_TRUE(disktest::LoopUntil([&] { return w->DrapSyncEnab; }));
        w->CfDossSource[1] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(src)), true);
        w->CfDossCible[1] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(cib)), true);
        ASSERT_EQ(w->CfDossCible[1], stored);  // the stick is known by its own name
        w->CfModeSync[1] = 1;
        w->CfSimul[1] = false;
        w->CfEffDirectElts[1] = true;
        w->CfBatch[1] = true;
        const auto quit = [&] {
            const std::string text = Quit();
            EXPECT_EQ(Count(text, "Dossier Cible :@: " + stored.toStdString() + "\n"), 2) << text;
            EXPECT_EQ(Count(text, "Dossier Cible :@: …\n"), 0);
        };
        const auto launch = [&] { Launch(); };
        quit();

        // Pulled out, then the program launched: the target waits for its stick.
        ASSERT_TRUE(stick.Unplug());
        const std::set<std::string> before = Tree(tmp.path());
        launch();
        EXPECT_TRUE(w->DossierCible.IsNil());
        EXPECT_FALSE(w->DossierSource.IsNil());
        EXPECT_EQ(w->StTextDossCible->Text(), words + u'\n' + shown);
        EXPECT_TRUE(w->PushButtSync->Enabled());
        if (!below.empty()) {
            EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("away-disk")));
        }

        // Synchronise says which disk is missing; the batch says it on the configuration's line.
        dialogs.clear();
        w->ActButtSync();
        EXPECT_FALSE(a.SyncEnCours);
        EXPECT_EQ(dialogs, QStringList{words});
        EXPECT_TRUE(w->PushButtSync->Enabled());
        b->PushButtBatchSync_Pressed();
        ASSERT_TRUE(LoopUntil([&] { return !a.SyncEnCours; }));
        QStringList said;
        for (qsizetype j = 0; j < a.JournCol1.size(); ++j)
            if (a.JournCol1.at(j) == QLatin1String("NeRienFaire")) said << WinLog::JournalWords(int(j));
        EXPECT_EQ(said, QStringList{Localisation::Insert(Localisation::Txt_LogCibDisqueAbsent(), {shown, qname})});
        EXPECT_GT(w->NbErrRemplAnc, 0u);
        EXPECT_EQ(Tree(tmp.path()), before);  // nothing written anywhere, the empty mount folder included

        // Quit and launch again with the stick still out: still the stick's folder.
        w->ChangeConfig(0);
        quit();
        launch();
        EXPECT_TRUE(w->DossierCible.IsNil());

        // Plugged in while the program runs: the target comes back by itself and the next run reaches it.
        ASSERT_TRUE(stick.Plug());
        ASSERT_TRUE(LoopUntil([&] { return !w->DossierCible.IsNil(); }));
        EXPECT_FALSE(w->StTextDossCible->Text().contains(words));
        w->CheckBoxSimu->SetValue(false);
        w->RadGrpSyncMode->SetSelectedIndex(1);
        dialogs.clear();
        w->ActButtSync();
        ASSERT_TRUE(LoopUntil([&] { return !a.SyncEnCours; }));
        EXPECT_EQ(testsupport::readFile(cib + "/a.txt"), "a");

        // Pulled out while the program runs: the target waits again, and a run writes nothing.
        ASSERT_TRUE(stick.Unplug());
        ASSERT_TRUE(LoopUntil([&] { return w->DossierCible.IsNil(); }));
        EXPECT_TRUE(w->StTextDossCible->Text().startsWith(words));
        testsupport::writeFile(src + "/b.txt", "b");
        const std::set<std::string> unplugged = Tree(tmp.path());
        dialogs.clear();
        w->ActButtSync();
        EXPECT_FALSE(a.SyncEnCours);
        EXPECT_EQ(dialogs, QStringList{words});
        EXPECT_EQ(Tree(tmp.path()), unplugged);
        w->ChangeConfig(0);
        quit();

        // Another folder chosen: the stick's folder is forgotten.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp / "Other")));
        w->ActButtCible(FolderItem(QString::fromStdString(tmp / "Other")));
        EXPECT_FALSE(w->DossierCible.IsNil());
        EXPECT_FALSE(w->StTextDossCible->Text().contains(words));
        ResetStore(5);
    }
}
