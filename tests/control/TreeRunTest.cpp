#include "control/RunTestSupport.h"

#include "framework/DesktopPopupMenu.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

using testsupport::rawNames;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

void SetDate(const std::string& path, std::int64_t seconds) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every item below root (folders and links included) with its own date.
std::map<std::string, std::int64_t> Dates(const std::string& root) {
    std::map<std::string, std::int64_t> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) == 0) out[it->path().lexically_relative(root).string()] = st.st_mtim.tv_sec;
    }
    return out;
}

// The time offset between the sides, chosen in the settings window; put back afterwards.
struct Offset {
    explicit Offset(std::int32_t seconds) { Set(seconds); }
    ~Offset() { Set(0); }
    static void Set(std::int32_t seconds) {
        WinRegl()->PopupDecHor->SetSelectedRowIndex(WinRegl::RowForDecHor(seconds));
        ASSERT_EQ(WinMain()->MemDecHor, seconds);
    }
};

// A chain of `levels` nested folders "d" under root/top, the deepest holding `leaf`; made
// through open folders, as whole paths would cost depth squared.
void MakeChain(const std::string& root, const char* top, int levels, const char* leaf) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        const char* name = i == 0 ? top : "d";
        ASSERT_EQ(::mkdirat(fd, name, 0755), 0);
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(fd = next, 0) << "level " << i << ": " << std::strerror(errno);
    }
    const int f = ::openat(fd, leaf, O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(f, leaf, std::strlen(leaf)), ssize_t(std::strlen(leaf)));
    ::close(f);
    ::close(fd);
}

// The number of nested folders below root/top and the name of what the deepest one holds.
std::pair<int, std::string> Chain(const std::string& root, const char* top) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    int levels = 0;
    std::string leaf;
    for (const char* name = top; fd >= 0; name = "d") {
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (next < 0) {
            if (DIR* d = ::fdopendir(fd)) {
                while (const dirent* e = ::readdir(d))
                    if (e->d_name[0] != '.') leaf = e->d_name;
                ::closedir(d);
            }
            return {levels, leaf};
        }
        ::close(fd);
        fd = next;
        ++levels;
    }
    return {levels, leaf};
}

}  // namespace

// A tree as deep as the walk goes is copied and deleted whole by every copy method, without a
// problem; one level deeper, the run stops and its failure line names the folders it could not
// enter.
TEST_F(RunFixture, EveryWalkSharesTheDepthLimit) {
    const int deep = FolderItem::MaximumDepth - 1;
    for (int useCopy : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "copy method " << useCopy);
        testsupport::TempDir td;
        src = td / "S";
        cib = td / "C";
        writeFile(src + "/a.txt", "a");
        writeFile(cib + "/a.txt", "a");
        MakeChain(src, "new", deep, "f.txt");
        MakeChain(cib, "old", deep, "g.txt");
        Choose(2, useCopy);
        ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
        EXPECT_EQ(Header(), Localisation::Txt_Fin() + QString(8, u' ') +
                                w->DateSync.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None) +
                                QStringLiteral(" : "));
        EXPECT_EQ(Chain(cib, "new"), std::make_pair(deep, std::string("f.txt")));
        EXPECT_EQ(Chain(src, "new"), std::make_pair(deep, std::string("f.txt")));
        EXPECT_EQ(rawNames(cib), (std::set<std::string>{"a.txt", "new"}));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }

    // Both sides one level deeper than the walk goes.
    testsupport::TempDir td;
    src = td / "S";
    cib = td / "C";
    fs::create_directories(src);
    fs::create_directories(cib);
    MakeChain(src, "d", FolderItem::MaximumDepth, "f.txt");
    MakeChain(cib, "d", FolderItem::MaximumDepth, "f.txt");
    Choose(1);
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    ASSERT_GE(JournalLength(), 1);
    const qsizetype last = JournalLength() - 1;
    EXPECT_EQ(app().JournCol3.at(last), w->TabSymb.value(0) + w->TabSymb.value(4));
    std::string bottom = "/d";
    for (int i = 1; i < FolderItem::MaximumDepth; ++i) bottom += "/d";
    // The line names them as Linux paths.
    const auto deepest = [&bottom](const std::string& side) {
        return QDir(QString::fromStdString(side)).canonicalPath() + QString::fromStdString(bottom);
    };
    EXPECT_TRUE(app().JournCol5.at(last).endsWith(deepest(src))) << app().JournCol5.at(last).right(80).toStdString();
    EXPECT_TRUE(app().JournCol7.at(last).endsWith(deepest(cib)));
}

