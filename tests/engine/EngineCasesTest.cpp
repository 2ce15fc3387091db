#include "EngineTestSupport.h"

#include "engine/SyncLevel.h"
#include "common/HostileWorld.h"
#include "core/Exceptions.h"
#include "system/IconPositions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

const QString kBoth = QString::fromUtf8("＜ー＞");
const QString kAnomaly4 = QStringLiteral("#4\u25FC\u25FB\uFE0E\uFE0E");
const QString kAnomaly9 = QStringLiteral("#9\u25FB\u25FC\uFE0E\uFE0E");
const QString kMarkFail = QStringLiteral("\u29D6\uFE0E\uFE0E");
const QString kMarkRead = QStringLiteral("\u29D7");


void SetDate(const std::string& path, std::int64_t seconds) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::int64_t DateOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return -1;
    return std::int64_t(st.st_mtim.tv_sec);
}

bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

}  // namespace

// An item the other side's listing left out (here: an ignored extension, which leaves folders
// alone) blocks the copy: anomaly 4 from the source, 9 from the target in two-way mode only;
// mode 2 deletes the target item without probing the source.
TEST_F(EngineTest, UnlistedItemOfTheSameNameIsAnAnomaly) {
    for (int mode = 0; mode <= 2; ++mode) {
        for (bool simul : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (simul ? " simulation" : " real"));
            fs::remove_all(src);
            fs::remove_all(cib);
            writeFile(src + "/x.bak", "source file");
            writeFile(src + "/y.bak/in", "source folder");
            writeFile(cib + "/x.bak/in", "target folder");
            writeFile(cib + "/y.bak", "target file");
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            w::MemIgnorEltExt() = QStringList{QStringLiteral(".bak")};
            w::ThRdGrpSyncMode() = std::int16_t(mode);
            w::ThSimul() = simul;
            std::vector<QString> want{
                L(kNe, U("◊#"), U("ƒ .bak"), P(src + "/y.bak"), kAnomaly4, P(cib + "/y.bak"))};
            if (mode == 0)
                want.push_back(L(kNe, U("◊#"), U(".bak ƒ"), P(src + "/x.bak"), kAnomaly9, P(cib + "/x.bak")));
            if (mode == 2)
                want.push_back(L(simul ? U("Effacer_Cib") : kNe, simul ? U("◊-") : U("•-"), U("ƒ"), QString(), kDelC,
                                 P(cib + "/x.bak")));
            ASSERT_EQ(Run(), QString());
            EXPECT_EQ(Lines(), want);
            EXPECT_EQ(w::NbErrRemplAnc(), mode == 0 ? 2u : 1u);
            EXPECT_EQ(readFile(src + "/x.bak"), "source file");
            EXPECT_EQ(readFile(src + "/y.bak/in"), "source folder");
            EXPECT_EQ(readFile(cib + "/y.bak"), "target file");
            EXPECT_EQ(onDisk(cib + "/x.bak/in"), simul || mode != 2);
        }
    }
}

