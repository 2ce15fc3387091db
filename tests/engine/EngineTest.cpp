#include "EngineTestSupport.h"

#include "framework/DesktopTextField.h"
#include "core/RecordedMove.h"
#include "core/System.h"
#include "fileops/CopyState.h"
#include "log/WinLog.h"
#include "system/CopyHelper.h"

#include <QDir>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using testsupport::onDisk;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

const QString kBoth = QString::fromUtf8("＜ー＞");

void SetDate(const std::string& path, std::int64_t seconds) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Recursive listing with kinds and file contents (links by target).
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink()) out.insert("L " + rel + " -> " + fs::read_symlink(it->path()).string());
        else if (it->is_directory()) out.insert("D " + rel);
        else out.insert("F " + rel + " = " + readFile(it->path().string()));
    }
    return out;
}

// The program's data folder, and so the key of move records and the marks of runs, in `folder`
// for the while.
class KeyFolderAt {
public:
    explicit KeyFolderAt(const std::string& folder)
        : before_(NamedMoveRecordKeyFolder()), dataBefore_(Fncts::DossierPref) {
        QDir().mkpath(QString::fromStdString(folder));
        SetMoveRecordKeyFolder(QByteArray::fromStdString(folder));
        Fncts::DossierPref = FolderItem(QString::fromStdString(folder));
    }
    ~KeyFolderAt() {
        SetMoveRecordKeyFolder(before_);
        Fncts::DossierPref = dataBefore_;
    }
    KeyFolderAt(const KeyFolderAt&) = delete;
    KeyFolderAt& operator=(const KeyFolderAt&) = delete;

private:
    QByteArray before_;
    FolderItem dataBefore_;
};

// The marks a run under way and the last run that finished leave in the data folder, as the run
// control writes them.
void MarkRuns(const std::string& data) {
    WinMainTestAccess::RecordRunStarted();
    WinMainTestAccess::RecordRunFinished();
    WinMainTestAccess::RecordRunStarted();
    ASSERT_TRUE(onDisk(data + "/Sync Unfinished"));
    ASSERT_TRUE(onDisk(data + "/Sync Finished"));
}

}  // namespace

// Items on one side only, for every mode, simulated and real.
TEST_F(EngineTest, OneSideItemsFollowTheMode) {
    for (int mode = 0; mode <= 2; ++mode) {
        for (bool simul : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (simul ? " simulation" : " real"));
            fs::remove_all(src);
            fs::remove_all(cib);
            writeFile(src + "/a.txt", "A");
            writeFile(src + "/dir/in.txt", "in");
            writeFile(cib + "/t.dat", "T");
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            w::ThRdGrpSyncMode() = std::int16_t(mode);
            w::ThSimul() = simul;
            ASSERT_EQ(Run(), QString());
            const QString st = simul ? QString::fromUtf8("◊") : QString::fromUtf8("•");
            std::vector<QString> want{
                L(simul ? QString::fromUtf8("Copie_Src->Cib") : kNe, st + u'+', QString::fromUtf8(".txt"), P(src + "/a.txt"), kTo, P(cib)),
                L(simul ? QString::fromUtf8("Copie_Src->Cib") : kNe, st + u'+', QString::fromUtf8("ƒ"), P(src + "/dir"), kTo, P(cib))};
            if (mode == 0)
                want.push_back(L(simul ? QString::fromUtf8("Copie_Cib->Src") : kNe, st + u'+', QString::fromUtf8(".dat"), P(src), kBack,
                                 P(cib + "/t.dat")));
            if (mode == 2)
                want.push_back(L(simul ? QString::fromUtf8("Effacer_Cib") : kNe, st + u'-', QString::fromUtf8(".dat"), QString(), kDelC,
                                 P(cib + "/t.dat")));
            EXPECT_EQ(Lines(), want);
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
            EXPECT_EQ(onDisk(cib + "/a.txt"), !simul);
            EXPECT_EQ(onDisk(cib + "/dir/in.txt"), !simul);
            EXPECT_EQ(onDisk(src + "/t.dat"), !simul && mode == 0);
            EXPECT_EQ(onDisk(cib + "/t.dat"), simul || mode != 2);
            ASSERT_EQ(app().LogCopiDoss.size(), want.size());
            EXPECT_TRUE(app().LogCopiDoss[1]);  // the folder is copied whole
        }
    }
}

