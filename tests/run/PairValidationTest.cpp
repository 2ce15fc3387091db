/*
 * Checks which two folders may stand as source and target, using real directories, links and
 * mounts in a temporary tree. VerifFolders judges one candidate beside the other side and returns
 * it or Nil, while UpdtSyncEnab revalidates the pair stored in the window, resets a bad side and
 * sets DrapSyncEnab. The closing test keeps a valid pair and checks how DefTrashExclus and
 * EstExcluDuParcours leave its trash folders out of the walk.
 */
#include "run/RunTestAccess.h"

#include "common/TestSupport.h"
#include "framework/DesktopLabel.h"
#include "texts/Localisation.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

FolderItem F(const std::string& p) { return FolderItem(QString::fromStdString(p)); }

}  // namespace

using PairValidation = RunFixture;

// Identical, nested both ways, a link to the other folder, a name that only starts like the
// other, and a separate pair.
TEST_F(PairValidation, RefusesIdenticalAndNestedFolders) {
    TempDir t;
    for (const char* d : {"Data/Sub/Deep", "Data2", "Other"}) std::filesystem::create_directories(t / d);
    ASSERT_EQ(::symlink((t / "Data").c_str(), (t / "LinkToData").c_str()), 0);
    ASSERT_EQ(::symlink((t / "Data/Sub").c_str(), (t / "Other/LinkToSub").c_str()), 0);
    const QString same = Localisation::Txt_PasMemeDoss();
    const QString nested = Localisation::Txt_PasUnDsAutre();
    // An empty dialog marks a pair that must be accepted. Data2 beside Data guards against a bare
    // text comparison, since one name starts with the other without lying inside it. Other beside
    // Data/Sub is accepted although Other holds a link to that very folder, whereas choosing the
    // link itself beside Data is refused.
    struct { const char* chosen; const char* other; QString dialog; } cases[] = {
        {"Data", "Data", same},
        {"Data/Sub", "Data", nested},
        {"Data", "Data/Sub/Deep", nested},
        {"LinkToData", "Data", same},
        {"Other/LinkToSub", "Data", nested},
        {"Data2", "Data", QString()},
        {"Other", "Data/Sub", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " beside " + c.other);
        dialogs.clear();
        beeps = 0;
        const FolderItem chosen = F(t / c.chosen);
        const FolderItem got = A::VerifFolders(*w, chosen, F(t / c.other), true);
        if (c.dialog.isEmpty()) {
            EXPECT_EQ(got, chosen);
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_EQ(beeps, 0);
        } else {
            EXPECT_TRUE(got.IsNil());
            EXPECT_EQ(dialogs, QStringList{c.dialog});
            EXPECT_EQ(beeps, 1);
        }
        // Without the alert the answer is the same, silently.
        dialogs.clear();
        EXPECT_EQ(A::VerifFolders(*w, chosen, F(t / c.other), false).IsNil(), !c.dialog.isEmpty());
        EXPECT_TRUE(dialogs.isEmpty());

        // Revalidation keeps the source and drops a nested target (real folders only).
        if (std::string(c.chosen).find("Link") != std::string::npos) continue;
        // The candidate now plays the target and the other folder the source. The third case has
        // source Data/Sub/Deep and target Data, so a target that contains the source is dropped
        // like one lying inside it.
        w->DossierSource = F(t / c.other);
        w->DossierCible = chosen;
        A::UpdtSyncEnab(*w, true);
        EXPECT_FALSE(w->DossierSource.IsNil());
        EXPECT_EQ(w->DrapSyncEnab, c.dialog.isEmpty());
        EXPECT_EQ(w->DossierCible.IsNil(), !c.dialog.isEmpty());
        // FinSrc is the index of the closing colon: a path of 12 characters gives 11. For the
        // dropped target below, the empty path gives -1 by the same rule.
        EXPECT_EQ(A::FinSrc(*w) + 1, A::SrcPath(*w).size());
        EXPECT_TRUE(A::SrcPath(*w).endsWith(u':'));
        if (c.dialog.isEmpty()) {
            EXPECT_EQ(A::CibPath(*w), Fncts::AbsPath_f(chosen, true));
        } else {
            EXPECT_EQ(A::CibPath(*w), QString());
            EXPECT_EQ(A::FinCib(*w), -1);
            EXPECT_EQ(w->StTextDossCible ? w->StTextDossCible->Text() : Localisation::Txt_Attente(),
                      Localisation::Txt_Attente());
        }
    }
}

// A missing folder, a package and a link are no valid side.
TEST_F(PairValidation, InvalidSidesAreReset) {
    TempDir t;
    std::filesystem::create_directories(t / "Src");
    std::filesystem::create_directories(t / "Tool.app");
    std::filesystem::create_directories(t / "Real");
    ASSERT_EQ(::symlink((t / "Real").c_str(), (t / "Link").c_str()), 0);
    // Each target fails for its own reason: nothing on disk, a real directory whose name makes it
    // a package, and a link whose destination is a plain folder.
    for (const char* target : {"Missing", "Tool.app", "Link"}) {
        w->DossierSource = F(t / "Src");
        w->DossierCible = F(t / target);
        A::UpdtSyncEnab(*w, false);
        EXPECT_FALSE(w->DrapSyncEnab) << target;
        EXPECT_TRUE(w->DossierCible.IsNil()) << target;
        EXPECT_FALSE(w->DossierSource.IsNil());
    }
}