// A copy, copy back, replacement or deletion that fails is marked "#" and counted; the level
// goes on with its next entry. Only an incomplete deletion for good requests the stop.
TEST_F(EngineTest, FailedActionsAreMarkedAndCounted) {
    struct Row {
        const char* what;
        int mode;
        std::function<void()> setUp;
        std::string locked;       // made unreadable while the run lasts
        std::string readOnly;     // a folder made read-only while the run lasts
        std::function<std::vector<QString>()> lines;
        std::function<void()> check;
        bool stop;
    };
    const std::vector<Row> rows{
        {"copy to the target", 0,
         [&] {
             writeFile(src + "/a.txt", "A");
             writeFile(src + "/b.txt", "B");
         },
         src + "/a.txt", "",
         [&] {
             return std::vector<QString>{L(kNe, U("#+"), U(".txt"), P(src + "/a.txt"), kTo, P(cib)),
                                         L(kNe, U("•+"), U(".txt"), P(src + "/b.txt"), kTo, P(cib))};
         },
         [&] { EXPECT_EQ(rawNames(cib), std::set<std::string>{"b.txt"}); },  // nothing left of the failed copy
         false},
        {"copy back to the source", 0, [&] { writeFile(cib + "/t.txt", "T"); }, cib + "/t.txt", "",
         [&] { return std::vector<QString>{L(kNe, U("#+"), U(".txt"), P(src), kBack, P(cib + "/t.txt"))}; },
         [&] { EXPECT_TRUE(rawNames(src).empty()); }, false},
        {"replacement", 1,
         [&] {
             writeFile(src + "/f.txt", "new");
             writeFile(cib + "/f.txt", "old");
             SetDate(src + "/f.txt", 5000);
             SetDate(cib + "/f.txt", 1000);
         },
         src + "/f.txt", "",
         [&] { return std::vector<QString>{L(kNe, U("#≠"), U(".txt"), P(src + "/f.txt"), kTo, P(cib + "/f.txt"))}; },
         [&] {
             EXPECT_EQ(readFile(cib + "/f.txt"), "old");  // the old item stays when its replacement fails
             EXPECT_EQ(rawNames(cib), std::set<std::string>{"f.txt"});
         },
         false},
        {"deletion for good", 2,
         [&] {
             writeFile(src + "/ro/keep.txt", "k");
             writeFile(cib + "/ro/keep.txt", "k");
             writeFile(cib + "/ro/x.txt", "x");
             writeFile(cib + "/z.txt", "z");  // after the failure: left for the next run
             SetDate(src + "/ro/keep.txt", 1000);
             SetDate(cib + "/ro/keep.txt", 1000);
         },
         "", cib + "/ro",
         [&] { return std::vector<QString>{L(kNe, U("#-"), U(".txt"), QString(), kDelC, P(cib + "/ro/x.txt"))}; },
         [&] {
             EXPECT_TRUE(onDisk(cib + "/ro/x.txt"));
             EXPECT_TRUE(onDisk(cib + "/z.txt"));
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(src);
        fs::remove_all(cib);
        fs::create_directories(src);
        fs::create_directories(cib);
        r.setUp();
        const std::vector<QString> want = r.lines();  // path texts of items that may go
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        Fncts::ArretUrg = false;
        w::ThRdGrpSyncMode() = std::int16_t(r.mode);
        {
            // Permissions hold even when the tests run as root.
            testsupport::Unprivileged nobody(tmp.path(), r.locked.empty() ? tmp / "none" : r.locked);
            if (!r.readOnly.empty()) ::chmod(r.readOnly.c_str(), 0555);
            EXPECT_EQ(Run(), QString());
            if (!r.readOnly.empty()) ::chmod(r.readOnly.c_str(), 0755);
        }
        EXPECT_EQ(Lines(), want);
        EXPECT_EQ(w::NbErrRemplAnc(), 1u);
        EXPECT_EQ(bool(Fncts::ArretUrg), r.stop);
        r.check();
    }
}

// A date that cannot be read (here: the target's path is past the system's limit, while its
// folder is not) gives anomaly 5 with the mark of each side, and nothing is copied or renamed.
TEST_F(EngineTest, UnreadableDateIsAnAnomaly) {
    std::string deep = tmp / "C";
    const std::string part(200, 'd');
    while (deep.size() + 1 + part.size() < 3900) deep += "/" + part;
    fs::create_directories(deep);
    const std::string name(255, 'b');
    writeFile(src + "/" + name, "S");
    const int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, "C", 1), 1);
    ::close(f);
    // Older than the source as listed: the pair is read again, and the target's path is too long.
    const struct timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(fd, name.c_str(), older, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_GT(deep.size() + 1 + name.size(), std::size_t(PATH_MAX));

    const QString target = Fncts::AbsPath_f(FolderItem(QString::fromStdString(deep)), true);
    EXPECT_EQ(WinMainTestAccess::SynchroRcs(FolderItem(QString::fromStdString(src)),
                                            FolderItem(QString::fromStdString(deep))),
              QString());
    EXPECT_EQ(Lines(), std::vector<QString>{L(kNe, U("◊#"), QString(), P(src + "/" + name),
                                              u'#' + U("5") + kMarkRead + kMarkFail,
                                              target + QString::fromStdString(name))});
    EXPECT_EQ(w::NbErrRemplAnc(), 1u);
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_EQ(readFile(src + "/" + name), "S");
    char byte = 0;
    const int back = ::openat(fd, name.c_str(), O_RDONLY);
    EXPECT_EQ(::read(back, &byte, 1), 1);
    EXPECT_EQ(byte, 'C');
    ::close(back);
    // Leave a tree the usual removal can walk.
    ::unlinkat(fd, name.c_str(), 0);
    ::close(fd);
}

// Levels whose paths exceed the system's path limit are listed through their open parents:
// equal trees leave nothing to report.
TEST_F(EngineTest, LevelsPastThePathLimitAreWalked) {
    const std::string part(200, 'd');
    const auto chain = [&part](const std::string& root) {
        std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY)};
        for (int i = 0; i < 24 && fds.back() >= 0; ++i) {
            ::mkdirat(fds.back(), part.c_str(), 0755);
            fds.push_back(::openat(fds.back(), part.c_str(), O_RDONLY | O_DIRECTORY));
        }
        const int f = ::openat(fds.back(), "f.txt", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(::write(f, "x", 1), 1);
        ::close(f);
        const struct timespec date[2] = {{1000000000, 0}, {1000000000, 0}};
        EXPECT_EQ(::utimensat(fds.back(), "f.txt", date, AT_SYMLINK_NOFOLLOW), 0);
        return fds;
    };
    std::vector<int> s = chain(src), c = chain(cib);
    ASSERT_GE(s.back(), 0);
    ASSERT_GE(c.back(), 0);
    ASSERT_GT(src.size() + 24 * (part.size() + 1), std::size_t(PATH_MAX));

    EXPECT_EQ(WinMainTestAccess::SynchroRcs(FolderItem(QString::fromStdString(src)),
                                            FolderItem(QString::fromStdString(cib))),
              QString());
    EXPECT_EQ(Lines(), std::vector<QString>{});
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    EXPECT_FALSE(Fncts::ArretUrg);
    // Leave trees the usual removal can walk.
    for (std::vector<int>* fds : {&s, &c}) {
        ::unlinkat(fds->back(), "f.txt", 0);
        for (size_t i = fds->size() - 1; i > 0; --i) {
            ::close((*fds)[i]);
            ::unlinkat((*fds)[i - 1], part.c_str(), AT_REMOVEDIR);
        }
        ::close((*fds)[0]);
    }
}