// Files on both sides: the date rule with its margin, by mode.
TEST_F(EngineTest, DatesDecideByModeWithinTheMargin) {
    struct Row {
        int mode;
        std::int64_t dS, dC;
        bool remplRecent;
        QString line;    // code|cell|direction, or "" for no line
        std::string srcAfter, cibAfter;
        unsigned problems;
    };
    const std::int64_t t = 1700000000;
    const std::vector<Row> rows{
        {0, t + 2, t, false, {}, "S", "C", 0},                                   // equal: margin included
        {0, t, t + 2, false, {}, "S", "C", 0},
        {0, t + 3, t, false, kNe + QString::fromUtf8("|•≠|") + kTo, "S", "S", 0},             // source newer
        {0, t, t + 3, false, kNe + QString::fromUtf8("|•≠|") + kBack, "C", "C", 0},           // target newer, two-way
        {1, t, t + 3, false, kNe + QString::fromUtf8("|◊∆|") + kTo, "S", "C", 1},             // one-way: only reported
        {2, t, t + 3, true, kNe + QString::fromUtf8("|•∆|") + kTo, "S", "S", 1},              // replaced anyway
        {2, t + 3, t, false, kNe + QString::fromUtf8("|•≠|") + kTo, "S", "S", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " dS-dC " << (r.dS - r.dC));
        fs::remove_all(src);
        fs::remove_all(cib);
        writeFile(src + "/f.txt", "S");
        writeFile(cib + "/f.txt", "C");
        SetDate(src + "/f.txt", r.dS);
        SetDate(cib + "/f.txt", r.dC);
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThRdGrpSyncMode() = std::int16_t(r.mode);
        w::ThRemplRecent() = r.remplRecent;
        ASSERT_EQ(Run(), QString());
        std::vector<QString> got = Lines();
        if (r.line.isEmpty()) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            const QStringList c = got[0].split(u'|');
            EXPECT_EQ(c[0] + u'|' + c[1] + u'|' + c[4], r.line);
            EXPECT_EQ(c[2], QString::fromUtf8(".txt"));
            EXPECT_EQ(c[3], P(src + "/f.txt"));
            EXPECT_EQ(c[5], P(cib + "/f.txt"));
        }
        EXPECT_EQ(readFile(src + "/f.txt"), r.srcAfter);
        EXPECT_EQ(readFile(cib + "/f.txt"), r.cibAfter);
        EXPECT_EQ(w::NbErrRemplAnc(), r.problems);
    }
}

TEST_F(EngineTest, SimulatedReplacementChangesNothing) {
    writeFile(src + "/f.txt", "S");
    writeFile(cib + "/f.txt", "C");
    SetDate(src + "/f.txt", 2000);
    SetDate(cib + "/f.txt", 1000);
    w::ThSimul() = true;
    Run();
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], L(QString::fromUtf8("Rempl_Src->Cib"), QString::fromUtf8("◊≠"), QString::fromUtf8(".txt"), P(src + "/f.txt"), kTo, P(cib + "/f.txt")));
    EXPECT_EQ(readFile(cib + "/f.txt"), "C");
}

// A composed name on one side and its decomposed form on the other are one item.
TEST_F(EngineTest, NormalFormsPairUp) {
    const std::string nfd = "e\xCC\x81.txt", nfc = "\xC3\xA9.txt";
    writeFile(src + "/" + nfd, "x");
    writeFile(cib + "/" + nfc, "x");
    SetDate(src + "/" + nfd, 5000);
    SetDate(cib + "/" + nfc, 5000);
    w::ThRdGrpSyncMode() = 2;
    w::ThRenomCass() = true;
    EXPECT_EQ(Run(), QString());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(testsupport::rawNames(cib), std::set<std::string>{nfc});
    EXPECT_EQ(testsupport::rawNames(src), std::set<std::string>{nfd});
}

