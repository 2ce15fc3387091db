// Runs whose files are changed by someone else while they are copied: a changed source is
// never placed, a changed target is never replaced or deleted, and the emergency stop ends
// every copy method. Each run goes through the Synchronise button, the worker and the chosen
// copy method; the world is changed from another thread at the point where the copy has
// been written and not yet checked.

#include "control/RunTestSupport.h"

#include "framework/DesktopCheckBox.h"
#include "framework/DesktopTextField.h"

#include "fileops/SourceRecord.h"
#include "system/DeadlineCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <thread>

using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const char* const kMethodNames[] = {"copy thread", "cp -a", "deadline copy", "direct copy"};

// A file large enough to be written in many pieces.
std::string Large(char fill) { return std::string(std::size_t(8) << 20, fill); }

void SetDate(const std::string& path, std::int64_t seconds) {
    struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void Append(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

// Same size, new bytes at the start.
void Overwrite(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
    ::close(fd);
}

// Same size and, afterwards, the former modification time: only the change time tells.
void OverwriteKeepingDate(const std::string& path, const std::string& text) {
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    Overwrite(path, text);
    const struct timespec t[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

// An editor's save: a new file renamed over the old one.
void SaveAnew(const std::string& path, const std::string& content) {
    writeFile(path + ".new", content);
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

}  // namespace

class ChangeDuringCopyTest : public RunFixture {
protected:
    std::uint16_t oldTimeOut = 0;
    std::unique_ptr<testsupport::TempDir> trees;

    void SetUp() override {
        RunFixture::SetUp();
        oldTimeOut = app().TimeOutCopy;
        app().TimeOutCopy = 240;
    }
    void TearDown() override {
        SourceRecord::OnCopyWritten = {};
        DeadlineCopy::OnPiece = {};
        app().TimeOutCopy = oldTimeOut;
        RunFixture::TearDown();
    }

    // New empty trees for the next case.
    void FreshTrees() {
        trees.reset();
        trees = std::make_unique<testsupport::TempDir>();
        src = *trees / "S";
        cib = *trees / "C";
    }

    // Once the copy of the item named `name` has been written, `change` runs on a thread of its
    // own and the copy goes on when it has ended.
    void WhenCopied(const std::string& name, std::function<void()> change) {
        SourceRecord::OnCopyWritten = [name, change](const FolderItem& source) {
            if (source.Name() != QString::fromStdString(name)) return;
            std::thread editor(change);
            editor.join();
        };
    }

    // The status cell of the first journal line naming `name` in its source column (or in its
    // target column).
    QString StatusOf(const std::string& name, bool targetColumn = false) const {
        const QString n = QString::fromStdString(name);
        std::lock_guard lock(app().JournalMutex);
        const JournalPathColumn& column = targetColumn ? app().JournCol7 : app().JournCol5;
        for (qsizetype i = 0; i < column.size(); ++i)
            if (column.at(i).endsWith(u':' + n) || column.at(i).endsWith(u':' + n + u':')) return app().JournCol3.at(i);
        return QStringLiteral("(no line)");
    }
    QString Failed() const { return w->TabSymb.value(2); }
    QString Done() const { return w->TabSymb.value(1); }

    void ExpectOneProblem() {
        EXPECT_EQ(w->NbErrRemplAnc, 1);
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin())) << Header().toStdString();
        EXPECT_TRUE(Header().endsWith(Localisation::Txt_Attention() + QStringLiteral(" : "))) << Header().toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
};

// A source edited while it is copied fails its item: the old target stays, nothing temporary
// is left, and the next run copies the source as it now is.
TEST_F(ChangeDuringCopyTest, ASourceChangedDuringItsCopyIsNeverPlaced) {
    struct Case {
        const char* what;
        const char* edited;  // below the source folder
        std::function<void(const std::string&)> edit;
    };
    const Case cases[] = {
        {"grown", "big.bin", [](const std::string& p) { Append(p, "more"); }},
        {"rewritten", "big.bin", [](const std::string& p) { Overwrite(p, "NEW"); }},
        {"rewritten, date put back", "big.bin", [](const std::string& p) { OverwriteKeepingDate(p, "NEW"); }},
        {"file inside a new folder", "d/sub/f.txt", [](const std::string& p) { Append(p, " more"); }},
        {"file added to a new folder", "d/sub/g.txt", [](const std::string& p) { writeFile(p, "g"); }},
    };
    for (int method = 0; method <= 3; ++method) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kMethodNames[method]) + ": " + c.what);
            FreshTrees();
            // Only the item edited is copied: the other one is alike on both sides.
            const bool inFolder = std::string(c.edited).starts_with("d/");
            const std::string oldTarget = inFolder ? Large('s') : Large('c');
            writeFile(src + "/big.bin", Large('s'));
            writeFile(src + "/d/sub/f.txt", "f");
            writeFile(cib + "/big.bin", oldTarget);
            SetDate(cib + "/big.bin", 946684800);
            if (inFolder) {
                SetDate(src + "/big.bin", 946684800);
            } else {
                // One date for both: on a busy machine the large files written between them can
                // make the target's look newer than the source's.
                writeFile(cib + "/d/sub/f.txt", "f");
                SetDate(src + "/d/sub/f.txt", 946684800);
                SetDate(cib + "/d/sub/f.txt", 946684800);
            }
            const std::string edited = src + "/" + c.edited;
            WhenCopied(inFolder ? "d" : "big.bin", [&] { c.edit(edited); });
            Choose(1, method);
            ASSERT_TRUE(RunToEnd());
            ExpectOneProblem();
            EXPECT_EQ(StatusOf(inFolder ? "d" : "big.bin").left(Failed().size()), Failed());
            EXPECT_EQ(readFile(cib + "/big.bin"), oldTarget);
            const std::set<std::string> left = inFolder ? std::set<std::string>{"big.bin"}
                                                        : std::set<std::string>{"big.bin", "d"};
            EXPECT_EQ(rawNames(cib), left);

            SourceRecord::OnCopyWritten = {};
            ASSERT_TRUE(RunToEnd());
            EXPECT_EQ(w->NbErrRemplAnc, 0);
            EXPECT_EQ(readFile(cib + "/big.bin"), readFile(src + "/big.bin"));
            EXPECT_EQ(readFile(cib + "/" + c.edited), readFile(edited));
            EXPECT_EQ(rawNames(cib), (std::set<std::string>{"big.bin", "d"}));
        }
    }
}

