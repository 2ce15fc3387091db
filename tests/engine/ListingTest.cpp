#include "common/TestSupport.h"
#include "engine/ListingPool.h"
#include "core/FolderItem.h"
#include "core/NativeName.h"
#include "system/NameRules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>
#include <string>

namespace {

// A folder read whole, whether one thread reads it or (a large one) several share its children:
// every child once, with its own state and texts, in key order, our temporaries apart.
TEST(ListingTest, EveryChildOnceInKeyOrderWhateverTheFolderSize) {
    for (const int files : {3, 9000}) {
        SCOPED_TRACE(files);
        testsupport::TempDir t;
        const std::string dir = t / "F";
        ::mkdir(dir.c_str(), 0755);
        std::set<std::string> expected;
        for (int i = 0; i < files; ++i) {
            // Mixed case and an accent, so the key order is not the byte order.
            const std::string name = (i % 2 ? "B" : "a") + std::to_string(i) + (i % 3 ? "" : "\xc3\xa9") + ".txt";
            const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, name.data(), name.size()), ssize_t(name.size()));
            ::close(fd);
            expected.insert(name);
        }
        ::mkdir((dir + "/sub").c_str(), 0755);
        expected.insert("sub");
        const QByteArray temp = QByteArray(FolderItem::TemporaryMarker) + "left";
        testsupport::writeFile(dir + "/" + temp.toStdString(), "x");

        const RawListing raw = ReadOpenedFolder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {});
        ASSERT_TRUE(raw.opened);
        EXPECT_TRUE(raw.complete);
        EXPECT_EQ(raw.raw, files + 1);
        ASSERT_EQ(raw.marked.size(), 1u);
        EXPECT_EQ(raw.marked.front(), temp);
        std::set<std::string> seen;
        for (std::size_t i = 0; i < raw.children.size(); ++i) {
            const RawListing::Child& c = raw.children[i];
            const std::string name = ToNative(c.name).toStdString();
            EXPECT_TRUE(seen.insert(name).second) << name;
            EXPECT_EQ(c.key, NameRules::NameKeyCaseless(c.name));
            if (name == "sub") {
                EXPECT_EQ(c.state.kind, std::uint32_t(S_IFDIR));
            } else {
                EXPECT_EQ(c.state.kind, std::uint32_t(S_IFREG));
                EXPECT_EQ(c.state.size, std::int64_t(name.size()));
                EXPECT_EQ(c.ext, QStringLiteral(".txt"));
            }
            if (i > 0) {
                EXPECT_LT(raw.children[i - 1].key, c.key);
            }
        }
        EXPECT_EQ(seen, expected);
    }
}

// Folders handed to the readers to close are all closed by the end of the pool, however few.
TEST(ListingTest, FoldersLeftToTheReadersAreClosedByTheEnd) {
    testsupport::TempDir t;
    for (const int count : {1, 70}) {
        std::vector<int> fds;
        {
            ListingPool pool(2);
            for (int i = 0; i < count; ++i) {
                fds.push_back(::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                ASSERT_GE(fds.back(), 0);
                pool.CloseLater(fds.back());
            }
        }
        for (const int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << count;
    }
}

}  // namespace
