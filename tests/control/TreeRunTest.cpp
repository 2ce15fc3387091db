#include "control/RunTestSupport.h"

#include "framework/DesktopPopupMenu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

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

}  // namespace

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
