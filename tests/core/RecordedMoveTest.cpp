#include "core/RecordedMove.h"

#include "common/FatImage.h"
#include "common/HostileWorld.h"
#include "common/TestSupport.h"
#include "core/TemporaryName.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// The secret this process checks records with: the program makes it as it writes its first one.
std::string KeyOfThisUser() {
    TempDir t;
    writeFile(t / "f", "f");
    const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(RenameThroughHeld(dir, "f", "g"), 0);
    ::close(dir);
    return readFile(MoveRecordKeyFolder().toStdString() + "/move-records.key");
}

using Steps = std::vector<std::pair<std::string, std::string>>;
using testsupport::recordText;

// Every item below a folder, links not followed, by path: its mode and what it holds or points to.
std::map<std::string, std::string> State(const std::string& top) {
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
        struct stat st {};
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        const std::string held = S_ISREG(st.st_mode)   ? readFile(e.path())
                                 : S_ISLNK(st.st_mode) ? fs::read_symlink(e.path()).string()
                                                       : std::string();
        state[e.path().string().substr(top.size())] = std::to_string(st.st_mode) + ":" + held;
    }
    return state;
}

}  // namespace

// A record found in a synchronised folder is obeyed only when this user's program wrote it, and
// then only within its folder and beneath the trash folder the run chose, never through a link:
// none of these reaches a private folder or moves an item out of the pair.
TEST(RecordedMove, ARecordIsObeyedOnlyWhenThisProgramWroteItAndOnlyWithinThePair) {
    const std::string key = KeyOfThisUser();
    ASSERT_EQ(key.size(), 32u);
    const std::string otherKey(32, 'k');
    struct Case {
        const char* what;
        std::function<std::string(const std::string& home, const std::string& trash)> text;
        RecordOutcome outcome;
    };
    const Case cases[] = {
        {"the former form, to an absolute path",
         [](const std::string& home, const std::string&) {
             std::string text;
             for (const std::string& field : std::vector<std::string>{"0", "0", "0", "0", "0", "a.desktop", home + "/autostart/a.desktop"})
                 text += field + '\0';
             return text + "end\n";
         },
         RecordOutcome::Unusable},
        {"another key", [&](const std::string&, const std::string&) { return recordText({{"Docs", "Docs2"}}, otherKey); },
         RecordOutcome::Unusable},
        {"no check at all",
         [&](const std::string&, const std::string&) {
             const std::string text = recordText({{"Docs", "Docs2"}}, key);
             return text.substr(0, text.find("check:"));
         },
         RecordOutcome::Unusable},
        {"empty", [](const std::string&, const std::string&) { return std::string(); }, RecordOutcome::Unusable},
        {"climbing out", [&](const std::string&, const std::string&) { return recordText({{"../home/ssh", "ssh"}}, key); },
         RecordOutcome::Unusable},
        {"a private folder taken in",
         [&](const std::string& home, const std::string&) { return recordText({{home + "/ssh", "ssh"}}, key); },
         RecordOutcome::Unusable},
        {"through a link the folder holds",
         [&](const std::string&, const std::string&) { return recordText({{"a.desktop", "lnk/a.desktop"}}, key); },
         RecordOutcome::Unusable},
        {"to an absolute path out of the trash",
         [&](const std::string& home, const std::string&) {
             return recordText({{"a.desktop", home + "/autostart/a.desktop"}}, key);
         },
         RecordOutcome::Failed},
        {"through a link in the trash",
         [&](const std::string&, const std::string& trash) {
             return recordText({{"a.desktop", trash + "/lnk/a.desktop"}}, key);
         },
         RecordOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string pair = t / "pair", home = t / "home", trash = t / "trash";
        writeFile(pair + "/a.desktop", "[Desktop Entry]");
        writeFile(pair + "/Docs/in.txt", "in");
        writeFile(home + "/ssh/id", "secret");
        ASSERT_EQ(::chmod((home + "/ssh").c_str(), 0700), 0);
        fs::create_directories(home + "/autostart");
        fs::create_directories(trash + "/files");
        fs::create_directory_symlink(home + "/autostart", pair + "/lnk");
        fs::create_directory_symlink(home + "/autostart", trash + "/lnk");
        const std::string record = testsupport::leftoverName(TemporaryName::MakeRecord().toStdString());
        writeFile(pair + "/" + record, c.text(home, fs::canonical(trash).string()));
        const auto before = std::make_tuple(State(pair), State(home), State(trash));

        const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(FinishInterruptedMove(dir, QByteArray::fromStdString(record), {QByteArray::fromStdString(trash)}),
                  c.outcome);
        ::close(dir);
        auto [pairAfter, homeAfter, trashAfter] = before;
        pairAfter = State(pair);
        // An unusable record goes; one that failed stays for a later run.
        if (c.outcome == RecordOutcome::Unusable) pairAfter["/" + record] = std::get<0>(before).at("/" + record);
        EXPECT_EQ(std::make_tuple(pairAfter, State(home), State(trash)), before);
        EXPECT_EQ(testsupport::onDisk(pair + "/" + record), c.outcome == RecordOutcome::Failed);
    }
}

// The same record form, checked with this user's key, is obeyed: within its folder, and beneath the
// run's trash folder.
TEST(RecordedMove, ARecordThisProgramWroteIsFinished) {
    const std::string key = KeyOfThisUser();
    TempDir t;
    const std::string pair = t / "pair", trash = t / "trash";
    writeFile(pair + "/Docs/in.txt", "in");
    writeFile(pair + "/old.txt", "old");
    fs::create_directories(trash + "/files");
    const std::string real = fs::canonical(trash).string();
    const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const Steps& steps : {Steps{{"Docs", "Docs2"}}, Steps{{"old.txt", real + "/files/old.txt"}}}) {
        const std::string record = testsupport::leftoverName(TemporaryName::MakeRecord().toStdString());
        writeFile(pair + "/" + record, recordText(steps, key));
        EXPECT_EQ(FinishInterruptedMove(dir, QByteArray::fromStdString(record), {QByteArray::fromStdString(trash)}),
                  RecordOutcome::Finished);
    }
    ::close(dir);
    EXPECT_EQ(testsupport::rawNames(pair), std::set<std::string>{"Docs2"});
    EXPECT_EQ(readFile(pair + "/Docs2/in.txt"), "in");
    EXPECT_EQ(readFile(trash + "/files/old.txt"), "old");
}