// The trash, and every folder inside it, is never a side of a pair.
TEST_F(PairValidation, RefusesTheTrashAndWhatLiesInside) {
    TempDir t;
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; hadData
    // keeps the difference for the restore.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // The XDG rules put the user's trash in $XDG_DATA_HOME/Trash, so this moves it into the
    // temporary tree.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(t / "xdg"));
    for (const char* d : {"Src", "xdg/Trash/files/old", "xdg/Trash/info", "xdg/Other"})
        std::filesystem::create_directories(t / d);
    struct { const char* target; bool valid; } cases[] = {
        {"xdg/Trash", false}, {"xdg/Trash/files", false}, {"xdg/Trash/files/old", false},
        {"xdg/Trash/info", false}, {"xdg/Other", true},
    };
    for (const auto& c : cases) {
        for (bool asSource : {false, true}) {
            SCOPED_TRACE(std::string(c.target) + (asSource ? " as source" : " as target"));
            w->DossierSource = F(t / (asSource ? c.target : "Src"));
            w->DossierCible = F(t / (asSource ? "Src" : c.target));
            A::UpdtSyncEnab(*w, false);
            EXPECT_EQ(w->DrapSyncEnab, c.valid);
            EXPECT_EQ((asSource ? w->DossierSource : w->DossierCible).IsNil(), !c.valid);
        }
    }
    if (hadData) qputenv("XDG_DATA_HOME", oldData);
    else qunsetenv("XDG_DATA_HOME");
}

// A bind mount of the other folder inside this one makes them nested. Needs the right to mount.
TEST_F(PairValidation, RefusesABindMountOfTheOtherFolder) {
    TempDir t;
    std::filesystem::create_directories(t / "Src/mnt");
    std::filesystem::create_directories(t / "Target");
    writeFile(t / "Target/file", "x");
    if (::geteuid() != 0 || ::mount((t / "Target").c_str(), (t / "Src/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no right to make a bind mount here (needs root with CAP_SYS_ADMIN)";
    // Locals are destroyed in reverse order, so the mount is detached before t goes, also when the
    // test returns early. A skipped test never gets here and has nothing to unmount.
    struct Unmount {
        std::string p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{t / "Src/mnt"};
    // By path these folders are siblings, yet Src/mnt shows the same directory as Target, so the
    // nesting must be found whichever of the two is the candidate.
    EXPECT_TRUE(A::VerifFolders(*w, F(t / "Target"), F(t / "Src"), false).IsNil());
    EXPECT_TRUE(A::VerifFolders(*w, F(t / "Src"), F(t / "Target"), false).IsNil());
    w->DossierSource = F(t / "Src");
    w->DossierCible = F(t / "Target");
    A::UpdtSyncEnab(*w, false);
    EXPECT_FALSE(w->DrapSyncEnab);
}

// Trash folders lying directly in a synchronised folder are named for the top level, and
// every trash folder is left out of the walk by identity, wherever it lies.
TEST_F(PairValidation, TrashFoldersAreExcludedFromTheWalk) {
    TempDir t;
    const std::string uid = std::to_string(::getuid());
    for (const std::string& d : std::vector<std::string>{"Src/VLT_Hist_Trash", "Src/a/deep_trash", "Cib/.Trash/" + uid,
                                                         "Cib/.Trash-" + uid, "Cib/x"})
        std::filesystem::create_directories(t / d);
    w->DossierSource = F(t / "Src");
    w->DossierCible = F(t / "Cib");
    // The expected text is the source's name, a colon, then the target's name, each left empty
    // when it does not apply. Src/a/deep_trash lies a level too deep and gives nothing, not even
    // "a", while Cib/.Trash/<uid> gives .Trash, the folder seen at the top level.
    struct { std::string srcTrash, cibTrash, names; } cases[] = {
        {"Src/VLT_Hist_Trash", "Cib/.Trash/" + uid, "VLT_Hist_Trash:.Trash"},
        {"Src/a/deep_trash", "Cib/.Trash-" + uid, ":.Trash-" + uid},
        {"", "", ":"},
    };
    for (const auto& c : cases) {
        w->DossSrcTrash = c.srcTrash.empty() ? FolderItem() : F(t / c.srcTrash);
        w->DossCibTrash = c.cibTrash.empty() ? FolderItem() : F(t / c.cibTrash);
        A::DefTrashExclus(*w);
        EXPECT_EQ(A::NomIgnrTrash(*w), QString::fromStdString(c.names));
        if (!c.srcTrash.empty()) {
            EXPECT_TRUE(A::EstExcluDuParcours(*w, F(t / c.srcTrash)));
        }
        if (!c.cibTrash.empty()) {
            EXPECT_TRUE(A::EstExcluDuParcours(*w, F(t / c.cibTrash)));
        }
        EXPECT_FALSE(A::EstExcluDuParcours(*w, F(t / "Cib/x")));
        // The parent of the deep trash stays in the walk; only the trash itself is cut out of it.
        EXPECT_FALSE(A::EstExcluDuParcours(*w, F(t / "Src/a")));
    }
    // The fixture does not save these two fields, so the test clears them itself.
    w->DossSrcTrash = FolderItem();
    w->DossCibTrash = FolderItem();
}
