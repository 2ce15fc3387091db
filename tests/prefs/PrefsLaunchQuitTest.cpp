#include "prefs/PrefsTestSupport.h"

#include "core/NativeName.h"
#include "core/Timer.h"
#include "helpers/FnctsPaths.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kSound = "Volume Sonore :@: 30\nNom Config :@: LastConfig\n"
                           "@##@ @##@ @##@ @##@ @##@ @##@ :@: @##@\n";

struct Identity {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, st.st_mode, st.st_ino, st.st_size};
}

}  // namespace

// Each launch reads the file, each quit writes it through the main window's closing sequence.
class PrefsLaunchQuitTest : public PrefsFixture {
protected:
    // The quit as the user asks it: the closing sequence saves; the quit itself is held back.
    void Quit() {
        Show();
        const bool drapMenu = Fncts::DrapMenu;
        Fncts::DrapMenu = true;
        boxes.clear();
        beeps = 0;
        EXPECT_TRUE(w->Event_CancelClosing(false));
        EXPECT_TRUE(app().DrapOkQuit);
        EXPECT_EQ(w->TimerQuit->RunMode(), Timer::RunModes::Single);  // the application goes on to quit
        w->TimerQuit->SetRunMode(Timer::RunModes::Off);
        app().DrapOkQuit = false;
        Fncts::DrapMenu = drapMenu;
        // The program's end waits for the files.
        app().PrefsFinish();
    }
};

// Whatever stands at the file's path, the start-up neither blocks nor reads more than a sane
// size; it says which path and what is wrong, in the user's words; the quit leaves the path
// exactly as it was and says so; and the next launch finds the same thing again.
TEST_F(PrefsLaunchQuitTest, WhatCannotBeReadIsNeverReplaced) {
    const std::string path = prefsPath();
    struct Case {
        const char* what;
        std::function<void()> make;
        QString reason;
        bool locked = false;
    } cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, Localisation::Txt_PrefsPasFichier()},
        {"folder", [&] { testsupport::writeFile(path + "/inside.txt", "kept"); }, Localisation::Txt_PrefsDoss()},
        {"dangling link", [&] { ASSERT_EQ(::symlink("nowhere.txt", path.c_str()), 0); },
         Localisation::Insert(Localisation::Txt_PrefsLienMort(), {QStringLiteral("nowhere.txt")})},
        {"link to a folder",
         [&] {
             testsupport::writeFile(dir / "dotfiles/inside.txt", "kept");
             ASSERT_EQ(::symlink("dotfiles", path.c_str()), 0);
         },
         Localisation::Txt_PrefsLienDoss()},
        {"link to a pipe",
         [&] {
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
             ASSERT_EQ(::symlink("fifo", path.c_str()), 0);
         },
         Localisation::Txt_PrefsLienAutre()},
        {"link to another user's file",
         [&] {
             testsupport::writeFile(dir / "theirs.txt", kSound);
             ASSERT_EQ(::symlink("theirs.txt", path.c_str()), 0);
             // Only the superuser can give a file away; as anyone else the case cannot be made.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::lchown((dir / "theirs.txt").c_str(), 65534, 65534), 0);
             }
         },
         Localisation::Txt_PrefsLienProprio()},
        {"file larger than 16 MiB",
         [&] {
             testsupport::writeFile(path, kSound);
             ASSERT_EQ(::truncate(path.c_str(), 17 << 20), 0);
         },
         Localisation::Txt_PrefsTropGros()},
        {"file without read permission", [&] { testsupport::writeFile(path, kSound); },
         QStringLiteral("ermission denied"), true},
    };
    const QString head = Localisation::Txt_PrefsIllisible().section(Localisation::InsertionMark(), 0, 0);
    ASSERT_FALSE(head.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "link to another user's file" && ::geteuid() != 0) continue;
        std::filesystem::remove_all(path);
        c.make();
        const Identity before = IdentityOf(path);
        const std::string content = S_ISREG(before.mode) ? testsupport::readFile(path) : std::string();
        for (int launch = 0; launch < 2; ++launch) {
            if (c.locked) {
                testsupport::Unprivileged nobody(dir.path(), path);
                Load(nullptr);
            } else {
                Load(nullptr);
            }
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(head)) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains(QString::fromStdString(path)));
            EXPECT_TRUE(boxes[0].contains(c.reason)) << boxes[0].toStdString();
            EXPECT_FALSE(boxes[0].contains(QStringLiteral("authors"))) << boxes[0].toStdString();
            EXPECT_EQ(app().DefVolSon(-1, false), 80);
            EXPECT_EQ(w->CfLastIndex(), 0);

            Quit();
            EXPECT_EQ(IdentityOf(path), before);
            if (S_ISREG(before.mode)) {
                EXPECT_EQ(testsupport::readFile(path), content);
            }
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0], Localisation::Insert(Localisation::Txt_PrefsNonEnreg(), {QString::fromStdString(path)}));
            std::set<std::string> left = Backups();
            for (const char* mine : {"dotfiles", "fifo", "theirs.txt"}) left.erase(mine);
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
        if (S_ISDIR(before.mode)) {
            EXPECT_EQ(testsupport::readFile(path + "/inside.txt"), "kept");
        }
    }
}

