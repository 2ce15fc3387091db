// Another account's mount named like the user's disk while that disk is away: whoever can mount a
// FUSE file system can name its folder like the user's stick, or like the computer's own disk, and
// give it the path of the user's folder. It is never the user's disk: nothing of the user's goes
// into it, nothing of it comes into the user's folders, and the side waits under its stored text.
#include "DiskTestSupport.h"

#include "common/FatImage.h"
#include "common/OwnMountNamespace.h"

#include "framework/DesktopLabel.h"
#include "system/MountTable.h"
#include "system/Volumes.h"

#include <QDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

using disktest::Count;
using disktest::LoopUntil;
using disktest::Tree;

namespace {

constexpr uid_t kOther = 65534;  // the account "nobody"

// Why another account's FUSE mount cannot be made here ("" when it can be tried).
std::string OtherAccountMissing() {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) return missing;
    if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv (package util-linux)";
    return {};
}

// Done once in the test's own mount namespace: the FUSE device open to every account and a FUSE
// configuration that lets users share their mounts (user_allow_other, as where sshfs is used),
// bound over the machine's; and the mounts of other tests' folders, which the namespace got as
// copies, let go, so that their own unmounts end their file systems at once. "" when done.
std::string PrepareNamespace(const std::string& folder) {
    const std::string node = folder + "/fuse", conf = folder + "/fuse.conf";
    testsupport::writeFile(conf, "user_allow_other\n");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(10, 229)) != 0 || ::chmod(node.c_str(), 0666) != 0)
        return std::string("cannot make a FUSE device node: ") + std::strerror(errno);
    if (::mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(conf.c_str(), "/etc/fuse.conf", nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind over /dev/fuse and /etc/fuse.conf: ") + std::strerror(errno);
    const char* base = std::getenv("TMPDIR");
    const QString tests = QString::fromStdString(std::string(base && *base ? base : "/tmp") + "/velutra-test-");
    const MountTable table = MountTable::Current();
    const std::vector<MountEntry>& entries = table.Entries();
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (e->mountPoint.startsWith(tests) && !e->mountPoint.startsWith(QString::fromStdString(folder)))
            ::umount2(e->mountPoint.toLocal8Bit().constData(), MNT_DETACH);
    return {};
}

// A FAT image the other account mounts through FUSE on a folder of its own, `folder/name`, while
// the object lives. Its files are written before they get it, through a mount of this account's
// own under a name nobody looks for.
class TheirMount {
public:
    TheirMount(const std::string& folder, const std::string& name, bool allowOther,
               const std::map<std::string, std::string>& files)
        : mount_(folder + "/" + name) {
        ::mkdir(folder.c_str(), 0755);
        {
            testsupport::FatImage fill(folder);
            if (!fill.Mounted()) return;
            for (const auto& [path, content] : files) testsupport::writeFile(fill.Folder() + "/" + path, content);
            if (!fill.Unplug()) return;
        }
        ::mkdir(mount_.c_str(), 0755);
        const std::string image = folder + "/fat.img";
        for (const std::string& path : {folder, image, mount_})
            if (::chown(path.c_str(), kOther, kOther) != 0) return;
        const QString id = QString::number(kOther);
        const QString options =
            QStringLiteral("rw+,subtype=fusefat") + (allowOther ? QStringLiteral(",allow_other") : QString());
        mounted_ = testsupport::FatImage::Run(QStringLiteral("/usr/bin/setpriv"),
                                              {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                               QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/fusefat"),
                                               QStringLiteral("-o"), options, QString::fromStdString(image),
                                               QString::fromStdString(mount_)}) == 0;
    }
    ~TheirMount() {
        if (mounted_ && ::umount2(mount_.c_str(), 0) != 0) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    TheirMount(const TheirMount&) = delete;
    TheirMount& operator=(const TheirMount&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::string mount_;
    bool mounted_ = false;
};

}  // namespace

// The user's disk away (a stick pulled out, or the computer's disk without the chosen folder), and
// another account's mount of that disk's name holding the folder's path and files of theirs, with
// and without allow_other: the side waits under its stored text, in the window as it runs and
// after a launch; Synchronise and the batch refuse the pair; nothing is written in their mount or
// in the user's folders; the preferences keep the stored text.
TEST_F(DiskFixture, AnotherAccountsMountNamedLikeTheUsersDiskIsNeverTakenForIt) {
    if (const std::string missing = OtherAccountMissing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    testsupport::TempDir ns;
    if (const std::string failed = PrepareNamespace(ns.path()); !failed.empty()) GTEST_SKIP() << failed;

    ASSERT_FALSE(Fncts::DossierPref.IsNil());
    const std::string stickName = "STICK" + std::to_string(::getpid());
    const std::string computer = Volumes::RootFallbackName().toStdString();

    const struct {
        bool allowOther;
        int mode;  // 0 two-way, 2 source replaces target
        bool stickIsTarget;
        bool computerDisk;  // their mount named like the computer's disk, which lacks the chosen folder
    } cases[] = {
        {false, 2, true, false}, {false, 2, false, false}, {false, 0, true, false}, {false, 0, false, false},
        {true, 2, true, false},  {true, 2, false, false},  {true, 0, true, false},  {true, 0, false, false},
        {false, 2, true, true},  {true, 2, true, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.computerDisk ? computer : stickName;
        SCOPED_TRACE(std::string(c.allowOther ? "allow_other" : "their own") + ", mode " + std::to_string(c.mode) +
                     ", " + name + (c.stickIsTarget ? " as the target" : " as the source"));
        ResetStore(5);
        testsupport::TempDir tmp;
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);  // the other account reaches its folder inside

        // The user's folders: a plain one, and the chosen one on the disk.
        const std::string plain = tmp / "Docs";
        testsupport::writeFile(plain + "/a.txt", "mine");
        testsupport::writeFile(plain + "/b.txt", "mine too");
        std::unique_ptr<testsupport::FatImage> stick;
        std::string onDisk, below;
        if (c.computerDisk) {
            onDisk = tmp / "Backup";
            below = onDisk.substr(1);
        } else {
            stick = std::make_unique<testsupport::FatImage>(tmp.path(), "", name);
            ASSERT_TRUE(stick->Mounted());
            onDisk = stick->Folder() + "/Backup";
            below = "Backup";
        }
        testsupport::writeFile(onDisk + "/a.txt", "mine on the disk");
        const std::string src = c.stickIsTarget ? plain : onDisk, cib = c.stickIsTarget ? onDisk : plain;
        const QString stored = Fncts::AbsPath_f(FolderItem(QString::fromStdString(onDisk)), true);
        if (c.computerDisk && !stored.startsWith(QString::fromStdString(computer + ":"))) {
            std::cout << "The temporary folder is not on the computer's disk named " << computer << ": case left out\n";
            continue;
        }
        const QString disk = QString::fromStdString(name);
        // The computer's own disk is no disk to a person: the folder is named by its Linux path.
        const QString words = c.computerDisk ? Localisation::Insert(Localisation::Txt_DossierAbsent(),
                                                                    {QString::fromStdString(onDisk)})
                                             : Localisation::Insert(Localisation::Txt_DisqueAbsent(), {disk});
        const std::string key = c.stickIsTarget ? "Dossier Cible :@: " : "Dossier Source :@: ";
        FolderItem& side = c.stickIsTarget ? w->DossierCible : w->DossierSource;
        DesktopLabel* label = c.stickIsTarget ? w->StTextDossCible : w->StTextDossSource;

        // The pair chosen for the current settings and for a named configuration marked for the batch.
        ChoosePair(src, cib, c.mode);
        b->FaireListe();
        const auto quit = [&] {
            const std::string text = Quit();
            // The current settings' side and the named configuration's.
            EXPECT_EQ(Count(text, key + stored.toStdString() + "\n"), 2) << text;
        };
        const auto waits = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(side.IsNil()) << side.NativePath().toStdString();
            EXPECT_EQ(w->StTextLire(label->Text()), stored);
            EXPECT_TRUE(label->Text().startsWith(words)) << label->Text().toStdString();
        };
        quit();

        // The user's disk away: the stick pulled out, or the chosen folder gone from the computer's.
        if (stick) {
            ASSERT_TRUE(stick->Unplug());
            ASSERT_TRUE(LoopUntil([&] { return side.IsNil(); }));
        } else {
            std::filesystem::remove_all(onDisk);
            w->RevoirDisques();
        }

        // Their mount of that name appears, holding the chosen folder's path with files of theirs:
        // the window looks at the disks again, as the mount table's change makes it do.
        const std::string theirFolder = tmp / "theirs";
        TheirMount theirs(theirFolder, name, c.allowOther,
                          {{below + "/theirs.txt", "theirs"}, {below + "/a.txt", "their a"}, {"top.txt", "theirs"}});
        ASSERT_TRUE(theirs.Mounted());
        if (c.allowOther) {
            ASSERT_EQ(testsupport::readFile(theirFolder + "/" + name + "/" + below + "/theirs.txt"), "theirs");
        }
        w->RevoirDisques();
        waits("once their mount is there");
        const std::set<std::string> before = Tree(tmp.path());

        // Synchronise names what is missing and runs nothing; the batch gives the pair's "not run" line.
        EXPECT_TRUE(RunInWindow());
        EXPECT_EQ(dialogs, QStringList{words});
        EXPECT_EQ(Tree(tmp.path()), before);
        const QStringList said = RunBatch();
        const QString notFound =
            c.stickIsTarget ? Localisation::Txt_LogCibAbsente() : Localisation::Txt_LogSrcAbsente();
        EXPECT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        for (const QString& line : said)
            EXPECT_TRUE(line.startsWith(Fncts::FracTexte(notFound, 1))) << line.toStdString();
        EXPECT_EQ(Tree(tmp.path()), before);
        w->ChangeConfig(0);
        quit();

        // Launched again with their mount still there: the side still waits, and nothing is run.
        Launch();
        waits("after a launch");
        EXPECT_TRUE(RunInWindow());
        EXPECT_EQ(dialogs, QStringList{words});
        EXPECT_EQ(Tree(tmp.path()), before);
        quit();
    }
    ResetStore(5);
}