// The date offset between the sides: dates equal once shifted, copies dated with the shift
// in either direction, the journal keeping the signed value, and a second run quiet.
TEST_F(EngineTest, DateOffsetBetweenTheSides) {
    const std::int64_t t = 1700000000;
    for (std::int32_t d : {3600, -7200}) {
        SCOPED_TRACE(testing::Message() << "offset " << d);
        fs::remove_all(src);
        fs::remove_all(cib);
        writeFile(src + "/eq.txt", "s");
        writeFile(cib + "/eq.txt", "c");
        SetDate(src + "/eq.txt", t);
        SetDate(cib + "/eq.txt", t + d);
        writeFile(src + "/new.txt", "s");
        writeFile(cib + "/new.txt", "c");
        SetDate(src + "/new.txt", t + 100);
        SetDate(cib + "/new.txt", t + d);
        writeFile(src + "/old.txt", "s");
        writeFile(cib + "/old.txt", "c");
        SetDate(src + "/old.txt", t);
        SetDate(cib + "/old.txt", t + d + 100);
        writeFile(src + "/s.txt", "s");
        SetDate(src + "/s.txt", t);
        writeFile(cib + "/c.txt", "c");
        SetDate(cib + "/c.txt", t);
        ClearJournal();
        w::MemDecHor() = d;
        w::MemMargeTps() = 0;
        ASSERT_EQ(Run(), QString());

        EXPECT_EQ(Lines(), (std::vector<QString>{
                               L(kNe, U("•≠"), U(".txt"), P(src + "/new.txt"), kTo, P(cib + "/new.txt")),
                               L(kNe, U("•≠"), U(".txt"), P(src + "/old.txt"), kBack, P(cib + "/old.txt")),
                               L(kNe, U("•+"), U(".txt"), P(src + "/s.txt"), kTo, P(cib)),
                               L(kNe, U("•+"), U(".txt"), P(src), kBack, P(cib + "/c.txt"))}));
        EXPECT_EQ(app().LogDecHor, (std::vector<std::int32_t>{d, -d, d, -d}));
        EXPECT_EQ(readFile(cib + "/eq.txt"), "c");
        EXPECT_EQ(readFile(cib + "/new.txt"), "s");
        EXPECT_EQ(readFile(src + "/old.txt"), "c");
        EXPECT_EQ(DateOf(cib + "/new.txt"), t + 100 + d);
        EXPECT_EQ(DateOf(src + "/old.txt"), t + 100);
        EXPECT_EQ(DateOf(cib + "/s.txt"), t + d);
        EXPECT_EQ(DateOf(src + "/c.txt"), t - d);
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);

        ClearJournal();
        ASSERT_EQ(Run(), QString());
        EXPECT_TRUE(Lines().empty());
    }
}