// A data folder on a file system that keeps no owners, modes nor hard links (FAT through FUSE,
// showing every item as the mounting account's or as another's): the key a start made there is
// kept for the next one, which finishes the move the first left halfway. A folder where no key
// can be kept says so.
TEST(RecordedMove, AKeyOnAVolumeThatKeepsNoOwnersIsKeptAcrossStarts) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const QByteArray before = MoveRecordKeyFolder();
    for (const char* options : {"", "uid=4321,gid=4321,umask=022"}) {
        SCOPED_TRACE(options);
        TempDir t;
        testsupport::FatImage image(t.path(), options);
        if (!image.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
        const QByteArray data = QByteArray::fromStdString(image.Folder() + "/data");
        const std::string key = data.toStdString() + "/move-records.key";
        writeFile(t / "pair/f", "f");
        // Each start is a process of its own, with no key in memory; the first dies once its record is in place.
        const auto start = [&](int k, const std::function<void()>& body) {
            return testsupport::DiesAtMoveStep(k, SIGKILL, [&] {
                SetMoveRecordKeyFolder(data);
                body();
            });
        };
        ASSERT_EQ(start(2, [&] {
                      const int dir = ::open((t / "pair").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                      RenameThroughHeld(dir, "f", "g");
                  }),
                  1);
        const std::string made = readFile(key);
        EXPECT_EQ(made.size(), 32u);
        std::string record;
        for (const std::string& name : testsupport::rawNames(t / "pair"))
            if (TemporaryName::Judge(name.c_str()) == TemporaryName::Kind::Interrupted) record = name;
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(start(1000, [&] {
                      const int dir = ::open((t / "pair").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                      const bool finished = MoveRecordKeyKept() && FinishInterruptedMove(dir, QByteArray::fromStdString(record),
                                                                                         {}) == RecordOutcome::Finished;
                      ::_exit(finished ? 0 : 1);
                  }),
                  0);
        EXPECT_EQ(testsupport::rawNames(t / "pair"), std::set<std::string>{"g"});
        EXPECT_EQ(readFile(key), made);
    }
    SetMoveRecordKeyFolder("/dev/null/data");
    EXPECT_FALSE(MoveRecordKeyKept());
    SetMoveRecordKeyFolder(before);
}

namespace {

// The most memory this process has held, in kB, since the mark was last put back (0: not told).
long PeakKb(bool reset) {
    if (reset) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace

// A file planted under a record's name, as large as a record may be and made of nothing but field
// separators, costs what it weighs to read and refuse, not gigabytes: of another computer, read
// to keep what it names, or of this one, to be finished.
TEST(RecordedMove, APlantedRecordOfSeparatorsIsRefusedWithoutFillingTheMemory) {
    TempDir t;
    const std::string pair = t / "pair";
    fs::create_directories(pair);
    {
        std::string text(64 << 20, '\0');
        const std::string check = "check:" + std::string(64, '0') + "\n";
        text.replace(text.size() - check.size(), check.size(), check);
        for (const std::string& name : {testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString()),
                                        testsupport::leftoverName(TemporaryName::MakeRecord().toStdString())})
            writeFile(pair + "/" + name, text);
    }
    const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const long before = PeakKb(true);
    for (const std::string& name : testsupport::rawNames(pair)) {
        const QByteArray record = QByteArray::fromStdString(name);
        if (TemporaryName::Judge(name.c_str()) == TemporaryName::Kind::Elsewhere)
            EXPECT_TRUE(RecordedNames(dir, record).empty());
        else
            EXPECT_EQ(FinishInterruptedMove(dir, record, {}), RecordOutcome::Unusable);
    }
    const long after = PeakKb(false);
    ::close(dir);
    if (before == 0 || after == 0) GTEST_SKIP() << "this system tells no peak of memory";
    // The record read and a copy of it as it is taken apart, with room for what a sanitiser keeps
    // of memory freed: split into fields, they took 1.7 GB.
    EXPECT_LT(after - before, 640L << 10);
}

// An item shown again takes a name no item of its folder bears, whatever its letter case: two
// names that differ only by case are a conflict that keeps both from being synchronised.
TEST(RecordedMove, AHeldItemIsShownUnderANameFreeOfEveryCase) {
    TempDir t;
    const std::string held = testsupport::leftoverName(TemporaryName::MakeHeld().toStdString());
    const std::string base = held.substr(1);
    std::string upper = base;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    writeFile(t / held, "held");
    writeFile(t / upper, "upper");
    writeFile(t / (upper + " 2"), "upper 2");
    const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray shown;
    EXPECT_EQ(RevealHeld(dir, QByteArray::fromStdString(held), shown), 0);
    ::close(dir);
    EXPECT_EQ(shown.toStdString(), base + " 3");
    EXPECT_EQ(testsupport::rawNames(t.path()), (std::set<std::string>{upper, upper + " 2", base + " 3"}));
    EXPECT_EQ(readFile(t / (base + " 3")), "held");
}

// A pipe or a device planted under a record's name, of this computer or of another, is never
// opened: opening one may act on what it stands for (a writer let go, a device set going).
TEST(RecordedMove, APipeOrADeviceUnderARecordsNameIsNeverOpened) {
    TempDir t;
    const std::string mine = testsupport::leftoverName(TemporaryName::MakeRecord().toStdString());
    const std::string theirs = testsupport::elsewhereName(TemporaryName::MakeRecord().toStdString());
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "pipe");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        bool made = true;
        for (const std::string& name : {mine, theirs}) {
            const std::string path = t / name;
            ::unlink(path.c_str());
            // A device like /dev/null, where this test may make one.
            made = made && (device ? ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) : ::mkfifo(path.c_str(), 0666)) == 0 &&
                   ::inotify_add_watch(watch, path.c_str(), IN_OPEN) >= 0;
        }
        if (made) {
            const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            EXPECT_TRUE(RecordedNames(dir, QByteArray::fromStdString(theirs)).empty());
            FinishInterruptedMove(dir, QByteArray::fromStdString(mine), {});
            ::close(dir);
            // Only the watches' own end (the planted record removed) may be told.
            alignas(inotify_event) char events[4096];
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len))
                EXPECT_EQ(reinterpret_cast<inotify_event*>(events + at)->mask & IN_OPEN, 0u);
        }
        ::close(watch);
        // Without the right to make devices, the pipes alone are tried.
        EXPECT_TRUE(made || device);
    }
}

