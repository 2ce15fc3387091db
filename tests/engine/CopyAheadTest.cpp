#include "EngineTestSupport.h"

#include "engine/CopyPool.h"
#include "fileops/SourceRecord.h"
#include "core/FolderItem.h"
#include "core/TemporaryName.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {



void SetDate(const std::string& path, std::int64_t seconds) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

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
        SourceRecord::OnCopyWritten = {};
        EngineTest::TearDown();
    }
    static bool IsFile(const FolderItem& item, int i) { return item.Name() == QString::fromStdString(FileName(i)); }
};

}  // namespace

// Among many new files, one changed after its copy was made ahead is copied again at its turn;
// one removed before its copy begins and one changed while its copy is judged fail alone; every
// other file, a folder and a pair left as it is keep the journal's order, and nothing temporary is
// left, whether copies run on the copy thread or in-process.
TEST_F(CopyAheadTest, EachNewFileIsJudgedAtItsTurnInListingOrder) {
    for (std::int16_t useCopy : {std::int16_t(0), std::int16_t(3)}) {
        SCOPED_TRACE(testing::Message() << "copy method " << useCopy);
        fs::remove_all(cib);
        fs::create_directories(cib);
        writeFile(src + "/" + FileName(30), "content of " + FileName(30));
        writeFile(src + "/" + FileName(40), "content of " + FileName(40));
        writeFile(src + "/" + FileName(50), "content of " + FileName(50));
        writeFile(src + "/dir/in.txt", "in");
        fs::copy_file(src + "/" + FileName(25), cib + "/" + FileName(25));  // same content, same date
        fs::last_write_time(cib + "/" + FileName(25), fs::last_write_time(src + "/" + FileName(25)));
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThUseCopy() = useCopy;
        const std::string changed = src + "/" + FileName(30), removed = src + "/" + FileName(40),
                          changedAtTurn = src + "/" + FileName(50);
        CopyPool::OnCopied = [&](const FolderItem& source) {
            // The removed file's copy is sent long after the first one is made.
            if (IsFile(source, 0)) fs::remove(removed);
            if (IsFile(source, 30) && readFile(changed) == "content of " + FileName(30))
                std::ofstream(changed, std::ios::app) << " edited";
        };
        SourceRecord::OnCopyWritten = [&](const FolderItem& source) {
            if (IsFile(source, 50)) std::ofstream(changedAtTurn, std::ios::app) << " edited";
        };
        ASSERT_EQ(RunOnWorkerStack(), QString());
        CopyPool::OnCopied = {};
        SourceRecord::OnCopyWritten = {};

        std::vector<QString> want;
        std::set<std::string> names{FileName(25), "dir"};
        for (int i = 0; i < kFiles; ++i) {
            if (i == 25) continue;
            const bool fails = i == 40 || i == 50;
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
            EXPECT_EQ(readFile(cib + "/" + name), "content of " + name + (name == FileName(30) ? " edited" : ""))
                << name;
        }
        EXPECT_EQ(readFile(cib + "/dir/in.txt"), "in");
    }
}