// One alias against a plain file in the one-way modes, for real: the alias side counts as
// the older one. A target link is replaced; a source link replaces the target file only when
// a newer target may be replaced. Link targets are never touched.
TEST_F(EngineTest, OneAliasInOneWayModes) {
    struct Row {
        bool sourceIsLink;
        bool remplRecent;
        bool renameCase;
        std::vector<QString> cells;  // status and action cells, in order
        unsigned problems;
        bool targetIsLinkAfter;
    };
    const std::vector<Row> rows{
        {false, false, false, {U("•≠")}, 0, false},
        {true, false, false, {U("◊∆")}, 1, false},
        {true, true, false, {U("•∆")}, 1, true},
        {true, false, true, {U("◊∆"), U("•≈")}, 1, false},  // kept, then given the source's case
    };
    for (int mode : {1, 2}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " source link " << r.sourceIsLink << " replace newer "
                                            << r.remplRecent << " rename " << r.renameCase);
            fs::remove_all(src);
            fs::remove_all(cib);
            fs::remove_all(tmp / "away");
            writeFile(tmp / "away/pointed", "pointed");
            const std::string sName = r.renameCase ? "X" : "x";
            fs::create_directories(src);
            fs::create_directories(cib);
            if (r.sourceIsLink) {
                fs::create_symlink(tmp / "away/pointed", src + "/" + sName);
                writeFile(cib + "/x", "target file");
            } else {
                writeFile(src + "/" + sName, "source file");
                fs::create_symlink(tmp / "away/pointed", cib + "/x");
            }
            ClearJournal();
            w::NbErrRemplAnc() = 0;
            w::ThRdGrpSyncMode() = std::int16_t(mode);
            w::ThRemplRecent() = r.remplRecent;
            w::ThRenomCass() = r.renameCase;
            ASSERT_EQ(Run(), QString());

            std::vector<QString> cells;
            for (const QString& line : Lines()) cells.push_back(line.section(u'|', 1, 1));
            EXPECT_EQ(cells, r.cells);
            ASSERT_FALSE(Lines().empty());
            EXPECT_EQ(Lines()[0].section(u'|', 2, 2), r.sourceIsLink ? U("» ") : U(" »"));
            EXPECT_EQ(w::NbErrRemplAnc(), r.problems);
            EXPECT_EQ(rawNames(cib), std::set<std::string>{sName});
            const std::string target = cib + "/" + *rawNames(cib).begin();
            EXPECT_EQ(IsLink(target), r.targetIsLinkAfter);
            if (!IsLink(target)) {
                EXPECT_EQ(readFile(target), r.sourceIsLink ? "target file" : "source file");
            }
            EXPECT_EQ(IsLink(src + "/" + sName), r.sourceIsLink);
            EXPECT_EQ(readFile(tmp / "away/pointed"), "pointed");
        }
    }
}