// Where accounts share a folder, a record, an item it holds and a copy tell whose they are: another
// account's are neither finished, removed nor shown by this one, its copies are left to it. A name
// of the earlier form, which names no account, is read as the reader's own, as before.
TEST(RecordedMove, ARecordAndAHeldItemTellWhoseTheyAre) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another account needs root";
    const std::string theirs = testsupport::AsOtherAccount([] {
        return testsupport::leftoverName(TemporaryName::MakeRecord().toStdString()) + '/' +
               testsupport::leftoverName(TemporaryName::MakeHeld().toStdString()) + '/' +
               testsupport::leftoverName(TemporaryName::Make().toStdString());
    });
    const std::string mine = testsupport::leftoverName(TemporaryName::MakeRecord().toStdString()) + '/' +
                             testsupport::leftoverName(TemporaryName::MakeHeld().toStdString()) + '/' +
                             testsupport::leftoverName(TemporaryName::Make().toStdString());
    // Mine without the account: "-<uid>" before the counter.
    std::string earlier = mine;
    const std::string account = "-" + std::to_string(::geteuid()) + "~";
    for (std::size_t at; (at = earlier.find(account)) != std::string::npos;) earlier.replace(at, account.size(), "~");
    using Kind = TemporaryName::Kind;
    const std::pair<std::string, std::vector<Kind>> cases[] = {
        {theirs, {Kind::OtherAccount, Kind::OtherAccount, Kind::Running}},
        {mine, {Kind::Interrupted, Kind::Held, Kind::Stale}},
        {earlier, {Kind::Interrupted, Kind::Held, Kind::Stale}},
    };
    for (const auto& [names, kinds] : cases) {
        SCOPED_TRACE(names);
        std::vector<std::string> parts;
        for (std::size_t from = 0, slash; from <= names.size(); from = slash + 1) {
            slash = names.find('/', from);
            if (slash == std::string::npos) slash = names.size();
            parts.push_back(names.substr(from, slash - from));
        }
        ASSERT_EQ(parts.size(), kinds.size());
        for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(TemporaryName::Judge(parts[i].c_str()), kinds[i]) << parts[i];
    }
    EXPECT_NE(mine, earlier);
}

