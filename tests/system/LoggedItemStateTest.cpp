#include "system/LoggedItemState.h"

#include "common/TestSupport.h"
#include "core/FolderItem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

namespace {

using testsupport::writeFile;

void SetTime(const std::string& path, long seconds) {
    const struct timeval t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), t), 0) << path;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// What a change made after the state was taken does to the comparison: a file to replace or
// delete, and a folder to delete with its whole tree.
TEST(LoggedItemStateTest, ChangesAfterTheStateWasTakenAreSeen) {
    struct Case {
        const char* what;
        const char* item;  // "f" the file, "d" the folder (with its tree)
        std::function<void(const std::string& root)> change;
        bool same;
    };
    const Case cases[] = {
        {"nothing", "f", [](const std::string&) {}, true},
        {"nothing in the tree", "d", [](const std::string&) {}, true},
        {"file rewritten, same size", "f", [](const std::string& r) { writeFile(r + "/f", "ABCD"); }, false},
        {"file dated back", "f", [](const std::string& r) { SetTime(r + "/f", 1000); }, false},
        {"file swapped for a twin", "f",
         [](const std::string& r) {
             writeFile(r + "/g", "abcd");
             SetTime(r + "/g", 5000);
             ASSERT_EQ(::rename((r + "/g").c_str(), (r + "/f").c_str()), 0);
         },
         false},
        {"file gone", "f", [](const std::string& r) { ::unlink((r + "/f").c_str()); }, false},
        {"deep file edited to an older date", "d",
         [](const std::string& r) {
             writeFile(r + "/d/sub/x", "XX");
             SetTime(r + "/d/sub/x", 1000);
             SetTime(r + "/d/sub", 5000);
         },
         false},
        {"deep file added", "d", [](const std::string& r) { writeFile(r + "/d/sub/new", ""); }, false},
        {"a copy's temporary item comes and goes", "d",
         [](const std::string& r) {
             ::mkdir((r + "/d/" + FolderItem::TemporaryMarker + "copy-1").c_str(), 0700);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir t;
        writeFile(t / "f", "abcd");
        SetTime(t / "f", 5000);
        writeFile(t / "d/sub/x", "x");
        SetTime(t / "d/sub/x", 5000);
        SetTime(t / "d/sub", 5000);
        SetTime(t / "d", 5000);
        const bool tree = c.item[0] == 'd';
        const QString path = Q(t / c.item);
        const LoggedItemState before = LoggedItemState::Of(path, tree);
        c.change(t.path());
        SetTime(t / "d", 5000);  // the folder's own date says nothing of its tree
        EXPECT_EQ(before.SameState(LoggedItemState::Of(path, tree)), c.same);
    }
}

// A state never taken, or of a missing item, vouches for nothing; a folder that receives a copy
// keeps its identity whatever enters it.
TEST(LoggedItemStateTest, UnknownStatesNeverMatchAndIdentityIgnoresContents) {
    testsupport::TempDir t;
    writeFile(t / "d/a", "a");
    EXPECT_FALSE(LoggedItemState().SameState(LoggedItemState()));
    const LoggedItemState missing = LoggedItemState::Of(Q(t / "none"), false);
    EXPECT_EQ(missing.kind, LoggedItemState::Kind::Missing);
    EXPECT_FALSE(missing.SameState(missing));
    const LoggedItemState folder = LoggedItemState::Of(Q(t / "d"), false);
    writeFile(t / "d/b", "b");
    EXPECT_TRUE(folder.SameIdentity(LoggedItemState::Of(Q(t / "d"), false)));
    ASSERT_EQ(::rename((t / "d").c_str(), (t / "e").c_str()), 0);
    ::mkdir((t / "d").c_str(), 0755);
    EXPECT_FALSE(folder.SameIdentity(LoggedItemState::Of(Q(t / "d"), false)));
}

}  // namespace