// A folder given a new item while the deadline copy writes it fails that folder alone: the copy
// lacks the item, the source check tells why, and the items after it are still copied.
TEST_F(ChangeDuringCopyTest, AFolderGrowingDuringADeadlineCopyFailsOnlyItself) {
    writeFile(src + "/d/a.txt", "a");
    writeFile(src + "/d/b.txt", "b");
    writeFile(src + "/z.txt", "z");
    ::mkdir(cib.c_str(), 0755);
    // Files are copied before folders. Past the first piece of the folder's copy the folder
    // has been listed: the new item is not in the copy.
    std::atomic<int> pieces{0};
    const std::string added = src + "/d/new.txt";
    DeadlineCopy::OnPiece = [&] {
        if (testsupport::onDisk(cib + "/z.txt") && ++pieces == 2) writeFile(added, "new");
    };
    Choose(1, 2);
    ASSERT_TRUE(RunToEnd());
    DeadlineCopy::OnPiece = {};
    ExpectOneProblem();
    EXPECT_EQ(StatusOf("d").left(Failed().size()), Failed());
    EXPECT_EQ(StatusOf("z.txt").left(Done().size()), Done());
    EXPECT_EQ(rawNames(cib), std::set<std::string>{"z.txt"});
    EXPECT_EQ(rawNames(src + "/d"), (std::set<std::string>{"a.txt", "b.txt", "new.txt"}));
}

