#include "fileops/FileopsTestSupport.h"

#include "common/FatImage.h"
#include "system/Trash.h"

#include "framework/DesktopCheckBox.h"
#include "texts/Localisation.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using testsupport::onDisk;

namespace {

class TrashChoiceTest : public FileopsTest {
protected:
    void SetUp() override {
        FileopsTest::SetUp();
        App& a = app();
        indDel_ = a.IndDelTrash;
        indAmov_ = a.IndAmovTrash;
        hist_ = a.NomDossHistTrash;
        a.NomDossHistTrash = QStringLiteral("VLT_Hist_Trash");
        ::mkdir((tmp / "side").c_str(), 0755);
    }
    void TearDown() override {
        if (mounted_) ::umount2((tmp / "vol").c_str(), MNT_DETACH);
        App& a = app();
        a.IndDelTrash = indDel_;
        a.IndAmovTrash = indAmov_;
        a.NomDossHistTrash = hist_;
        WinMain()->CheckBoxEffDirectElts->SetValue(false);
        FileopsTest::TearDown();
    }
    // Another file system inside the temporary tree; the test is skipped where mounting is refused.
    bool MountVolume() {
        ::mkdir((tmp / "vol").c_str(), 0755);
        mounted_ = ::mount("velutra-test", (tmp / "vol").c_str(), "tmpfs", 0, "mode=0755") == 0;
        if (mounted_) ::mkdir((tmp / "vol/side").c_str(), 0755);
        return mounted_;
    }
    QString Choose(const std::string& side, bool interactive) {
        const FolderItem t = WinMainTestAccess::DefDossTrash(F(side), interactive, Localisation::GrBoxSource());
        return t.IsNil() ? QStringLiteral("Nil") : t.NativePath();
    }