// A source name without an exact partner, facing two target names equal to it up to case:
// which one is meant is unclear, so conflict lines and nothing touched, even in mode 2.
TEST_F(EngineTest, CaseTwinsAreAConflict) {
    writeFile(src + "/a.txt", "S");
    writeFile(cib + "/a.TXT", "lower");
    writeFile(cib + "/A.txt", "upper");
    SetDate(src + "/a.txt", 9000);
    w::ThRdGrpSyncMode() = 2;
    w::ThRenomCass() = true;
    Run();
    const QString cell = QString::fromUtf8("◊#");
    EXPECT_EQ(Lines(), (std::vector<QString>{
                           L(kNe, cell, QString::fromUtf8(".txt"), P(src + "/a.txt"), QString::fromUtf8("#"), QString()),
                           L(kNe, cell, QString::fromUtf8(".txt"), QString(), QString::fromUtf8("#"), P(cib + "/A.txt")),
                           L(kNe, cell, QString::fromUtf8(".TXT"), QString(), QString::fromUtf8("#"), P(cib + "/a.TXT"))}));
    EXPECT_EQ(w::NbErrRemplAnc(), 3u);
    EXPECT_EQ(readFile(cib + "/a.TXT"), "lower");
    EXPECT_EQ(readFile(cib + "/A.txt"), "upper");
    EXPECT_EQ(readFile(src + "/a.txt"), "S");
}