// Files the listings find newer on the source side are copied ahead too and replace their partners
// at their turn: a target edited while its replacement is judged stays and fails alone; a source
// edited after its copy was made is copied again; a pair found equal at its turn keeps its target
// and drops its copy; a large file is copied at its turn only; nothing temporary is left, on the
// copy thread or in-process.
TEST_F(CopyAheadTest, NewerSourceFilesAreCopiedAheadAndReplaceAtTheirTurn) {
    constexpr std::int64_t t = 1700000000;
    const int editedTarget = 5, editedSource = 10, equalAtTurn = 20;
    for (std::int16_t useCopy : {std::int16_t(0), std::int16_t(3)}) {
        SCOPED_TRACE(testing::Message() << "copy method " << useCopy);
        fs::remove_all(cib);
        fs::create_directories(cib);
        for (int i = 0; i < kFiles; ++i) {
            writeFile(src + "/" + FileName(i), "new " + FileName(i));
            writeFile(cib + "/" + FileName(i), "old " + FileName(i));
            SetDate(src + "/" + FileName(i), t + 10);
            SetDate(cib + "/" + FileName(i), t);
        }
        const std::string large(std::size_t(1 << 20) + 1, 'L');
        writeFile(src + "/z-large.bin", large);
        writeFile(cib + "/z-large.bin", "old large");
        SetDate(src + "/z-large.bin", t + 10);
        SetDate(cib + "/z-large.bin", t);
        std::mutex mutex;
        std::set<QString> copiedAhead;
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThUseCopy() = useCopy;
        const auto path = [](const std::string& side, int i) { return side + "/" + FileName(i); };
        CopyPool::OnCopied = [&](const FolderItem& source) {
            {
                std::lock_guard lock(mutex);
                copiedAhead.insert(source.Name());
            }
            if (IsFile(source, editedSource) && readFile(path(src, editedSource)) == "new " + FileName(editedSource))
                std::ofstream(path(src, editedSource), std::ios::app) << " edited";
            // Before the walk reaches that pair, whose copy the listing's dates still send ahead.
            if (IsFile(source, 0)) SetDate(path(cib, equalAtTurn), t + 10);
        };
        SourceRecord::OnCopyWritten = [&](const FolderItem& source) {
            if (IsFile(source, editedTarget)) std::ofstream(path(cib, editedTarget), std::ios::app) << " edited";
        };
        ASSERT_EQ(RunOnWorkerStack(), QString());
        CopyPool::OnCopied = {};
        SourceRecord::OnCopyWritten = {};

        std::vector<QString> want;
        std::set<std::string> names;
        for (int i = 0; i < kFiles; ++i) {
            names.insert(FileName(i));
            if (i == equalAtTurn) continue;
            want.push_back(L(kNe, U(i == editedTarget ? "#≠" : "•≠"), U(".txt"), P(path(src, i)), kTo, P(path(cib, i))));
        }
        names.insert("z-large.bin");
        want.push_back(L(kNe, U("•≠"), U(".bin"), P(src + "/z-large.bin"), kTo, P(cib + "/z-large.bin")));
        EXPECT_EQ(Lines(), want);
        EXPECT_EQ(w::NbErrRemplAnc(), 1u);
        EXPECT_EQ(rawNames(cib), names);  // no temporary
        EXPECT_EQ(readFile(cib + "/z-large.bin"), large);
        EXPECT_EQ(copiedAhead.count(QStringLiteral("z-large.bin")), 0u);
        EXPECT_EQ(copiedAhead.count(QString::fromStdString(FileName(0))), 1u);
        for (int i = 0; i < kFiles; ++i) {
            const std::string want = i == editedTarget   ? "old " + FileName(i) + " edited"
                                     : i == equalAtTurn  ? "old " + FileName(i)
                                     : i == editedSource ? "new " + FileName(i) + " edited"
                                                         : "new " + FileName(i);
            EXPECT_EQ(readFile(path(cib, i)), want) << FileName(i);
        }
    }
}