// A case rename killed after change k, then the file in sight rewritten by the user keeping its
// size, undated by hand (a plain save, then the editor's own file beside it removed): finishing
// leaves the date of the save, which is what tells the edit from the file it replaced.
TEST(RecordedMove, AFileSavedAfterAKilledMoveKeepsTheDateOfTheSave) {
    KeyOfThisUser();
    constexpr std::time_t old = 1600000000;
    bool someEdited = false;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("killed after change " + std::to_string(k));
        TempDir t;
        const std::string pair = t / "pair";
        writeFile(pair + "/f", "old");
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (pair + "/f").c_str(), times, 0), 0);
        const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int died = testsupport::DiesAtMoveStep(k, SIGKILL, [dir] { RenameThroughHeld(dir, "f", "g"); });
        ASSERT_GE(died, 0);
        std::string record;
        for (const std::string& name : testsupport::rawNames(pair)) {
            if (TemporaryName::Judge(name.c_str()) == TemporaryName::Kind::Interrupted) record = name;
            if (name != "f" && name != "g") continue;
            writeFile(pair + "/" + name, "new");
            writeFile(pair + "/.swap", "");
            fs::remove(pair + "/.swap");
            someEdited = true;
        }
        if (!record.empty()) FinishInterruptedMove(dir, QByteArray::fromStdString(record), {});
        ::close(dir);
        for (const std::string name : {"f", "g"}) {
            struct stat st {};
            if (::lstat((pair + "/" + name).c_str(), &st) != 0 || readFile(pair + "/" + name) != "new") continue;
            EXPECT_NE(st.st_mtim.tv_sec, old) << name;
        }
        if (died == 0) break;
    }
    EXPECT_TRUE(someEdited);
}

