/*
 * Builds one folder level on disk from regular files, subfolders and symlinks, noting for each
 * item the kind and caseless key it should be listed with. The expected list is sorted here, apart
 * from the code under test, and what ReadOpenedFolder and ListLevel produce together is compared
 * with it position by position.
 */
#include "engine/EngineListing.h"

#include "common/TestSupport.h"
#include "system/NameRules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A level comes out as files, then walked folders, then aliases, each group by caseless key then
// name, and every entry keeps its own name, kind and state whatever place the sort moved it from.
TEST(EngineListingTest, ListsALevelInOrderWithEachEntryWhole) {
    testsupport::TempDir t;
    std::map<std::string, std::size_t> sizes;  // file name -> its size
    struct Want {
        // 0 is a file, 1 a folder, 2 an alias; the numbers also give the group order in the sort
        // below.
        int kind;
        QString key, name;
    };
    std::vector<Want> want;
    auto add = [&](int kind, const std::string& name) {
        const QString n = QString::fromStdString(name);
        want.push_back({kind, NameRules::NameKeyCaseless(n), n});
    };
    for (int i = 0; i < 60; ++i) {
        const char* prefixes[] = {"B", "a", "É", "b"};
        // 61 is prime, so (i * 37) % 61 differs for each i here and no names collide, while
        // creation order stays scrambled: i = 0, 1, 2 give B0.dat, a37.txt, É13.txt.
        const std::string name = prefixes[i % 4] + std::to_string((i * 37) % 61) + (i % 5 ? ".txt" : ".dat");
        sizes[name] = std::size_t(i + 1);
        testsupport::writeFile(t / name, std::string(std::size_t(i + 1), 'x'));
        add(0, name);
    }
    for (const std::string name : {"Case.txt", "case.txt"}) {  // one key, two names
        // Both names have 8 characters, so both files hold 108 bytes and only the name can order
        // them. This needs a case-sensitive disk.
        sizes[name] = name.size() + 100;
        testsupport::writeFile(t / name, std::string(name.size() + 100, 'y'));
        add(0, name);
    }
    for (const std::string name : {"Zed", "alpha", "Mid"}) {
        std::filesystem::create_directory(t / name);
        add(1, name);
    }
    for (const std::string name : {"link", "Alink"}) {
        // The target does not exist, so the entry has to be recognised from the link itself.
        std::filesystem::create_symlink("nowhere", t / name);
        add(2, name);
    }
    std::sort(want.begin(), want.end(), [](const Want& a, const Want& b) {
        return std::tie(a.kind, a.key, a.name) < std::tie(b.kind, b.key, b.name);
    });

    const int dirFd = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    // The reader gets its own duplicate, since ListLevel still needs dirFd.
    RawListing raw = ReadOpenedFolder(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0), {});
    ListingRules rules;
    rules.mngInv = true;
    rules.markFolder = QStringLiteral("ƒ");
    rules.markAlias = QStringLiteral("@");
    rules.walkFolder = [](const QString&, const QString&) { return true; };
    std::vector<EngineEntry> out;
    EXPECT_TRUE(ListLevel(dirFd, raw, rules, out, nullptr, nullptr));
    ::close(dirFd);

    // Fatal on mismatch, because the loop indexes want by positions in out.
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        const EngineEntry& e = out[i];
        EXPECT_EQ(e.name, want[i].name);
        EXPECT_EQ(e.key, want[i].key);
        EXPECT_EQ(e.isDoss, want[i].kind == 1);
        EXPECT_EQ(e.isLink, want[i].kind == 2);
        if (want[i].kind == 0) {
            EXPECT_EQ(e.ext, FileNameExtension(e.name));
            EXPECT_EQ(std::size_t(e.state.size), sizes[e.name.toStdString()]);
        } else {
            EXPECT_EQ(e.ext, want[i].kind == 1 ? rules.markFolder : rules.markAlias);
        }
    }
}

}  // namespace