// The item a copy replaces is checked just before it goes: edited or saved anew meanwhile, it
// stays as the user left it and the new copy is dropped, on whichever side it stands.
TEST_F(ChangeDuringCopyTest, AReplacedItemChangedDuringTheCopyStays) {
    struct Case {
        const char* what;
        int mode;
        bool targetReplaced;  // else the source is replaced (two-way, target newer)
        std::function<void(const std::string&)> edit;
    };
    const Case cases[] = {
        {"edited, mode 1", 1, true, [](const std::string& p) { Append(p, "user edit"); }},
        {"edited, mode 2", 2, true, [](const std::string& p) { Append(p, "user edit"); }},
        {"saved anew, mode 2", 2, true, [](const std::string& p) { SaveAnew(p, "user edit"); }},
        {"source edited, mode 0", 0, false, [](const std::string& p) { Append(p, "user edit"); }},
    };
    for (int method = 0; method <= 3; ++method) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kMethodNames[method]) + ": " + c.what);
            FreshTrees();
            const std::string newer = (c.targetReplaced ? src : cib) + "/big.bin";
            const std::string older = (c.targetReplaced ? cib : src) + "/big.bin";
            writeFile(newer, Large('n'));
            writeFile(older, Large('o'));
            SetDate(older, 946684800);
            std::string before;
            WhenCopied("big.bin", [&] {
                c.edit(older);
                before = readFile(older);
            });
            Choose(c.mode, method);
            ASSERT_TRUE(RunToEnd());
            ExpectOneProblem();
            EXPECT_EQ(StatusOf("big.bin").left(Failed().size()), Failed());
            EXPECT_EQ(readFile(older), before);
            EXPECT_EQ(readFile(newer), Large('n'));
            EXPECT_EQ(rawNames(src), std::set<std::string>{"big.bin"});
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"big.bin"});
        }
    }
}

// A package compared as one item is replaced whole: a file deep inside the old one edited
// during the copy keeps it where it is.
TEST_F(ChangeDuringCopyTest, APackageReplacedWholeWithAnEditInsideStays) {
    const bool oldPack = WinRegl()->CheckBoxDossPack->Value();
    WinRegl()->CheckBoxDossPack->SetValue(true);
    for (int method = 0; method <= 3; ++method) {
        SCOPED_TRACE(kMethodNames[method]);
        FreshTrees();
        writeFile(src + "/Notes.rtfd/sub/page.txt", "new");
        writeFile(cib + "/Notes.rtfd/sub/page.txt", "old");
        SetDate(cib + "/Notes.rtfd", 946684800);
        const std::string edited = cib + "/Notes.rtfd/sub/page.txt";
        WhenCopied("Notes.rtfd", [&] { Append(edited, " and the user's edit"); });
        Choose(2, method);
        ASSERT_TRUE(RunToEnd());
        ExpectOneProblem();
        EXPECT_EQ(StatusOf("Notes.rtfd").left(Failed().size()), Failed());
        EXPECT_TRUE(readFile(edited) == "old and the user's edit");
        EXPECT_EQ(rawNames(cib), std::set<std::string>{"Notes.rtfd"});
    }
    WinRegl()->CheckBoxDossPack->SetValue(oldPack);
}

