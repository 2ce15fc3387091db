#include "run/RunTestAccess.h"

#include "common/TestSupport.h"
#include "core/RunLife.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <thread>
#include <vector>

using testsupport::onDisk;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct ParseCase {
    const char* text;
    QStringList names;
    QStringList exts;
    int messages;
};

QString Q(const char* s) { return QString::fromUtf8(s); }

}  // namespace

using IgnoreList = RunFixture;

// Name entries versus extension entries, duplicates (the later one stays), the built-in
// invisible names taken out, and the "::" message.
TEST_F(IgnoreList, ParsesTheIgnoreField) {
    const std::vector<ParseCase> cases = {
        {"a:b:.txt:", {"a", "b"}, {".txt"}, 0},
        {"a::b", {"a", "b"}, {}, 1},
        {":a", {"a"}, {}, 1},
        {"Foo:.txt:foo:.TXT", {"foo"}, {".TXT"}, 0},
        {".DS_Store:x:Icon\r:.ds_store", {"x"}, {}, 0},
        {".tar.gz:.gz", {".tar.gz"}, {".gz"}, 0},
        {".", {}, {"."}, 0},
        {"", {}, {}, 0},
        {":", {}, {}, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        A::TabIgnorElts(*w, Q(c.text), true);
        EXPECT_EQ(A::Nom(*w), c.names);
        EXPECT_EQ(A::Ext(*w), c.exts);
        EXPECT_EQ(messages.size(), c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(messages.front(), Q("Error ! Please contact the authors.\nTabIgnorElts, EditFieldIgnorElt should "
                                          "not begin with ':' or have two ':' following like '::' !"));
        }
    }
}

// The never-ignore list keeps dot names as names (no extension split), drops duplicates and
// reports empty entries with its own message.
TEST_F(IgnoreList, ParsesTheNeverIgnoreField) {
    A::TabIgnorElts(*w, Q(".hidden:.config:.Hidden::.DS_Store:"), false);
    EXPECT_EQ(A::PasIgnor(*w), (QStringList{".config", ".Hidden", ".DS_Store"}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().endsWith(Q("EditFieldPasIgnor should not begin with ':' or have two ':' following like '::' !")));
    EXPECT_EQ(w->TextIgnorElts(false), Q(".config:.Hidden:.DS_Store"));
}

TEST_F(IgnoreList, ListTextsPutNamesBeforeExtensions) {
    struct { const char* field; const char* text; } cases[] = {
        {"b:.x:a", "b:a:.x"}, {".x", ".x"}, {"", ""}, {"n", "n"}};
    for (const auto& c : cases) {
        A::TabIgnorElts(*w, Q(c.field), true);
        EXPECT_EQ(w->TextIgnorElts(true), Q(c.text)) << c.field;
    }
    struct { const char* entry; bool ext; } exts[] = {
        {".txt", true}, {".", true}, {".DS_Store", true}, {".tar.gz", false}, {"txt", false}, {"", false}, {"a.b", false}};
    for (const auto& e : exts) EXPECT_EQ(A::EstNomExt(*w, Q(e.entry)), e.ext) << e.entry;
}

// Below the first level the ignored names are exactly the built-in names when invisible
// items take part, none otherwise, whatever the number of listed names.
TEST_F(IgnoreList, FirstLevelOnlyCutHoldsForAnyNumberOfNames) {
    struct { const char* field; bool premNiv; bool mngInv; QStringList after; } cases[] = {
        {"one", true, false, {}},
        {"one:two:three", true, false, {}},
        {"one", true, true, {"Icon\r"}},
        {"one:two", true, true, {"Icon\r"}},
        {"one:two", false, false, {"one", "two"}},
    };
    const bool premNiv = A::ThPremNiv(*w), mngInv = A::ThMngInv(*w);
    for (const auto& c : cases) {
        A::TabIgnorElts(*w, Q(c.field), true);
        if (c.mngInv) A::Nom(*w).append(Q("Icon\r"));  // as the preparation leaves it
        A::ThPremNiv(*w) = c.premNiv;
        A::ThMngInv(*w) = c.mngInv;
        A::IgnorNomsPremNiv(*w);
        EXPECT_EQ(A::Nom(*w), c.after) << c.field << " " << c.premNiv << c.mngInv;
    }
    A::ThPremNiv(*w) = premNiv;
    A::ThMngInv(*w) = mngInv;
}

// The preparation empties or completes the lists for the pair; the undo gives back the
// user's lists exactly, also after the engine's first-level cut.
TEST_F(IgnoreList, PreparationThenUndoRestoresTheUserLists) {
    struct { bool ignore, pasIgnor, mngInv; QStringList nom, ext, pas; } cases[] = {
        {true, true, false, {"tmp"}, {".bak"}, {".keep"}},
        {false, true, false, {}, {}, {".keep"}},
        {true, true, true, {"tmp", "Icon\r"}, {".bak", ".DS_Store"}, {}},
        {false, false, true, {"Icon\r"}, {".DS_Store"}, {}},
    };
    w->CheckBoxTrashIfBegin->SetValue(false);
    w->CheckBoxPremNiv->SetValue(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("ignore %1 pas %2 inv %3").arg(c.ignore).arg(c.pasIgnor).arg(c.mngInv).toStdString());
        A::TabIgnorElts(*w, Q("tmp:.bak"), true);
        A::TabIgnorElts(*w, Q(".keep"), false);
        w->CheckBoxIgnorElt->SetValue(c.ignore);
        w->CheckBoxPasIgnor->SetValue(c.pasIgnor);
        w->CheckBoxMngInv->SetValue(c.mngInv);
        w->GTextTrash = Q("pre");
        A::InitSynchro(*w, true, false);
        EXPECT_EQ(w->GTextTrash, QString());
        EXPECT_EQ(A::Nom(*w), c.nom);
        EXPECT_EQ(A::Ext(*w), c.ext);
        EXPECT_EQ(A::PasIgnor(*w), c.pas);
        EXPECT_EQ(A::NomIgnrTrash(*w), Q(":"));
        // The engine's cut below the first level.
        A::ThPremNiv(*w) = true;
        A::ThMngInv(*w) = c.mngInv;
        A::IgnorNomsPremNiv(*w);
        A::InitSynchro(*w, false, false);
        EXPECT_EQ(A::Nom(*w), QStringList{"tmp"});
        EXPECT_EQ(A::Ext(*w), QStringList{".bak"});
        EXPECT_EQ(A::PasIgnor(*w), QStringList{".keep"});
        EXPECT_TRUE(OwnMessages().isEmpty()) << OwnMessages().join("|").toStdString();
    }
}

// A folder copied whole loses its ignored items at every depth; a package counted as one
// file is not entered; a link is never followed.
TEST_F(IgnoreList, FitemEffIgnorCleansACopiedFolder) {
    TempDir t;
    const std::string c = t / "copy";
    writeFile(c + "/keep.txt", "k");
    writeFile(c + "/x.tmp", "x");
    writeFile(c + "/.DS_Store", "d");
    writeFile(c + "/.profile", "p");
    writeFile(c + "/Cache/inner/deep.txt", "d");
    writeFile(c + "/sub/a.TMP", "a");
    writeFile(c + "/sub/b.txt", "b");
    writeFile(c + "/sub/cache/z.txt", "z");
    writeFile(c + "/Tool.app/x.tmp", "in package");
    writeFile(t / "outside/o.tmp", "o");
    ASSERT_EQ(::symlink((t / "outside").c_str(), (c + "/link").c_str()), 0);

    A::TabIgnorElts(*w, Q("cache:.tmp:.DS_Store"), true);
    A::Ext(*w).append(Q(".DS_Store"));  // as the preparation adds the built-in name
    const bool pack = w->ThDossPackFich;
    w->ThDossPackFich = true;
    w->FitemEffIgnor(FolderItem(QString::fromStdString(c)));
    w->ThDossPackFich = pack;

    for (const char* gone : {"/x.tmp", "/.DS_Store", "/Cache", "/sub/a.TMP", "/sub/cache"})
        EXPECT_FALSE(onDisk(c + gone)) << gone;
    for (const char* kept : {"/keep.txt", "/.profile", "/sub/b.txt", "/Tool.app/x.tmp", "/link"})
        EXPECT_TRUE(onDisk(c + kept)) << kept;
    EXPECT_TRUE(onDisk(t / "outside/o.tmp"));

    // Without the package rule the package is entered.
    A::TabIgnorElts(*w, Q(".tmp"), true);
    w->ThDossPackFich = false;
    w->FitemEffIgnor(FolderItem(QString::fromStdString(c)));
    w->ThDossPackFich = pack;
    EXPECT_FALSE(onDisk(c + "/Tool.app/x.tmp"));
}

// A worker whose run was given up on, answered late by its disk, removes nothing from its copy:
// the ignore lists it would read are those a later run has set since.
TEST_F(IgnoreList, FitemEffIgnorOfARunGivenUpOnRemovesNothing) {
    TempDir t;
    const std::string c = t / "copy";
    writeFile(c + "/x.tmp", "x");
    writeFile(c + "/sub/y.tmp", "y");
    A::TabIgnorElts(*w, Q(".tmp"), true);
    const std::uint64_t run = RunLife::Begin();
    RunLife::GiveUp(run);
    bool halted = false;
    std::thread([&] {
        RunLife::Enter(run);
        try {
            w->FitemEffIgnor(FolderItem(QString::fromStdString(c)));
        } catch (const RunLife::Halted&) {
            halted = true;
        }
        RunLife::Enter(0);
    }).join();
    EXPECT_TRUE(halted);
    EXPECT_TRUE(onDisk(c + "/x.tmp"));
    EXPECT_TRUE(onDisk(c + "/sub/y.tmp"));
}

// The walk goes through open folders: a copied tree whose paths outgrow the system's path
// limit is cleaned all the way down.
TEST_F(IgnoreList, FitemEffIgnorReachesBeyondThePathLimit) {
    TempDir t;
    const std::string c = t / "copy";
    writeFile(c + "/top.tmp", "x");
    const std::string longName(200, 'n');
    const int levels = PATH_MAX / 200 + 5;
    std::vector<int> fds{::open(c.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fds.back(), longName.c_str(), 0755), 0);
        fds.push_back(::openat(fds.back(), longName.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(fds.back(), 0);
    }
    for (const char* leaf : {"deep.tmp", "keep.txt"}) ::close(::openat(fds.back(), leaf, O_WRONLY | O_CREAT, 0644));

    A::TabIgnorElts(*w, Q(".tmp"), true);
    w->FitemEffIgnor(FolderItem(QString::fromStdString(c)));

    struct stat st;
    EXPECT_FALSE(onDisk(c + "/top.tmp"));
    EXPECT_NE(::fstatat(fds.back(), "deep.tmp", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(::fstatat(fds.back(), "keep.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    for (int fd : fds) ::close(fd);
    EXPECT_FALSE(Fncts::RemoveFileOrFolder(FolderItem(QString::fromStdString(c)), false));
}

TEST_F(IgnoreList, TraitComDossDecidesWalkOrSingleItem) {
    TempDir t;
    writeFile(t / "Tool.app/f", "");
    writeFile(t / "plain/f", "");
    const FolderItem pkg(QString::fromStdString(t / "Tool.app"));
    const FolderItem plain(QString::fromStdString(t / "plain"));
    const bool ext = w->ThDossExtFich, pack = w->ThDossPackFich;
    struct { bool extFich, packFich; bool pkgWalked, plainWalked; } cases[] = {
        {false, false, true, true}, {true, false, false, true}, {false, true, false, true}};
    for (const auto& c : cases) {
        w->ThDossExtFich = c.extFich;
        w->ThDossPackFich = c.packFich;
        EXPECT_EQ(A::TraitComDoss(*w, pkg, Fncts::Extension_f(pkg, true), true), c.pkgWalked);
        EXPECT_EQ(A::TraitComDoss(*w, plain, Fncts::Extension_f(plain, true), true), c.plainWalked);
    }
    w->ThDossExtFich = ext;
    w->ThDossPackFich = pack;
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_FALSE(A::TraitComDoss(*w, FolderItem(), QString(), false));
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_FALSE(A::TraitComDoss(*w, FolderItem(), QString(), true));
    EXPECT_TRUE(Fncts::ArretUrg);
}