// A dotfile manager keeps the file elsewhere and leaves a link in its place: the link is read
// through, the quit replaces the file it leads to in that file's own folder and the link stays.
// A link that leads nowhere by the quit is left alone, and the user is told why.
TEST_F(PrefsLaunchQuitTest, LinkToTheUsersOwnFileIsReadAndSavedThrough) {
    const std::string path = prefsPath();
    const std::string stowed = dir / "dotfiles/velutra/Velutra Prefs.txt";
    const std::string relative = "dotfiles/velutra/Velutra Prefs.txt";
    testsupport::writeFile(stowed, kSound);
    ASSERT_EQ(::symlink(relative.c_str(), path.c_str()), 0);
    const Identity before = IdentityOf(stowed);

    Load(nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(app().DefVolSon(-1, false), 30);
    app().DefVolSon(35, true);
    Quit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();

    ASSERT_TRUE(S_ISLNK(IdentityOf(path).mode));
    EXPECT_EQ(std::filesystem::read_symlink(path).string(), relative);
    const Identity after = IdentityOf(stowed);
    EXPECT_TRUE(S_ISREG(after.mode));
    EXPECT_NE(after.inode, before.inode);  // replaced whole, never rewritten in place
    EXPECT_NE(testsupport::readFile(stowed).find("Volume Sonore :@: 35\n"), std::string::npos);
    EXPECT_EQ(testsupport::rawNames(dir / "dotfiles/velutra"), std::set<std::string>{"Velutra Prefs.txt"});
    EXPECT_EQ(Backups(), std::set<std::string>{"dotfiles"});

    EXPECT_FALSE(Load(nullptr));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(app().DefVolSon(-1, false), 35);

    ASSERT_EQ(::unlink(stowed.c_str()), 0);
    Quit();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], Localisation::Insert(Localisation::Txt_PrefsNonRempl(),
                                             {QString::fromStdString(path),
                                              Localisation::Insert(Localisation::Txt_PrefsLienMort(),
                                                                   {QString::fromStdString(relative)})}));
    EXPECT_EQ(std::filesystem::read_symlink(path).string(), relative);
    EXPECT_TRUE(testsupport::rawNames(dir / "dotfiles/velutra").empty());
}

// Once the path is free again during the session, the quit saves the settings.
TEST_F(PrefsLaunchQuitTest, PathFreedDuringTheSessionIsWritten) {
    ASSERT_EQ(::mkfifo(prefsPath().c_str(), 0600), 0);
    Load(nullptr);
    ASSERT_EQ(boxes.size(), 1);
    app().DefVolSon(35, true);
    ASSERT_EQ(::unlink(prefsPath().c_str()), 0);
    Quit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_TRUE(S_ISREG(IdentityOf(prefsPath()).mode));
    EXPECT_FALSE(Load(nullptr));
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(app().DefVolSon(-1, false), 35);
}