// Two links are compared by the text they hold: a changed one is replaced by the source's in
// the one-way modes whatever the dates, and two-way mode keeps the newer one. Equal texts
// leave both alone. A plain file named like an alias is compared as a file.
TEST_F(EngineTest, LinksCompareByTheirTarget) {
    struct Row {
        std::int16_t mode;
        const char *textS, *textC;
        std::int64_t dateS, dateC;
        const char *srcAfter, *cibAfter;
    } rows[] = {
        {1, "new", "old", 9000, 1000, "new", "new"},
        {2, "new", "old", 9000, 1000, "new", "new"},
        {1, "new", "old", 1000, 9000, "new", "new"},
        {2, "new", "old", 1000, 9000, "new", "new"},
        {0, "new", "old", 9000, 1000, "new", "new"},
        {0, "new", "old", 1000, 9000, "old", "old"},
        {1, "same", "same", 9000, 1000, "same", "same"},
        {0, "same", "same", 1000, 9000, "same", "same"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " " << r.textS << "@" << r.dateS << " against "
                                        << r.textC << "@" << r.dateC);
        fs::remove_all(src);
        fs::remove_all(cib);
        fs::create_directories(src);
        fs::create_directories(cib);
        fs::create_symlink(r.textS, src + "/ln");
        fs::create_symlink(r.textC, cib + "/ln");
        SetDate(src + "/ln", r.dateS);
        SetDate(cib + "/ln", r.dateC);
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        w::ThRdGrpSyncMode() = r.mode;
        ASSERT_EQ(Run(), QString());
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        EXPECT_EQ(Lines().size(), std::string(r.textS) == r.textC ? 0u : 1u);
        ASSERT_TRUE(IsLink(src + "/ln") && IsLink(cib + "/ln"));
        EXPECT_EQ(fs::read_symlink(src + "/ln").string(), r.srcAfter);
        EXPECT_EQ(fs::read_symlink(cib + "/ln").string(), r.cibAfter);
        // Settled: a second run finds nothing to do.
        ClearJournal();
        ASSERT_EQ(Run(), QString());
        EXPECT_TRUE(Lines().empty());
    }

    // A regular "*.lnk" file taken for an alias by its name is still replaced when newer.
    app().ExtAliasLnk = QStringLiteral(".lnk");
    for (std::int16_t mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "lnk file, mode " << mode);
        fs::remove_all(src);
        fs::remove_all(cib);
        writeFile(src + "/short.lnk", "new");
        writeFile(cib + "/short.lnk", "old");
        SetDate(src + "/short.lnk", 9000);
        SetDate(cib + "/short.lnk", 1000);
        ClearJournal();
        w::ThRdGrpSyncMode() = mode;
        ASSERT_EQ(Run(), QString());
        EXPECT_EQ(readFile(cib + "/short.lnk"), "new");
        EXPECT_EQ(Lines().size(), 1u);
    }
}