    bool mounted_ = false;
    std::int16_t indDel_ = 0, indAmov_ = 0;
    QString hist_;
};

TEST_F(TrashChoiceTest, OnTheHomeVolume) {
    App& a = app();
    WinMain()->CheckBoxEffDirectElts->SetValue(true);
    a.IndDelTrash = 1;
    EXPECT_EQ(Choose("side", true), QStringLiteral("Nil"));
    WinMain()->CheckBoxEffDirectElts->SetValue(false);
    EXPECT_EQ(Choose("side", true), QString::fromStdString(data / "Trash"));
    a.IndDelTrash = 2;
    EXPECT_EQ(Choose("side", true), QStringLiteral("Nil"));
    a.IndDelTrash = 0;
    EXPECT_EQ(Choose("side", false), QString::fromStdString(home / "VLT_Hist_Trash"));
    EXPECT_FALSE(onDisk(home / "VLT_Hist_Trash"));  // nothing is made without interaction
    EXPECT_EQ(Choose("side", true), QString::fromStdString(home / "VLT_Hist_Trash"));
    EXPECT_TRUE(onDisk(home / "VLT_Hist_Trash"));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(Fncts::ArretUrg.load());
}

TEST_F(TrashChoiceTest, AHistoryNameTakenByAFileOffersOtherChoices) {
    app().IndDelTrash = 0;
    testsupport::writeFile(home / "VLT_Hist_Trash", "");
    answers = {2};  // third button: delete directly
    EXPECT_EQ(Choose("side", true), QStringLiteral("Nil"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_FALSE(Fncts::ArretUrg.load());
    answers = {0};  // Stop
    Choose("side", true);
    EXPECT_TRUE(Fncts::ArretUrg.load());
}

TEST_F(TrashChoiceTest, TheTrashItselfCannotBeSynchronised) {
    app().IndDelTrash = 1;
    ::mkdir((data / "Trash").c_str(), 0700);
    WinMainTestAccess::DefDossTrash(FolderItem(QString::fromStdString(data / "Trash")), false, Localisation::GrBoxCible());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].contains(Localisation::GrBoxCible()));
    EXPECT_FALSE(Fncts::ArretUrg.load());  // never without interaction
    WinMainTestAccess::DefDossTrash(FolderItem(QString::fromStdString(data / "Trash")), true, Localisation::GrBoxCible());
    EXPECT_TRUE(Fncts::ArretUrg.load());
}

TEST_F(TrashChoiceTest, OnAnotherVolume) {
    if (!MountVolume()) GTEST_SKIP() << "mounting a file system is not allowed here";
    App& a = app();
    a.IndDelTrash = 1;
    const std::string own = tmp / ("vol/.Trash-" + std::to_string(::getuid()));
    struct Case {
        std::int16_t amov;
        std::string expected;
    };
    for (const Case& c : {Case{1, data / "Trash"}, Case{2, "Nil"}, Case{0, tmp / "vol/VLT_Hist_Trash"}, Case{3, own}}) {
        a.IndAmovTrash = c.amov;
        EXPECT_EQ(Choose("vol/side", true), QString::fromStdString(c.expected)) << c.amov;
    }
    EXPECT_TRUE(dialogs.isEmpty());
    // The volume's trash is made by the first item that goes into it, not by the choice: a run
    // that deletes nothing leaves no empty trash at the volume's root.
    EXPECT_FALSE(onDisk(own));
    testsupport::writeFile(tmp / "vol/side/gone.txt", "x");
    EXPECT_FALSE(app().DeleteFileOrFolder(F("vol/side/gone.txt"), FolderItem(QString::fromStdString(own)), false));
    EXPECT_TRUE(onDisk(own + "/files/gone.txt"));
    struct stat st;
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// A volume where the trash could not be made is refused when the run starts, not at its first deletion.
TEST_F(TrashChoiceTest, AReadOnlyVolumeIsRefusedAtTheStart) {
    if (!MountVolume()) GTEST_SKIP() << "mounting a file system is not allowed here";
    ASSERT_EQ(::mount(nullptr, (tmp / "vol").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    App& a = app();
    a.IndDelTrash = 1;
    a.IndAmovTrash = 3;
    answers = {0};  // Stop
    Choose("vol/side", true);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].contains(Localisation::StaticTextCasDiskAmov())) << dialogs[0].toStdString();
    EXPECT_TRUE(Fncts::ArretUrg.load());
}

TEST_F(TrashChoiceTest, AHostileVolumeTrashIsRefused) {
    if (!MountVolume()) GTEST_SKIP() << "mounting a file system is not allowed here";
    App& a = app();
    a.IndDelTrash = 1;
    a.IndAmovTrash = 3;
    const std::string own = tmp / ("vol/.Trash-" + std::to_string(::getuid()));
    const std::function<void()> hostile[] = {
        [&] { ::mkdir(own.c_str(), 0777), ::chmod(own.c_str(), 0777); },
        [&] { ::mkdir(own.c_str(), 0700), ::chown(own.c_str(), ::getuid() + 4242, ::getgid()); },
        [&] { ::symlink((tmp / "elsewhere").c_str(), own.c_str()); },
    };
    ::mkdir((tmp / "elsewhere").c_str(), 0700);
    for (size_t i = 0; i < std::size(hostile); ++i) {
        SCOPED_TRACE(i);
        hostile[i]();
        dialogs.clear();
        explanations.clear();
        Fncts::ArretUrg = false;
        answers = {0};  // Stop
        Choose("vol/side", true);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_TRUE(dialogs[0].contains(Localisation::StaticTextCasDiskAmov())) << dialogs[0].toStdString();
        // The folder is named by its path, as everywhere else.
        EXPECT_TRUE(explanations.value(0).contains(QString::fromStdString(own))) << explanations.value(0).toStdString();
        EXPECT_TRUE(Fncts::ArretUrg.load());
        // Without interaction: one informative dialog and no stop.
        Fncts::ArretUrg = false;
        Choose("vol/side", false);
        EXPECT_EQ(dialogs.size(), 2);
        EXPECT_FALSE(Fncts::ArretUrg.load());
        if (::rmdir(own.c_str()) != 0) ::unlink(own.c_str());
    }
}

// The test process acting as another user while the object lives, every thread of it (the copy
// thread too); root is kept as the saved identity to come back to.
class AsUser {
public:
    explicit AsUser(uid_t user) {
        groups_.resize(size_t(std::max(::getgroups(0, nullptr), 0)));
        groups_.resize(size_t(std::max(::getgroups(int(groups_.size()), groups_.data()), 0)));
        acting_ = ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, 0) == 0 && ::setresuid(user, user, 0) == 0;
    }
    ~AsUser() {
        ::setresuid(0, 0, 0);
        ::setresgid(0, 0, 0);
        ::setgroups(groups_.size(), groups_.data());
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool Acting() const { return acting_; }

private:
    std::vector<gid_t> groups_;
    bool acting_ = false;
};

// A stick an administrator mounted shows every item as root's, whoever made it. A user's run
// replacing a file there with the trash on: the trash is chosen without a box, the replaced file
// goes into it, and the next run chooses it again without a box.
TEST_F(TrashChoiceTest, AStickShowingAnotherOwnerTakesTheUsersTrash) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    ::chmod(tmp.path().c_str(), 0755);
    const testsupport::FatImage image(tmp.path(), "allow_other");
    if (!image.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const uid_t user = 4243;
    const std::string stick = image.Folder();
    testsupport::writeFile(stick + "/side/f.txt", "the old version");
    testsupport::writeFile(tmp / "new/f.txt", "the new version");
    for (const std::string& folder : {data.path(), home.path()}) ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    App& a = app();
    a.IndDelTrash = 1;
    a.IndAmovTrash = 3;
    const std::string trash = stick + "/.Trash-" + std::to_string(user);
    const FolderItem side(QString::fromStdString(stick + "/side"));
    {
        const AsUser as(user);
        ASSERT_TRUE(as.Acting());
        const FolderItem chosen = WinMainTestAccess::DefDossTrash(side, true, Localisation::GrBoxCible());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_EQ(chosen.NativePath(), QString::fromStdString(trash));
        EXPECT_FALSE(WinMainTestAccess::PrepCopyFitem(F("new/f.txt"), side, QStringLiteral("f.txt"), chosen, 3, false));
        WinMainTestAccess::DefDossTrash(side, true, Localisation::GrBoxCible());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        EXPECT_FALSE(Fncts::ArretUrg.load());
    }
    Trash::ForgetOpened();
    EXPECT_EQ(testsupport::readFile(stick + "/side/f.txt"), "the new version");
    EXPECT_EQ(testsupport::readFile(trash + "/files/f.txt"), "the old version");
    EXPECT_TRUE(onDisk(trash + "/info/f.txt.trashinfo"));
}

}  // namespace
