/*
 * Runs KeyIndex over a table of small key lists: each row builds a fresh index from entries with
 * only their key set, then checks one lookup and the duplicate flag.
 */
#include "engine/EngineListing.h"
#include "engine/KeyIndex.h"

#include <gtest/gtest.h>

namespace {

std::vector<EngineEntry> Entries(std::initializer_list<const char*> keys) {
    std::vector<EngineEntry> out;
    for (const char* k : keys) {
        EngineEntry e;
        e.key = QString::fromUtf8(k);
        out.push_back(e);
    }
    return out;
}

// Each key gives its entry's index; a key held twice (or more) gives -1; any other the default.
TEST(KeyIndexTest, IndexTwiceAndMissing) {
    struct Case {
        std::initializer_list<const char*> keys;
        const char* asked;
        int expected;
        // Covers the whole list, not the asked key: in x, é, x, asking é gives 1 though this is
        // true.
        bool anyTwice;
    };
    const Case cases[] = {
        {{}, "a", 7, false},
        {{"b", "a", "c"}, "a", 1, false},
        {{"b", "a", "c"}, "c", 2, false},
        {{"b", "a", "c"}, "d", 7, false},
        {{"x", "é", "x"}, "x", -1, true},
        {{"x", "é", "x"}, "é", 1, true},
        {{"q", "q", "q"}, "q", -1, true},
        {{"", "a"}, "", 0, false},
    };
    for (const Case& c : cases) {
        KeyIndex index;
        index.Build(Entries(c.keys));
        // The default 7 is neither -1 nor a position in these lists (at most 2), so a miss can't
        // pass for a hit.
        EXPECT_EQ(index.Value(QString::fromUtf8(c.asked), 7), c.expected) << c.asked;
        EXPECT_EQ(index.AnyTwice(), c.anyTwice) << c.asked;
    }
}

}  // namespace