// A level that ends on an unexpected error answers "?": its parent logs it, counts it and goes
// on. A stack overflow below answers "O": nothing more is handled anywhere and the run stops.
TEST_F(EngineTest, SubLevelFailures) {
    struct Row {
        const char* what;
        std::function<void()> raise;
        QString result;
        bool more;  // the rest of the tree was handled
    };
    const std::vector<Row> rows{
        {"unexpected error", [] { throw RuntimeException(QStringLiteral("vanished")); }, QString(), true},
        {"stack overflow", [] { throw StackOverflowException(); }, QStringLiteral("O"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(src);
        fs::remove_all(cib);
        writeFile(src + "/bad/x.txt", "x");
        writeFile(src + "/good/y.txt", "y");
        writeFile(cib + "/bad/x.txt", "x");
        fs::create_directories(cib + "/good");
        writeFile(cib + "/t.txt", "t");
        ClearJournal();
        w::NbErrRemplAnc() = 0;
        Fncts::ArretUrg = false;
        const std::string bad = src + "/bad";
        SyncLevel::OnLevelStart = [&](const FolderItem& f) {
            if (f.NativePath() == QString::fromStdString(bad)) r.raise();
        };
        const QString result = Run();
        SyncLevel::OnLevelStart = nullptr;

        EXPECT_EQ(result, r.result);
        EXPECT_EQ(WinMainTestAccess::Depth(), 0);
        if (r.more) {
            EXPECT_EQ(Lines(), (std::vector<QString>{
                                   L(kNe, U("◊?"), U("ƒ"), P(src + "/bad"), kBoth, P(cib + "/bad")),
                                   L(kNe, U("•+"), U(".txt"), P(src + "/good/y.txt"), kTo, P(cib + "/good")),
                                   L(kNe, U("•+"), U(".txt"), P(src), kBack, P(cib + "/t.txt"))}));
            EXPECT_EQ(w::NbErrRemplAnc(), 1u);
            EXPECT_FALSE(Fncts::ArretUrg);
        } else {
            EXPECT_TRUE(Lines().empty());
            EXPECT_EQ(w::NbErrRemplAnc(), 0u);
            EXPECT_TRUE(Fncts::ArretUrg);
        }
        EXPECT_EQ(onDisk(cib + "/good/y.txt"), r.more);
        EXPECT_EQ(onDisk(src + "/t.txt"), r.more);
    }
}

// At the depth limit the level answers "O" at once: no entry of any level is handled after
// it, the stop is set and the depth count comes back to zero.
TEST_F(EngineTest, DepthLimitStopsEverything) {
    const int limit = WinMainTestAccess::DepthLimit();
    WinMainTestAccess::SetDepthLimit(3);
    writeFile(src + "/a/b/c/in.txt", "deep");
    fs::create_directories(cib + "/a/b/c");
    writeFile(src + "/z/later.txt", "z");
    writeFile(cib + "/t.txt", "t");
    const QString result = Run();
    WinMainTestAccess::SetDepthLimit(limit);
    EXPECT_EQ(result, U("O"));
    EXPECT_TRUE(Fncts::ArretUrg);
    EXPECT_EQ(WinMainTestAccess::Depth(), 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(onDisk(cib + "/a/b/c/in.txt"));
    EXPECT_FALSE(onDisk(cib + "/z"));
    EXPECT_FALSE(onDisk(src + "/t.txt"));
}

// A target folder differing only in case is renamed before its contents are walked, and the
// walk's lines show the new name; when the rename fails (read-only parent) the line says so,
// nothing is counted, and the walk goes into the folder under its old name.
TEST_F(EngineTest, FolderCaseRenameBeforeItsContents) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "rename refused" : "renamed");
        fs::remove_all(src);
        fs::remove_all(cib);
        writeFile(src + "/Photos/a.txt", "a");
        fs::create_directories(cib + "/photos");
        ClearJournal();
        w::ThRenomCass() = true;
        const QString oldPath = P(cib + "/photos");
        const std::string after = cib + (fails ? "/photos" : "/Photos");
        {
            testsupport::Unprivileged nobody(tmp.path(), tmp / "none");
            if (fails) ::chmod(cib.c_str(), 0555);
            EXPECT_EQ(Run(), QString());
            ::chmod(cib.c_str(), 0755);
        }
        EXPECT_EQ(Lines(), (std::vector<QString>{
                               L(kNe, fails ? U("#≈") : U("•≈"), U("ƒ"), P(src + "/Photos"), kTo, oldPath),
                               L(kNe, U("•+"), U(".txt"), P(src + "/Photos/a.txt"), kTo, P(after))}));
        EXPECT_EQ(readFile(after + "/a.txt"), "a");
        EXPECT_EQ(w::NbErrRemplAnc(), 0u);
        EXPECT_FALSE(Fncts::ArretUrg);
    }
}

// Where folders are renamed item by item (FAT through FUSE), the folder renamed to the source's
// case is another folder than the one listed: it is walked all the same, and keeps what only
// the target held.
TEST_F(EngineTest, FolderCaseRenamedItemByItem) {
    writeFile(src + "/Photos/a.txt", "a");
    writeFile(cib + "/photos/only.txt", "only");
    w::ThRenomCass() = true;
    {
        const testsupport::FolderRenamesLoseContents emptied;
        EXPECT_EQ(Run(), QString());
    }
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    EXPECT_EQ(rawNames(cib), std::set<std::string>{"Photos"});
    EXPECT_EQ(readFile(cib + "/Photos/only.txt"), "only");
    EXPECT_EQ(readFile(cib + "/Photos/a.txt"), "a");
    EXPECT_EQ(readFile(src + "/Photos/only.txt"), "only");
}