// Case twins on a case-sensitive disk pair by their exact names first: each is synchronised
// like any other file, in every mode, without a conflict.
TEST_F(EngineTest, CaseTwinsPairByExactNameFirst) {
    struct Case {
        std::int16_t mode;
        std::vector<std::pair<std::string, std::int64_t>> s, c;  // name = content, date
        std::set<std::string> srcAfter, cibAfter;
        unsigned problems = 0;
    } cases[] = {
        // Both twins on both sides, the source's newer: each replaces its own twin.
        {0, {{"a.txt", 9000}, {"A.txt", 9000}}, {{"a.txt", 1000}, {"A.txt", 1000}},
         {"F A.txt = S A.txt", "F a.txt = S a.txt"}, {"F A.txt = S A.txt", "F a.txt = S a.txt"}},
        {1, {{"a.txt", 9000}, {"A.txt", 9000}}, {{"a.txt", 1000}, {"A.txt", 1000}},
         {"F A.txt = S A.txt", "F a.txt = S a.txt"}, {"F A.txt = S A.txt", "F a.txt = S a.txt"}},
        {2, {{"a.txt", 9000}, {"A.txt", 9000}}, {{"a.txt", 1000}, {"A.txt", 1000}},
         {"F A.txt = S A.txt", "F a.txt = S a.txt"}, {"F A.txt = S A.txt", "F a.txt = S a.txt"}},
        // Two-way: each twin goes its own way by its own date.
        {0, {{"a.txt", 9000}, {"A.txt", 1000}}, {{"a.txt", 1000}, {"A.txt", 9000}},
         {"F A.txt = C A.txt", "F a.txt = S a.txt"}, {"F A.txt = C A.txt", "F a.txt = S a.txt"}},
        // The twin a side lacks has no partner and its side holds its case twin: a conflict,
        // neither copied nor (mirroring) deleted; the exact pair goes on as usual.
        {1, {{"a.txt", 5000}, {"A.txt", 5000}}, {{"a.txt", 5000}},
         {"F A.txt = S A.txt", "F a.txt = S a.txt"}, {"F a.txt = C a.txt"}, 1},
        {0, {{"a.txt", 5000}}, {{"a.txt", 5000}, {"A.txt", 5000}},
         {"F a.txt = S a.txt"}, {"F A.txt = C A.txt", "F a.txt = C a.txt"}, 1},
        {2, {{"a.txt", 5000}}, {{"a.txt", 5000}, {"A.txt", 5000}}, {"F a.txt = S a.txt"},
         {"F A.txt = C A.txt", "F a.txt = C a.txt"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", case " + std::to_string(&c - cases));
        fs::remove_all(src);
        fs::remove_all(cib);
        fs::create_directories(src);
        fs::create_directories(cib);
        for (const auto& [name, date] : c.s) {
            writeFile(src + "/" + name, "S " + name);
            SetDate(src + "/" + name, date);
        }
        for (const auto& [name, date] : c.c) {
            writeFile(cib + "/" + name, "C " + name);
            SetDate(cib + "/" + name, date);
        }
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThRdGrpSyncMode() = c.mode;
        w::ThRenomCass() = true;
        EXPECT_EQ(Run(), QString());
        EXPECT_EQ(w::NbErrRemplAnc(), c.problems);
        if (c.problems == 0) {
            for (const QString& line : Lines()) EXPECT_FALSE(line.contains(QString::fromUtf8("◊#"))) << line.toStdString();
        }
        EXPECT_EQ(Tree(src), c.srcAfter);
        EXPECT_EQ(Tree(cib), c.cibAfter);
    }
}

TEST_F(EngineTest, CaseRenameOfTheTarget) {
    writeFile(src + "/Report.TXT", "x");
    writeFile(cib + "/report.txt", "x");
    SetDate(src + "/Report.TXT", 5000);
    SetDate(cib + "/report.txt", 5000);
    const QString oldPath = P(cib + "/report.txt");
    w::ThRenomCass() = true;
    w::ThSimul() = true;  // carried out in a simulation too
    Run();
    EXPECT_EQ(Lines(), std::vector<QString>{L(kNe, QString::fromUtf8("•≈"), QString::fromUtf8(".TXT"), P(src + "/Report.TXT"), kTo, oldPath)});
    EXPECT_EQ(testsupport::rawNames(cib), std::set<std::string>{"Report.TXT"});
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
}

// Links are listed as aliases, copied and deleted as links, never followed.
TEST_F(EngineTest, LinksAreNeverFollowed) {
    writeFile(tmp / "outside/keep.txt", "keep");
    fs::create_directory_symlink(tmp / "outside", src + "/lnk");
    fs::create_directory_symlink(tmp / "outside", cib + "/old");
    w::ThRdGrpSyncMode() = 2;
    Run();
    const QString alias = QString::fromUtf8("»");
    EXPECT_EQ(Lines(), (std::vector<QString>{L(kNe, QString::fromUtf8("•+"), alias, P(src + "/lnk"), kTo, P(cib)),
                                             L(kNe, QString::fromUtf8("•-"), alias, QString(), kDelC, P(cib + "/old"))}));
    EXPECT_TRUE(fs::is_symlink(cib + "/lnk"));
    EXPECT_FALSE(onDisk(cib + "/old"));
    EXPECT_EQ(readFile(tmp / "outside/keep.txt"), "keep");
}

// Exactly one alias of a pair in two-way mode: anomaly 6, nothing changed.
TEST_F(EngineTest, AliasAgainstFileIsAnAnomaly) {
    writeFile(cib + "/x", "file");
    fs::create_symlink("nowhere", src + "/x");
    Run();
    EXPECT_EQ(Lines(), std::vector<QString>{L(kNe, QString::fromUtf8("◊#"), QString::fromUtf8("» "), P(src + "/x"),
                                              QString::fromUtf8("#6»◼"), P(cib + "/x"))});
    EXPECT_EQ(readFile(cib + "/x"), "file");
}

// An unreadable source sub-folder aborts that level and deletes nothing in the target.
TEST_F(EngineTest, UnlistableFolderAbortsItsLevel) {
    writeFile(src + "/sub/a.txt", "a");
    writeFile(cib + "/sub/keep.txt", "k");
    w::ThRdGrpSyncMode() = 2;
    {
        testsupport::Unprivileged nobody(tmp.path(), src + "/sub");
        EXPECT_EQ(Run(), QString());
    }
    EXPECT_EQ(Lines(), std::vector<QString>{L(kNe, QString::fromUtf8("◊#"), QString::fromUtf8("ƒ"), P(src + "/sub"), kBoth,
                                              P(cib + "/sub"))});
    EXPECT_EQ(w::NbErrRemplAnc(), 1u);
    EXPECT_EQ(readFile(cib + "/sub/keep.txt"), "k");
}

TEST_F(EngineTest, EmptySourceInMirrorModeIsRefused) {
    writeFile(cib + "/keep.txt", "k");
    w::ThRdGrpSyncMode() = 2;
    EXPECT_EQ(Run(), QString());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(Lines()[0].startsWith(kNe + QString::fromUtf8("|◊#|ƒ|")));
    EXPECT_TRUE(onDisk(cib + "/keep.txt"));
}

// The deepest level the depth limit lets through, with a copy in it, fits in the worker's
// stack. (What the limit itself does is checked with a small limit elsewhere.)
TEST_F(EngineTest, DeepestLevelFitsTheWorkerStack) {
    const int limit = WinMainTestAccess::DepthLimit();
    ASSERT_GE(limit, 1000);
    // Made and removed relative to open folders: whole-path calls would cost depth squared.
    // Each side holds limit - 1 nested folders "d"; the source's deepest one holds f.txt.
    const auto openChain = [limit](const std::string& root, bool make) {
        std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY)};
        for (int i = 1; i < limit && fds.back() >= 0; ++i) {
            if (make) ::mkdirat(fds.back(), "d", 0755);
            fds.push_back(::openat(fds.back(), "d", O_RDONLY | O_DIRECTORY));
        }
        return fds;
    };
    const auto removeChain = [](std::vector<int>& fds) {
        for (size_t i = fds.size() - 1; i > 0; --i) {
            ::unlinkat(fds[i], "f.txt", 0);
            ::close(fds[i]);
            ::unlinkat(fds[i - 1], "d", AT_REMOVEDIR);
        }
        ::close(fds[0]);
    };
    std::vector<int> s = openChain(src, true), c = openChain(cib, true);
    ASSERT_GE(s.back(), 0);
    ASSERT_GE(c.back(), 0);
    const int f = ::openat(s.back(), "f.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(f, "bottom", 6), 6);
    ::close(f);

    EXPECT_EQ(RunOnWorkerStack(), QString());
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    const std::vector<QString> lines = Lines();
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(!lines.empty() && lines[0].startsWith(QString::fromUtf8("NeRienFaire|•+|.txt|")));
    char bottom[7] = {};
    const int copied = ::openat(c.back(), "f.txt", O_RDONLY);
    EXPECT_EQ(::read(copied, bottom, 6), 6);
    ::close(copied);
    EXPECT_STREQ(bottom, "bottom");
    removeChain(s);
    removeChain(c);
    EXPECT_TRUE(testsupport::rawNames(src).empty());
    EXPECT_TRUE(testsupport::rawNames(cib).empty());
}

