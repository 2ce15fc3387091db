#include "EngineTestSupport.h"

#include "engine/CopyPool.h"
#include "framework/FolderItem.h"

#include <filesystem>
#include <fstream>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

const QString kNe = QStringLiteral("NeRienFaire");
const QString kTo = QString::fromUtf8("ー＞");

QString U(const char* s) { return QString::fromUtf8(s); }

std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    return name;
}

// New files are copied ahead of their turn; the tests hold the copiers' hook.
class CopyAheadTest : public EngineTest {
protected:
    static constexpr int kFiles = 60;  // several times what the copiers hold ready at once

    void SetUp() override {
        EngineTest::SetUp();
        for (int i = 0; i < kFiles; ++i) writeFile(src + "/" + FileName(i), "content of " + FileName(i));
    }
    void TearDown() override {
        CopyPool::OnCopied = {};
        EngineTest::TearDown();
    }
    static bool IsFile(const FolderItem& item, int i) { return item.Name() == QString::fromStdString(FileName(i)); }
};

}  // namespace

// Among many new files, one that changes while it is copied ahead and one removed before its
// copy begins fail alone; every other file, a folder and a pair left as it is keep the journal's
// order, and nothing temporary is left, whether copies run on the copy thread or in-process.
TEST_F(CopyAheadTest, EachNewFileIsJudgedAtItsTurnInListingOrder) {
    for (std::int16_t useCopy : {std::int16_t(0), std::int16_t(3)}) {
        SCOPED_TRACE(testing::Message() << "copy method " << useCopy);
        fs::remove_all(cib);
        fs::create_directories(cib);
        writeFile(src + "/" + FileName(30), "content of " + FileName(30));
        writeFile(src + "/" + FileName(40), "content of " + FileName(40));
        writeFile(src + "/dir/in.txt", "in");
        fs::copy_file(src + "/" + FileName(25), cib + "/" + FileName(25));  // same content, same date
        fs::last_write_time(cib + "/" + FileName(25), fs::last_write_time(src + "/" + FileName(25)));
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThUseCopy() = useCopy;
        const std::string changed = src + "/" + FileName(30), removed = src + "/" + FileName(40);
        CopyPool::OnCopied = [&](const FolderItem& source) {
            // The removed file's copy is sent long after the first one is made.
            if (IsFile(source, 0)) fs::remove(removed);
            if (IsFile(source, 30)) std::ofstream(changed, std::ios::app) << " edited";
        };
        ASSERT_EQ(RunOnWorkerStack(), QString());
        CopyPool::OnCopied = {};

        std::vector<QString> want;
        std::set<std::string> names{FileName(25), "dir"};
        for (int i = 0; i < kFiles; ++i) {
            if (i == 25) continue;
            const bool fails = i == 30 || i == 40;
            want.push_back(L(kNe, U(fails ? "#+" : "•+"), U(".txt"), P(src + "/" + FileName(i)), kTo, P(cib)));
            if (!fails) names.insert(FileName(i));
        }
        want.push_back(L(kNe, U("•+"), U("ƒ"), P(src + "/dir"), kTo, P(cib)));
        EXPECT_EQ(Lines(), want);
        EXPECT_EQ(w::NbErrRemplAnc(), 2u);
        EXPECT_FALSE(Fncts::ArretUrg);
        EXPECT_EQ(rawNames(cib), names);  // no temporary, nothing of the two failed copies
        for (const std::string& name : names) {
            if (name == "dir") continue;
            EXPECT_EQ(readFile(cib + "/" + name), "content of " + name) << name;
        }
        EXPECT_EQ(readFile(cib + "/dir/in.txt"), "in");
    }
}

// A stop while copies are made ahead: the files already judged stay, complete and in the
// journal; the copies made for later files are removed, so the target holds no temporary.
TEST_F(CopyAheadTest, StopLeavesNoTemporaryBehind) {
    for (std::int16_t useCopy : {std::int16_t(0), std::int16_t(3)}) {
        SCOPED_TRACE(testing::Message() << "copy method " << useCopy);
        fs::remove_all(cib);
        fs::create_directories(cib);
        ClearJournal();
        Fncts::ArretUrg = false;
        w::ThUseCopy() = useCopy;
        CopyPool::OnCopied = [](const FolderItem& source) {
            if (IsFile(source, 5)) Fncts::ArretUrg = true;
        };
        RunOnWorkerStack();
        CopyPool::OnCopied = {};
        EXPECT_TRUE(Fncts::ArretUrg);
        Fncts::ArretUrg = false;

        const std::set<std::string> names = rawNames(cib);
        const std::vector<QString> lines = Lines();
        EXPECT_LE(names.size(), 6u);
        ASSERT_EQ(lines.size(), names.size());
        int i = 0;
        for (const std::string& name : names) {
            EXPECT_EQ(name, FileName(i));  // the first files, in order, and nothing else
            EXPECT_EQ(readFile(cib + "/" + name), "content of " + name);
            EXPECT_EQ(lines[size_t(i)], L(kNe, U("•+"), U(".txt"), P(src + "/" + name), kTo, P(cib)));
            ++i;
        }
    }
}