// Rules of the top level only: the trash folders' names, on both sides, and, with "ignored
// names at the first level only", the user's ignored names (none of them deeper, also with
// invisible items left out, where no built-in name follows them in the list).
TEST_F(EngineTest, TopLevelOnlyRules) {
    for (const std::string top : {"cache", "TS", "TC"}) {
        writeFile(src + "/" + top + "/a", "a");
        writeFile(src + "/d/" + top + "/b", "b");
    }
    writeFile(cib + "/TS/keep", "k");
    fs::create_directories(cib + "/d");
    w::NomIgnrTrash() = QStringLiteral("TS:TC");
    w::ThPremNiv() = true;
    w::MemIgnorEltNom() = QStringList{QStringLiteral("cache")};
    w::ThRdGrpSyncMode() = 2;
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(rawNames(cib), (std::set<std::string>{"TS", "d"}));
    EXPECT_EQ(rawNames(cib + "/TS"), std::set<std::string>{"keep"});
    EXPECT_EQ(rawNames(cib + "/d"), (std::set<std::string>{"cache", "TS", "TC"}));
    EXPECT_TRUE(w::NomIgnrTrash().isEmpty());
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
}

// The icons script, with a stand-in for the desktop's metadata tool that logs its calls.
class EngineIconsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hadData_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        oldData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (tmp / "xdg").c_str());
        fs::create_directories(tmp / "xdg/gvfs-metadata");
        writeFile(tmp / "bin/gio", "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"" + tmp / "calls.log" + "\"\n"
                                   "printf '\\n' >> \"" + tmp / "calls.log" + "\"\n");
        ::chmod((tmp / "bin/gio").c_str(), 0755);
        IconPositions::SetProgram(QString::fromStdString(tmp / "bin/gio"));
        oldBar_ = w::ThBarOutils();
    }
    void TearDown() override {
        IconPositions::SetProgram(QStringLiteral("gio"));
        if (hadData_) qputenv("XDG_DATA_HOME", oldData_);
        else qunsetenv("XDG_DATA_HOME");
        w::ThBarOutils() = oldBar_;
        w::ThrPt1().clear();
        w::ThrNo() = 0;
        EngineTest::TearDown();
    }
    // The source items each `gio info` call asked about, one call a line.
    QStringList Calls() {
        const std::string log = onDisk(tmp / "calls.log") ? readFile(tmp / "calls.log") : std::string();
        QStringList out;
        for (const QString& line : QString::fromStdString(log).split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(QStringLiteral("[info]"))) out << line.section(QStringLiteral("[--]"), 1);
        return out;
    }

private:
    QByteArray oldData_;
    bool hadData_ = false;
    std::int16_t oldBar_ = 0;
};

// Once for every level that ends normally, innermost first, in a simulation too; an unknown
// toolbar choice is an internal error that stops the run before any script runs.
TEST_F(EngineIconsTest, ScriptRunsOncePerLevel) {
    struct Row {
        bool icons;
        std::int16_t bar;
        bool simul;
        bool runs;
    };
    const std::vector<Row> rows{
        {true, 0, false, true}, {true, 1, true, true}, {true, 2, false, true}, {false, 0, false, false},
        {true, 3, false, false},
    };
    writeFile(src + "/d/b.txt", "b");
    writeFile(cib + "/d/b.txt", "b");
    SetDate(src + "/d/b.txt", 1000);
    SetDate(cib + "/d/b.txt", 1000);
    const QString s = QString::fromStdString(src);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "icons " << r.icons << " toolbar " << r.bar << " simulation " << r.simul);
        ::remove((tmp / "calls.log").c_str());
        Fncts::ArretUrg = false;
        w::ThrPt1().clear();
        w::ThSyncIcones() = r.icons;
        w::ThBarOutils() = r.bar;
        w::ThSimul() = r.simul;
        EXPECT_EQ(Run(), QString());
        const QStringList levels{u'[' + s + QStringLiteral("/d/b.txt]"), u'[' + s + QStringLiteral("/d]")};
        EXPECT_EQ(Calls(), r.runs ? levels : QStringList());
        if (r.bar == 3) {
            EXPECT_TRUE(Fncts::ArretUrg);
        } else {
            EXPECT_FALSE(Fncts::ArretUrg);
        }
    }
}

// An aborted level (here: stopped before it starts) runs no script.
TEST_F(EngineIconsTest, NoScriptForAnAbortedLevel) {
    writeFile(src + "/a.txt", "a");
    w::ThSyncIcones() = true;
    Fncts::ArretUrg = true;
    EXPECT_EQ(Run(), QString());
    EXPECT_TRUE(Calls().isEmpty());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], L(kNe, U("◊#"), U("ƒ"), P(src), kBoth, P(cib)));
}