// After a real mirror run both trees are the same.
TEST_F(EngineTest, MirrorRunMakesTreesIdentical) {
    writeFile(src + "/a.txt", "new");
    writeFile(src + "/d1/d2/b.bin", "b");
    writeFile(src + "/d1/only.txt", "o");
    fs::create_symlink("a.txt", src + "/ln");
    writeFile(cib + "/a.txt", "old");
    writeFile(cib + "/d1/d2/b.bin", "b");
    writeFile(cib + "/d1/gone/x", "x");
    writeFile(cib + "/d1/only.txt/inner", "folder where the source has a file");
    writeFile(cib + "/extra", "e");
    SetDate(src + "/a.txt", 3000);
    SetDate(cib + "/a.txt", 1000);
    SetDate(src + "/d1/only.txt", 3000);
    SetDate(cib + "/d1/only.txt", 1000);
    w::ThRdGrpSyncMode() = 2;
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(Tree(src), Tree(cib));
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
}

// More folder pairs than are read ahead at once, half of them renamed to the source's case
// just before they are entered: each level gets its own folder's listing, in the walk's order.
TEST_F(EngineTest, FoldersReadAheadAreWalkedInOrder) {
    std::set<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "d%02d", i);
        std::string target = name;
        if (i % 2 == 0) target[0] = 'D';
        writeFile(src + "/" + name + "/f.txt", std::string("S ") + name);
        writeFile(cib + "/" + target + "/f.txt", std::string("C ") + name);
        SetDate(src + "/" + name + "/f.txt", 9000);
        SetDate(cib + "/" + target + "/f.txt", 5000);
        expected.insert(std::string("D ") + name);
        expected.insert(std::string("F ") + name + "/f.txt = S " + name);
    }
    w::ThRenomCass() = true;
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    EXPECT_EQ(Tree(cib), expected);
    std::vector<QString> replaced;
    for (const QString& line : Lines())
        if (line.endsWith(QStringLiteral("f.txt"))) replaced.push_back(line.section(u'|', 3, 3));
    std::vector<QString> order;
    for (int i = 0; i < 30; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "d%02d", i);
        order.push_back(P(src + "/" + name + "/f.txt"));
    }
    EXPECT_EQ(replaced, order);
}

