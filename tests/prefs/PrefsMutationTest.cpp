#include "prefs/PrefsTestSupport.h"

#include <random>

using PrefsMutationTest = PrefsFixture;

namespace {

// One seeded change of a file: a byte replaced, inserted or removed, a byte-order mark put in,
// a line doubled or removed, or the file cut short.
std::string Mutate(std::string s, std::mt19937& random) {
    if (s.empty()) return s;
    static const char kBytes[] = {'\r', '\n', ':', '@', ' ', '\t', '0', '9', '-', '.', 'x', '\xEF', '\xBB', '\xBF', '\xFF', '\xC3', '\x80', '\0'};
    const auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    const std::size_t at = pick(s.size());
    const std::size_t lineStart = at == 0 ? 0 : s.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    const std::size_t lineEnd = std::min(s.find('\n', at), s.size() - 1) + 1;
    switch (random() % 7) {
        case 0: s[at] = kBytes[pick(std::size(kBytes))]; break;
        case 1: s.insert(at, 1, kBytes[pick(std::size(kBytes))]); break;
        case 2: s.erase(at, 1 + pick(8)); break;
        case 3: s.insert(at, "\xEF\xBB\xBF"); break;
        case 4: s.insert(lineStart, s.substr(lineStart, lineEnd - lineStart)); break;
        case 5: s.erase(lineStart, lineEnd - lineStart); break;
        default: s.resize(at); break;
    }
    return s;
}

}  // namespace

// Seeded changes of a file the program wrote. The reader never throws and never takes a changed
// file for a first launch; a damaged file is signalled once and kept byte for byte; what the quit
// then writes reads back undamaged and is written again the same.
TEST_F(PrefsMutationTest, ChangedFilesAreReadSafelyAndSettle) {
    Load(testsupport::readFile(PrefsDataDir() + "/golden.txt"));
    ShowAndSave(true);
    const std::string written = testsupport::readFile(prefsPath());
    std::mt19937 random(16122026);
    for (int n = 0; n < 40; ++n) {
        std::string changed = written;
        for (int k = 1 + int(random() % 2); k > 0; --k) changed = Mutate(changed, random);
        SCOPED_TRACE("mutation " + std::to_string(n));
        for (const std::string& b : Backups()) std::remove((dir / b).c_str());

        bool firstLaunch = true;
        ASSERT_NO_THROW(firstLaunch = Load(changed));
        EXPECT_FALSE(firstLaunch);
        const std::set<std::string> backups = Backups();
        EXPECT_LE(beeps, 3);  // one group at most
        if (!boxes.isEmpty()) {
            EXPECT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
            EXPECT_EQ(beeps, 3);
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(testsupport::readFile(dir / *backups.begin()), changed);
        } else {
            EXPECT_TRUE(backups.empty());
        }

        ShowAndSave(true);
        const std::string once = testsupport::readFile(prefsPath());
        ASSERT_NO_THROW(Load(once));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(Backups(), backups);
        ShowAndSave(true);
        EXPECT_EQ(testsupport::readFile(prefsPath()), once);
    }
}