// A stop while copies made ahead wait for their turn, among the files or among the folders
// copied whole: the items already judged stay, complete and in the journal; the copies made for
// later items are removed, so the target holds no temporary.
TEST_F(CopyAheadTest, StopLeavesNoTemporaryBehind) {
    std::vector<std::string> order;  // the listing's: files, then folders
    for (int i = 0; i < kFiles; ++i) order.push_back(FileName(i));
    for (int g = 0; g < 6; ++g) {
        const std::string folder = "g" + std::to_string(g);
        for (int k = 0; k < 3; ++k) writeFile(src + "/" + folder + "/" + FileName(k), "content of " + FileName(k));
        order.push_back(folder);
    }
    const auto complete = [&](const std::string& name) {
        if (name[0] == 'f') return readFile(cib + "/" + name) == "content of " + name;
        for (int k = 0; k < 3; ++k)
            if (readFile(cib + "/" + name + "/" + FileName(k)) != "content of " + FileName(k)) return false;
        return rawNames(cib + "/" + name).size() == 3;
    };
    struct Row {
        const char* stopAt;                // judged when the stop comes
        std::vector<const char*> waitFor;  // copied ahead by then
    };
    for (const Row& r : {Row{"f05.txt", {"f09.txt", "f10.txt"}}, Row{"g2", {"g3", "g4"}}}) {
        for (std::int16_t useCopy : {std::int16_t(0), std::int16_t(3)}) {
            SCOPED_TRACE(testing::Message() << "stop at " << r.stopAt << ", copy method " << useCopy);
            fs::remove_all(cib);
            fs::create_directories(cib);
            ClearJournal();
            Fncts::ArretUrg = false;
            w::ThUseCopy() = useCopy;
            std::mutex mutex;
            std::set<QString> copied;
            CopyPool::OnCopied = [&](const FolderItem& source) {
                std::lock_guard lock(mutex);
                copied.insert(source.Name());
            };
            SourceRecord::OnCopyWritten = [&](const FolderItem& source) {
                if (source.Name() != QString::fromUtf8(r.stopAt)) return;
                testsupport::waitFor([&] {
                    std::lock_guard lock(mutex);
                    return std::all_of(r.waitFor.begin(), r.waitFor.end(),
                                       [&](const char* n) { return copied.count(QString::fromUtf8(n)) > 0; });
                });
                Fncts::ArretUrg = true;
            };
            RunOnWorkerStack();
            CopyPool::OnCopied = {};
            SourceRecord::OnCopyWritten = {};
            EXPECT_TRUE(Fncts::ArretUrg);
            Fncts::ArretUrg = false;

            const auto stopAt = std::find(order.begin(), order.end(), std::string(r.stopAt));
            // The items up to the one judged at the stop, in order, and nothing else.
            EXPECT_EQ(rawNames(cib), std::set<std::string>(order.begin(), stopAt + 1));
            const std::vector<QString> lines = Lines();
            ASSERT_EQ(lines.size(), size_t(stopAt - order.begin() + 1));
            for (size_t i = 0; i < lines.size(); ++i) {
                const bool folder = order[i][0] == 'g';
                EXPECT_TRUE(complete(order[i])) << order[i];
                EXPECT_EQ(lines[i], L(kNe, U("•+"), folder ? U("ƒ") : U(".txt"), P(src + "/" + order[i]), kTo, P(cib)));
            }
        }
    }
}

// The target folder is renamed away and another put in its place while copies are made ahead: the
// run stops, and every temporary copy is removed from the folder it was made in, never looked for
// where the target's path leads now.
TEST_F(CopyAheadTest, TemporaryCopiesGoFromTheFolderTheyWereMadeInWhenTheTargetIsSwapped) {
    for (std::int16_t useCopy : {std::int16_t(0), std::int16_t(3)}) {
        SCOPED_TRACE(testing::Message() << "copy method " << useCopy);
        const std::string moved = cib + ".moved";
        fs::remove_all(cib);
        fs::remove_all(moved);
        fs::create_directories(cib);
        ClearJournal();
        Fncts::ArretUrg = false;
        w::ThUseCopy() = useCopy;
        std::once_flag swap;
        CopyPool::OnCopied = [&](const FolderItem&) {
            std::call_once(swap, [&] {
                fs::rename(cib, moved);
                fs::create_directories(cib);
            });
        };
        RunOnWorkerStack();
        CopyPool::OnCopied = {};
        EXPECT_TRUE(Fncts::ArretUrg.load());
        for (const std::string& folder : {moved, cib})
            for (const std::string& name : rawNames(folder))
                EXPECT_FALSE(TemporaryName::Marked(name.c_str())) << folder << "/" << name;
        for (int i = 0; i < kFiles; ++i) EXPECT_EQ(readFile(src + "/" + FileName(i)), "content of " + FileName(i));
    }
}