// With the live log shown, the progress text follows the walk entry by entry: the folder being
// listed on each side, each source entry in the source pass, each target entry in the target
// pass (the clock here moves on a step at each reading, so every pass is due a report).
TEST_F(EngineTest, ProgressTextFollowsEachEntryOfEachPass) {
    for (const char* name : {"a1.txt", "a2.txt", "a3.txt"}) writeFile(src + "/" + name, "S");
    for (const char* name : {"t1.txt", "t2.txt"}) writeFile(cib + "/" + name, "C");
    w::ThSimul() = true;
    w::ThRdGrpSyncMode() = 2;
    w::ThSegButtAffLog() = true;
    QPointer<class WinLog> log = WinLog();
    QStringList shown;
    log->EditFieldPath->TextChanged = [&] { shown.append(log->EditFieldPath->Text()); };
    std::int64_t now = 1000;
    System::SetTicksSourceForTests([&] { return now += 10; });
    app().TicksEvent = 0;
    Run();
    System::SetTicksSourceForTests({});
    log->EditFieldPath->TextChanged = nullptr;
    w::ThSegButtAffLog() = false;
    const auto firstIndex = [&](const QString& part) {
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].contains(part)) return i;
        return qsizetype(-1);
    };
    // Shown as Linux paths: the listing's count follows its folder's path.
    const QString srcFolder = QDir(QString::fromStdString(src)).canonicalPath();
    const QString cibFolder = QDir(QString::fromStdString(cib)).canonicalPath();
    const qsizetype listingS = firstIndex(srcFolder + u'/');
    const qsizetype listingC = firstIndex(cibFolder + u'/');
    ASSERT_GE(listingS, 0) << shown.join(u'|').toStdString();
    EXPECT_GT(listingC, listingS) << shown.join(u'|').toStdString();
    // Each source entry is shown after the listings; the target pass shows its own entries only.
    qsizetype last = listingC;
    for (const char* name : {"a1.txt", "a2.txt"}) {
        const qsizetype at = firstIndex(QString::fromLatin1(name));
        EXPECT_GT(at, last) << name << " in " << shown.join(u'|').toStdString();
        last = at;
    }
    const qsizetype targetPass = firstIndex(QStringLiteral("t1.txt"));
    EXPECT_GT(targetPass, last) << shown.join(u'|').toStdString();
    for (qsizetype i = targetPass; i < shown.size(); ++i)
        EXPECT_FALSE(shown[i].startsWith(srcFolder)) << shown[i].toStdString();
}

// A home folder backed up with its hidden items, in every mode and by every copy method: the
// program's own files in its data folder (the key move records are checked with, the marks of the
// run making the backup and of the last run that finished) are never copied, in a folder copied
// whole or in one walked; what lies beside them is copied, and so are a user's files of their names.
TEST_F(EngineTest, TheProgramsOwnFilesAreNeverCopied) {
    w::ThMngInv() = true;
    const std::string data = "/.local/share/fr.Parvane.Velutra Datas";
    for (const std::int16_t mode : {0, 1, 2}) {
        for (const std::int16_t method : {0, 1, 2, 3}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", copy method " + std::to_string(method));
            w::ThRdGrpSyncMode() = mode;
            w::ThUseCopy() = method;
            const std::string run = std::to_string(mode) + "-" + std::to_string(method);
            src = tmp / ("home" + run);
            cib = tmp / ("backup" + run);
            fs::create_directories(cib);
            const KeyFolderAt key(src + data);
            ASSERT_TRUE(MoveRecordKeyKept());
            ASSERT_TRUE(onDisk(src + data + "/move-records.key"));
            MarkRuns(src + data);
            writeFile(src + data + "/Prefs.txt", "p");
            writeFile(src + "/Documents/move-records.key", "k");
            writeFile(src + "/Documents/Sync Unfinished", "u");
            writeFile(src + "/Documents/Sync Finished", "f");
            writeFile(src + "/Documents/a.txt", "a");
            std::set<std::string> copied{"D .local", "D .local/share", "D " + data.substr(1),
                                         "F " + data.substr(1) + "/Prefs.txt = p", "D Documents",
                                         "F Documents/a.txt = a", "F Documents/move-records.key = k",
                                         "F Documents/Sync Unfinished = u", "F Documents/Sync Finished = f"};
            EXPECT_EQ(RunOnWorkerStack(), QString());
            EXPECT_EQ(Tree(cib), copied);
            // Walked, as both sides now hold its folder.
            writeFile(src + "/Documents/b.txt", "b");
            writeFile(src + data + "/Other.txt", "o");
            copied.insert({"F Documents/b.txt = b", "F " + data.substr(1) + "/Other.txt = o"});
            EXPECT_EQ(RunOnWorkerStack(), QString());
            EXPECT_EQ(Tree(cib), copied);
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
            // Nothing of them came back either, nor was any taken away.
            EXPECT_TRUE(onDisk(src + data + "/Sync Unfinished"));
            EXPECT_TRUE(onDisk(src + data + "/Sync Finished"));
        }
    }
}