// A record that keeps no digest of what a file held, finished with no other side to compare the file
// with: on a file system that dates a file anew as it renames it (FAT through FUSE), a file a step
// left there keeps the date it now bears, the rename's or a later save's alike, and is synchronised;
// the move is finished all the same.
TEST(RecordedMove, AnEarlierRecordIsFinishedLeavingAFileItCannotTellUnchangedItsDate) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string key = KeyOfThisUser();
    TempDir t;
    testsupport::FatImage image(t.path());
    if (!image.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string pair = image.Folder() + "/pair";
    constexpr std::time_t old = 1600000000;
    writeFile(pair + "/f", "old");
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (pair + "/f").c_str(), times, 0), 0);
    // Cut short after its first step, which dated the file anew.
    const std::string held = TemporaryName::MakeHeld().toStdString();
    ASSERT_EQ(::rename((pair + "/f").c_str(), (pair + "/" + held).c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((pair + "/" + held).c_str(), &st), 0);
    ASSERT_NE(st.st_mtim.tv_sec, old) << "this file system keeps a date through a rename";
    const std::string record = TemporaryName::MakeRecord().toStdString();
    const std::string o = std::to_string(old);
    const std::vector<std::string> file{"", std::to_string(S_IFREG | 0644), "3", o, "0", o, "0"};
    writeFile(pair + "/" + record, recordText({{"f", held}, {held, "g"}}, key, {file}));
    const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(FinishInterruptedMove(dir, QByteArray::fromStdString(record), {}), RecordOutcome::Finished);
    ::close(dir);
    EXPECT_EQ(testsupport::rawNames(pair), std::set<std::string>{"g"});
    EXPECT_EQ(readFile(pair + "/g"), "old");
    ASSERT_EQ(::lstat((pair + "/g").c_str(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, old);
}

// A case rename on a file system that dates a file anew as it renames it (FAT through FUSE) neither
// opens nor reads a file it moves, a folder's or a file renamed whole: its record costs by the number
// of items, not their bytes. Whether a file is as the move left it is asked only when a move cut
// short is finished.
TEST(RecordedMove, ACaseRenameOnAStickReadsNoFileItMoves) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir t;
    testsupport::FatImage image(t.path());
    if (!image.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string pair = image.Folder() + "/pair";
    const std::vector<std::string> files{"/docs/a.txt", "/docs/sub/b.txt", "/f.txt"};
    for (const std::string& file : files) writeFile(pair + file, file);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& file : files) ASSERT_GE(::inotify_add_watch(watch, (pair + file).c_str(), IN_OPEN | IN_ACCESS), 0);
    const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(RenameThroughHeld(dir, "docs", "Docs"), 0);
    EXPECT_EQ(RenameThroughHeld(dir, "f.txt", "F.txt"), 0);
    ::close(dir);
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a file was opened or read as it was moved";
    ::close(watch);
    EXPECT_EQ(testsupport::rawNames(pair), (std::set<std::string>{"Docs", "F.txt"}));
    EXPECT_EQ(readFile(pair + "/Docs/sub/b.txt"), "/docs/sub/b.txt");
}

// A move cut short on a stick (FAT through FUSE, which dates a file anew as it renames it and leaves
// the date of a write in place) left a file with the rename's date. Finishing gives it back its
// recorded date only where its contents say it is as the move left it: the same bytes as its
// counterpart on the run's other side, or the digest a record of the earlier form keeps. A save of
// the same size since, or a file that nothing tells unchanged, keeps its date and is synchronised.
// A file the run pairs with nothing gets its date back whatever it holds: its date chooses no version.
TEST(RecordedMove, AFileARenameDatedGetsItsDateBackOnlyWhereItsContentsSaySo) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string key = KeyOfThisUser();
    TempDir t;
    testsupport::FatImage image(t.path());
    if (!image.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    constexpr std::time_t old = 1600000000;
    const std::string o = std::to_string(old);
    const std::string digest = QCryptographicHash::hash("old", QCryptographicHash::Sha256).toHex().toStdString();
    struct Case {
        const char* what;
        const char* form;
        const char* other;  // the other side's item and what it holds; no other side when null
        const char* holds;
        bool toldLeft, toldSaved;  // whether the file gets its date back as the move left it, and saved since
        bool otherEdited = false;  // the other side's item dated after the date the two shared
    };
    const Case cases[] = {
        {"the other side holds the same bytes", "velutra move 2", "g", "old", true, false},
        {"the other side holds other bytes of that size", "velutra move 2", "g", "xyz", false, false},
        // The run cut short was bringing that edit here: the rename's date must not make this older
        // version the newer one.
        {"the other side holds a version edited there since", "velutra move 2", "g", "xyz", true, true, true},
        {"the other side holds it under another letter case", "velutra move 2", "G", "old", false, false},
        {"the other side holds nothing of that name", "velutra move 2", "h", "old", true, true},
        {"no other side", "velutra move 2", nullptr, nullptr, false, false},
        {"a digest an earlier record keeps", "velutra move 3", nullptr, nullptr, true, false},
    };
    int serial = 0;
    for (const Case& c : cases)
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (saved ? ", saved since" : ", as the move left it"));
            const std::string n = std::to_string(++serial);
            const std::string pair = image.Folder() + "/pair" + n, other = t / ("other" + n);
            writeFile(pair + "/f", "old");
            const struct timespec times[2] = {{old, 0}, {old, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (pair + "/f").c_str(), times, 0), 0);
            // Cut short after its first step, which dated the file anew.
            const std::string held = TemporaryName::MakeHeld().toStdString();
            ASSERT_EQ(::rename((pair + "/f").c_str(), (pair + "/" + held).c_str()), 0);
            struct stat st {};
            ASSERT_EQ(::lstat((pair + "/" + held).c_str(), &st), 0);
            ASSERT_NE(st.st_mtim.tv_sec, old) << "this file system keeps a date through a rename";
            if (saved) writeFile(pair + "/" + held, "new");
            fs::create_directories(other);
            if (c.other) {
                writeFile(other + "/" + c.other, c.holds);
                const struct timespec when[2] = {{old, 0}, {c.otherEdited ? old + 3600 : old, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, (other + "/" + c.other).c_str(), when, 0), 0);
            }
            std::vector<std::string> file{"", std::to_string(S_IFREG | 0644), "3", o, "0", o, "0"};
            if (std::string(c.form) == "velutra move 3") file.push_back(digest);
            const std::string record = TemporaryName::MakeRecord().toStdString();
            writeFile(pair + "/" + record, recordText({{"f", held}, {held, "g"}}, key, {file}, c.form));
            const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int otherDir = c.other ? ::open(other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            EXPECT_EQ(FinishInterruptedMove(dir, QByteArray::fromStdString(record), {}, otherDir), RecordOutcome::Finished);
            ::close(dir);
            if (otherDir >= 0) ::close(otherDir);
            EXPECT_EQ(testsupport::rawNames(pair), std::set<std::string>{"g"});
            EXPECT_EQ(readFile(pair + "/g"), saved ? "new" : "old");
            ASSERT_EQ(::lstat((pair + "/g").c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec == old, saved ? c.toldSaved : c.toldLeft);
        }
}

// A folder's move to the trash on a stick, cut short once a file had gone (dated anew by its rename)
// and another had been saved by the user where it still stood: finishing gives the trashed file its
// own date back (nothing in the trash is synchronised, so no version can win by it), and leaves the
// saved one the date of its save.
TEST(RecordedMove, AMoveToTheTrashCutShortDatesWhatItTrashedAndKeepsASaveItMet) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::string key = KeyOfThisUser();
    TempDir t;
    testsupport::FatImage image(t.path());
    if (!image.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string pair = image.Folder() + "/pair", trash = image.Folder() + "/trash";
    constexpr std::time_t old = 1600000000, later = 1700000000;
    for (const char* file : {"/Old/f.txt", "/Old/g.txt"}) {
        writeFile(pair + file, "old");
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (pair + file).c_str(), times, 0), 0);
    }
    fs::create_directories(trash + "/files/Old");
    ASSERT_EQ(::rename((pair + "/Old/f.txt").c_str(), (trash + "/files/Old/f.txt").c_str()), 0);
    writeFile(pair + "/Old/g.txt", "new");
    const struct timespec saved[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (pair + "/Old/g.txt").c_str(), saved, 0), 0);
    const std::string o = std::to_string(old);
    const std::vector<std::vector<std::string>> items{{"", std::to_string(S_IFDIR | 0755), "0", o, "0", o, "0"},
                                                      {"f.txt", std::to_string(S_IFREG | 0644), "3", o, "0", o, "0"},
                                                      {"g.txt", std::to_string(S_IFREG | 0644), "3", o, "0", o, "0"}};
    const std::string record = TemporaryName::MakeRecord().toStdString();
    writeFile(pair + "/" + record, recordText({{"Old", fs::canonical(trash).string() + "/files/Old"}}, key, items));
    const int dir = ::open(pair.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(FinishInterruptedMove(dir, QByteArray::fromStdString(record), {QByteArray::fromStdString(trash)}),
              RecordOutcome::Finished);
    ::close(dir);
    EXPECT_TRUE(testsupport::rawNames(pair).empty());
    const std::map<std::string, std::pair<std::string, std::time_t>> expected{{"f.txt", {"old", old}}, {"g.txt", {"new", later}}};
    for (const auto& [name, held] : expected) {
        struct stat st {};
        ASSERT_EQ(::lstat((trash + "/files/Old/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(readFile(trash + "/files/Old/" + name), held.first) << name;
        EXPECT_EQ(st.st_mtim.tv_sec, held.second) << name;
    }
}