// Deletions made because of the listing (target-only items in mode 2, items carrying the delete
// prefix) leave an item that changed after it was listed. The change is made while an item
// listed before them is being copied.
TEST_F(ChangeDuringCopyTest, ADeletedItemChangedSinceItsListingStays) {
    struct Case {
        const char* what;
        std::vector<std::string> srcFiles, cibFiles;
        std::string changed;  // below the target folder
        std::function<void(const std::string&)> edit;
        std::set<std::string> srcLeft, cibLeft;
    };
    const Case cases[] = {
        {"target-only file edited", {}, {"z.txt"}, "z.txt", [](const std::string& p) { Append(p, "!"); },
         {"0.txt"}, {"0.txt", "z.txt"}},
        {"target-only file saved anew", {}, {"z.txt"}, "z.txt", [](const std::string& p) { SaveAnew(p, "!"); },
         {"0.txt"}, {"0.txt", "z.txt"}},
        {"target-only folder given a new item", {}, {"zd/x.txt"}, "zd/new.txt",
         [](const std::string& p) { writeFile(p, "!"); }, {"0.txt"}, {"0.txt", "zd"}},
        {"prefixed pair, target edited", {"zz-b.txt"}, {"zz-b.txt"}, "zz-b.txt",
         [](const std::string& p) { Append(p, "!"); }, {"0.txt"}, {"0.txt", "zz-b.txt"}},
    };
    const QString oldPrefix = w->GTextTrash;
    const bool oldPrefixOn = w->CheckBoxTrashIfBegin->Value();
    const QString oldPrefixText = w->EditFieldTrashBegin->Text();
    w->GTextTrash = QStringLiteral("zz-");
    w->EditFieldTrashBegin->SetText(w->GTextTrash);
    w->CheckBoxTrashIfBegin->SetValue(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshTrees();
        writeFile(src + "/0.txt", "copied first");
        for (const std::string& f : c.srcFiles) writeFile(src + "/" + f, "s");
        for (const std::string& f : c.cibFiles) writeFile(cib + "/" + f, "c");
        const std::string changed = cib + "/" + c.changed;
        WhenCopied("0.txt", [&] { c.edit(changed); });
        Choose(2, 3);
        ASSERT_TRUE(RunToEnd());
        ExpectOneProblem();
        EXPECT_EQ(StatusOf("0.txt").left(Done().size()), Done());
        const std::string top = c.changed.substr(0, c.changed.find('/'));
        EXPECT_EQ(StatusOf(top, true).left(Failed().size()), Failed());
        EXPECT_TRUE(testsupport::onDisk(changed));
        EXPECT_EQ(rawNames(src), c.srcLeft);
        EXPECT_EQ(rawNames(cib), c.cibLeft);
    }
    w->GTextTrash = oldPrefix;
    w->EditFieldTrashBegin->SetText(oldPrefixText);
    w->CheckBoxTrashIfBegin->SetValue(oldPrefixOn);
}

// The emergency stop in the middle of a deadline copy ends it: nothing of it is placed.
TEST_F(ChangeDuringCopyTest, TheStopEndsADeadlineCopy) {
    for (const char* item : {"big.bin", "d"}) {
        SCOPED_TRACE(item);
        FreshTrees();
        ::mkdir(cib.c_str(), 0755);
        if (std::string(item) == "d")
            writeFile(src + "/d/inner.bin", Large('d'));
        else
            writeFile(src + "/big.bin", Large('b'));
        std::promise<void> reached, stopped;
        std::shared_future<void> stopDone = stopped.get_future().share();
        std::atomic<bool> first{true};
        DeadlineCopy::OnPiece = [&, stopDone] {
            if (!first.exchange(false)) return;
            reached.set_value();
            stopDone.wait_for(std::chrono::seconds(30));
        };
        std::future<void> inCopy = reached.get_future();
        Choose(1, 2);
        w->ActButtSync();
        ASSERT_TRUE(loopUntil([&] { return inCopy.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        w->FaireArretUrg();
        stopped.set_value();
        ASSERT_TRUE(loopUntil([] { return !app().SyncEnCours; }));
        DeadlineCopy::OnPiece = {};
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Arret() + QString(8, u' '))) << Header().toStdString();
        EXPECT_TRUE(rawNames(cib).empty());
        EXPECT_EQ(rawNames(src), std::set<std::string>{item});
        EXPECT_FALSE(Fncts::ArretUrg);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
}