// The copy command copies a folder whole: a folder that holds one of the program's own files (the
// key of move records, the marks of runs) is never given to it, so none stands in the target, even
// in the command's temporary folder before the program's own items are taken out of it. A folder
// without them still goes to it.
TEST_F(EngineTest, TheCopyCommandNeverMakesTheProgramsOwnFiles) {
    w::ThRdGrpSyncMode() = 1;
    w::ThMngInv() = true;
    w::ThUseCopy() = 1;
    const std::string data = "/.local/share/fr.Parvane.Velutra Datas";
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "the key and the marks" : "the marks alone");
        src = tmp / (withKey ? "home-key" : "home-marks");
        cib = tmp / (withKey ? "backup-key" : "backup-marks");
        fs::create_directories(cib);
        const KeyFolderAt key(src + data);
        if (withKey) {
            ASSERT_TRUE(MoveRecordKeyKept());
        }
        MarkRuns(src + data);
        writeFile(src + data + "/Prefs.txt", "p");
        writeFile(src + "/Documents/a.txt", "a");
        // What the command made, listed as it ends.
        const std::string made = tmp / "made.txt";
        ::remove(made.c_str());
        const std::string cp = tmp / "listing-cp";
        writeFile(cp, "#!/bin/sh\n/bin/cp \"$@\"\ncode=$?\nfor last; do :; done\nfind \"$last\" >> '" + made +
                          "'\nexit $code\n");
        ASSERT_EQ(::chmod(cp.c_str(), 0755), 0);
        EnsureCopyMembers(*WinMain());
        CopyState& st = TheCopyState();
        st.shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy, QString::fromStdString(cp));
        EXPECT_EQ(RunOnWorkerStack(), QString());
        st.shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy);
        EXPECT_EQ(onDisk(src + data + "/move-records.key"), withKey);
        const std::string listed = testsupport::readFile(made);
        EXPECT_NE(listed.find("/a.txt\n"), std::string::npos) << listed;
        for (const char* own : {"move-records.key", "Sync Unfinished", "Sync Finished"})
            EXPECT_EQ(listed.find(own), std::string::npos) << own << " in " << listed;
        EXPECT_EQ(Tree(cib), (std::set<std::string>{"D .local", "D .local/share", "D " + data.substr(1),
                                                    "F " + data.substr(1) + "/Prefs.txt = p", "D Documents",
                                                    "F Documents/a.txt = a"}));
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    }
}

// A user's own items named like the key of move records (a file at the top, one deeper, a folder)
// are synchronised as any other, in every mode, in a folder copied whole or walked: only the key
// in the program's data folder is its own.
TEST_F(EngineTest, AUsersItemsNamedLikeTheKeyAreSynchronised) {
    struct Layout {
        const char* what;
        std::vector<std::string> files;    // "path = contents" in the source
        std::vector<std::string> folders;  // already in the target: walked
    };
    const std::vector<Layout> layouts{
        {"a file at the top", {"move-records.key = top"}, {}},
        {"a file deeper, copied whole", {"projects/signing/move-records.key = nested"}, {}},
        {"a file deeper, walked", {"projects/signing/move-records.key = nested"}, {"projects/signing"}},
        {"a folder, copied whole", {"move-records.key/notes.txt = notes"}, {}},
        {"a folder, walked", {"move-records.key/notes.txt = notes"}, {"move-records.key"}},
    };
    int n = 0;
    for (const Layout& layout : layouts) {
        for (const std::int16_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << layout.what << ", mode " << mode);
            src = tmp / ("S" + std::to_string(n));
            cib = tmp / ("C" + std::to_string(n++));
            std::set<std::string> want;
            for (const std::string& file : layout.files) {
                const std::string path = file.substr(0, file.find(" = "));
                writeFile(src + "/" + path, file.substr(file.find(" = ") + 3));
                want.insert("F " + file);
                for (fs::path up = fs::path(path).parent_path(); !up.empty(); up = up.parent_path())
                    want.insert("D " + up.string());
            }
            fs::create_directories(cib);
            for (const std::string& folder : layout.folders) fs::create_directories(cib + "/" + folder);
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            w::ThRdGrpSyncMode() = mode;
            EXPECT_EQ(Run(), QString());
            EXPECT_EQ(Tree(cib), want);
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        }
    }
}
