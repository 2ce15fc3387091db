#include "run/RunTestAccess.h"

#include "common/TestSupport.h"

#include <unistd.h>

#include <filesystem>

using testsupport::TempDir;

using LinkedNavigation = RunFixture;

// Source A/B beside target X/B: the move of the source is replayed on the target side when
// the same place exists there, else the target side stays (Nil).
TEST_F(LinkedNavigation, ReplaysTheMoveOnTheOtherSide) {
    TempDir t;
    for (const char* d : {"A/B/C", "A/B/E", "A/D", "A/L", "X/B/C", "X/D", "Y"}) std::filesystem::create_directories(t / d);
    ASSERT_EQ(::symlink((t / "Y").c_str(), (t / "X/L").c_str()), 0);
    const auto F = [&](const char* p) { return FolderItem(QString::fromStdString(t / p)); };
    struct { const char* from; const char* to; const char* other; const char* expected; } cases[] = {
        {"A/B", "A/B/C", "X/B", "X/B/C"},  // down
        {"A/B", "A", "X/B", "X"},          // up
        {"A/B", "A/D", "X/B", "X/D"},      // across
        {"A/B/C", "A/D", "X/B/C", "X/D"},  // up two, down one
        {"A/B", "A/B/E", "X/B", nullptr},  // no such place there
        {"A/B", "A/B", "X/B", nullptr},    // no move
        {"A/B", "A/L", "X/B", nullptr},    // a link there is never taken
        {"A/B", "A/D", "Missing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const FolderItem got = A::LierFolders(*w, F(c.from), F(c.to), F(c.other));
        if (c.expected) {
            EXPECT_EQ(got.NativePath(), F(c.expected).NativePath());
        } else {
            EXPECT_TRUE(got.IsNil()) << got.NativePath().toStdString();
        }
    }
}