// Folders and packages copied whole carry the offset on every item they hold, whatever the
// copy method: a second run finds nothing to do, and two-way mode copies nothing back.
TEST_F(RunFixture, AWholeFolderCopyWithATimeOffsetSettles) {
    const std::int64_t t = 1700000000;
    for (int mode : {1, 0}) {
        for (int useCopy : {0, 1, 2, 3}) {
            for (std::int32_t d : {3600, -3600}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " copy method " << useCopy << " offset " << d);
                testsupport::TempDir td;
                src = td / "S";
                cib = td / "C";
                writeFile(src + "/top.txt", "top");
                writeFile(src + "/d/inner.txt", "inner");
                writeFile(src + "/d/sub/deep.txt", "deep");
                writeFile(src + "/Tool.app/Contents/x", "x");
                fs::create_directories(cib);
                fs::create_symlink("inner.txt", src + "/d/ln");
                for (const std::string p : {"top.txt", "d/inner.txt", "d/sub/deep.txt", "d/ln", "d/sub", "d",
                                            "Tool.app/Contents/x", "Tool.app/Contents", "Tool.app"})
                    SetDate(src + "/" + p, t);
                const std::map<std::string, std::int64_t> before = Dates(src);
                Offset offset(d);
                Choose(mode, useCopy);
                ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
                EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin() + QString(8, u' '))) << Header().toStdString();
                std::map<std::string, std::int64_t> shifted = before;
                for (auto& [path, date] : shifted) date += d;
                EXPECT_EQ(Dates(cib), shifted);

                ASSERT_TRUE(RunToEnd(std::chrono::seconds(60)));
                EXPECT_EQ(JournalLength(), 0);
                EXPECT_EQ(Dates(src), before);
                EXPECT_EQ(Dates(cib), shifted);
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
            }
        }
    }
}

// A deletion for good in mirror mode never reaches into a bind mount of the same file system,
// neither one inside the deleted folder nor one that is the deleted item itself.
TEST_F(RunFixture, ADeletionForGoodStopsAtABindMount) {
    writeFile(src + "/a.txt", "a");
    writeFile(cib + "/a.txt", "a");
    writeFile(cib + "/gone/file", "g");
    writeFile(tmp / "outside/keep.txt", "keep");
    writeFile(tmp / "outside2/keep.txt", "keep2");
    fs::create_directories(cib + "/gone/mnt");
    fs::create_directories(cib + "/zbound");
    if (::geteuid() != 0 || ::mount((tmp / "outside").c_str(), (cib + "/gone/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no right to make a bind mount here (needs root with CAP_SYS_ADMIN)";
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount() {
            for (const std::string& p : points) ::umount2(p.c_str(), MNT_DETACH);
        }
    } unmount{{cib + "/gone/mnt"}};
    ASSERT_EQ(::mount((tmp / "outside2").c_str(), (cib + "/zbound").c_str(), nullptr, MS_BIND, nullptr), 0);
    unmount.points.push_back(cib + "/zbound");
    Choose(2);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(testsupport::readFile(tmp / "outside/keep.txt"), "keep");
    EXPECT_EQ(testsupport::readFile(tmp / "outside2/keep.txt"), "keep2");
    EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret())) << Header().toStdString();
    EXPECT_TRUE(Header().contains(Localisation::Txt_Attention())) << Header().toStdString();
}