// Folder names and ignore lists that are not UTF-8 come back as the same bytes, never as a
// sibling whose name differs only where a byte could not be shown.
TEST_F(PrefsLaunchQuitTest, NamesThatAreNotUtf8SurviveLaunchQuitLaunch) {
    const QByteArray cafe = QByteArray::fromStdString(dir.path()) + "/caf\xE9";
    const QByteArray dest = QByteArray::fromStdString(dir.path()) + "/d\xE9st";
    ASSERT_EQ(::mkdir(cafe.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(dest.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "caf?").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "caf\xEF\xBF\xBD").c_str(), 0755), 0);
    const QString ignored = FromNative("caf\xE9.tmp:\xFF\xFE");
    const QString kept = FromNative(".ht\x80");

    Load(nullptr);
    const QString source = Fncts::AbsPath_f(FolderItem::FromNativeBytes(cafe), true);
    const QString target = Fncts::AbsPath_f(FolderItem::FromNativeBytes(dest), true);
    for (int k = 0; k <= 1; ++k) {
        if (k == 1) w->CfAppendDefaults();
        w->CfNomConfig[k] = k == 0 ? Localisation::Txt_LastConfig() : QStringLiteral("Café");
        w->CfDossSource[k] = source;
        w->CfDossCible[k] = target;
        w->CfIgnorEltList[k] = ignored;
        w->CfPasIgnorList[k] = kept;
    }
    Quit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    const std::string written = testsupport::readFile(prefsPath());
    EXPECT_NE(written.find(":caf\xE9:\n"), std::string::npos);
    EXPECT_NE(written.find("Ignored Elts List :@: caf\xE9.tmp:\xFF\xFE\n"), std::string::npos);

    EXPECT_FALSE(Load(nullptr));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(Backups(), (std::set<std::string>{"caf\xE9", "d\xE9st", "caf?", "caf\xEF\xBF\xBD"}));  // no backup
    ASSERT_EQ(w->CfLastIndex(), 1);
    for (int k = 0; k <= 1; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w->CfDossSource[k], source);
        EXPECT_EQ(w->CfDossCible[k], target);
        EXPECT_EQ(Fncts::GetFitemAbsPath(w->CfDossSource[k], true).NativeBytes(), cafe);
        EXPECT_EQ(w->CfIgnorEltList[k], ignored);
        EXPECT_EQ(w->CfPasIgnorList[k], kept);
    }
}

// Names that begin with U+FEFF are names like any other: the log file and a configuration's
// folder come back as those items, never as a sibling without that character, and are written
// again as they were.
TEST_F(PrefsLaunchQuitTest, NamesBeginningWithUFeffSurviveLaunchQuitLaunch) {
    const QByteArray base = QByteArray::fromStdString(dir.path());
    const QByteArray mark = "\xEF\xBB\xBF";
    testsupport::writeFile((base + "/" + mark).toStdString(), "log");
    ASSERT_EQ(::mkdir((base + "/" + mark + "src").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((base + "/src").constData(), 0755), 0);
    Load(nullptr);
    const QByteArray folder = ToNative(Fncts::AbsPath_f(FolderItem::FromNativeBytes(base), false));
    const std::string log = ("Fichier Log :@: " + folder + ":" + mark + "\n").toStdString();
    const std::string source = ("Dossier Source :@: " + folder + ":" + mark + "src:\n").toStdString();
    const std::string file = log + "Nom Config :@: LastConfig\n" + source + "@##@ @##@ @##@ @##@ @##@ @##@ :@: @##@\n";

    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        if (launch == 0) {
            ASSERT_NO_THROW(Load(file));
        } else {
            ASSERT_NO_THROW(Load(nullptr));
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        EXPECT_EQ(app().FichLog.NativeBytes(), base + "/" + mark);
        EXPECT_EQ(Fncts::GetFitemAbsPath(w->CfDossSource[0], true).NativeBytes(), base + "/" + mark + "src");
        Quit();
        const std::string written = testsupport::readFile(prefsPath());
        EXPECT_NE(written.find("\n" + log), std::string::npos);
        EXPECT_NE(written.find("\n" + source), std::string::npos);
    }
}
