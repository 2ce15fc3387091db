/*
 * Runs the engine over small two-sided folder fixtures in which some names carry a delete prefix,
 * and compares the journal, the items logged for replay, the problem count and the resulting trees
 * with what is expected. Each table row describes a fixture and its outcome, and Check turns it
 * into six runs: three modes, each simulated and real. For each run Prepare rebuilds both sides,
 * the trash folders and the prefix settings; the expectations are then taken from the untouched
 * fixture, and only after that does the engine run. Tests whose outcome does not fit a row call
 * Prepare themselves before Run.
 */
#include "EngineTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// Held as UTF-8, so size() counts bytes and not the four characters. Only the third character has
// letter case, and that is the one "&" changes in Expand.
const std::string kPrefix = "•∆ø◊";
const std::int64_t kT = 1700000000;

// In the tables "%" stands for the delete prefix and "&" for it in other letter case.
std::string Expand(std::string s) {
    std::string out;
    // Going byte by byte is enough: "%" and "&" are ASCII, and no byte of a multi-byte UTF-8
    // character is, so accented names pass through unchanged.
    for (char ch : s) {
        if (ch == '%') out += kPrefix;
        else if (ch == '&') out += "•∆Ø◊";
        else out += ch;
    }
    return out;
}

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

void SetDate(const std::string& path, std::int64_t seconds) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    // With AT_SYMLINK_NOFOLLOW the link itself is dated; following it would fail, since a fixture
    // link has no target. The ASSERT ends only this function, and the caller goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// An item of a fixture: "name" a file, "name/" a folder holding "in", "name@" a link; a
// suffix "~N" dates it N seconds after the common date. Contents name the side.
void Make(const std::string& root, const std::string& item, const std::string& side) {
    std::string name = item;
    std::int64_t shift = 0;
    // The date suffix is cut first, so that the kind mark is the last character again: "d/~50"
    // gives a shift of 50 and leaves "d/", hence a folder "d".
    if (const auto tilde = name.find('~'); tilde != std::string::npos) {
        shift = std::stoll(name.substr(tilde + 1));
        name.resize(tilde);
    }
    name = Expand(name);
    // An item needs at least one character besides its date, as back() on an empty string is
    // undefined. A bare "%" ends in a byte of the prefix and so counts as a file.
    const char kind = name.back();
    if (kind == '/' || kind == '@') name.pop_back();
    const std::string path = root + "/" + name;
    if (kind == '/') {
        writeFile(path + "/in", side);
        SetDate(path + "/in", kT + shift);
    } else if (kind == '@') {
        // The target does not exist, so the item can be handled only as a link; Tree also depends
        // on this to list it under its own name.
        fs::create_symlink("nowhere", path);
    } else {
        writeFile(path, side);
    }
    // Dated last, because creating "in" inside a folder has just changed that folder's
    // modification time.
    SetDate(path, kT + shift);
}

// Everything under a folder: "a=content", "d/", "l@".
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> out;
    // A missing root gives the same empty set as an empty folder.
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // relative() resolves links that lead somewhere but leaves a dangling one as it stands, so
        // the entry carries the link's name and not its target's.
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test must come first: is_directory() follows links, and a dangling one would
        // fall through to readFile().
        if (it->is_symlink()) out.insert(rel + "@");
        else if (it->is_directory()) out.insert(rel + "/");
        else out.insert(rel + "=" + testsupport::readFile(it->path().string()));
    }
    return out;
}

// The entries of `tree` that belong to the top-level item `name`.
std::set<std::string> Part(const std::set<std::string>& tree, const std::string& name) {
    // The character after the name must be one of Tree's marks, so "a" does not take in "a.txt=S".
    // For a folder "d" this yields both "d/" and "d/in=S", the whole item.
    std::set<std::string> out;
    for (const std::string& e : tree)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
            (e[name.size()] == '=' || e[name.size()] == '/' || e[name.size()] == '@'))
            out.insert(e);
    return out;
}

// One expected journal line. Kinds: D source deleted, E target deleted, X conflict,
// N anomaly (code digit), + copied into the target. Names are relative to the side ("" none).
struct Ln {
    char kind;
    // The journal's type column: the extension with its dot and in the name's own letter case, "ƒ"
    // for a folder, "»" for a link, empty for neither.
    const char* ext;
    const char* s;
    // Not read for '+': Expected and ExpectedItems both put the target's root folder there, which
    // the tables write as ".".
    const char* c;
    // A digit character and not a number, as Expected compares it with '7'. Read for kind 'N'
    // only.
    char code = 0;
};

// Filled by position, so a row that sets a late member must give {} for those before it; members
// with a default may be dropped at the end.
struct Row {
    const char* what;
    std::vector<std::string> src, cib;
    std::vector<Ln> lines;
    // In the tables this equals the number of X and N lines, each being one problem; D, E and +
    // lines add none.
    unsigned problems;
    // Written without the kind mark or date: "w" for the fixture item "w/". With "w/" Part would
    // match nothing, since it looks for the mark after the name.
    std::vector<std::string> goneS, goneC;  // into the trash in a real run
    std::vector<std::string> copied = {};   // from the source into the target in a real run
    std::vector<std::string> ignore = {};   // names the listing leaves out, on both sides
    std::vector<std::string> exclude = {};  // "S/name" or "C/name": folders left out on one side
    bool prefixOff = false;
};

}  // namespace

class PrefixCasesTest : public EngineTest {
protected:
    std::string trashS, trashC;

    void SetUp() override {
        EngineTest::SetUp();
        trashS = tmp / "TS";
        trashC = tmp / "TC";
    }
    void TearDown() override {
        // These settings are reached through w:: and are no members of the fixture, so destroying
        // it does not reset them.
        w::GTextTrash().clear();
        w::DossSrcTrash() = FolderItem();
        w::DossCibTrash() = FolderItem();
        w::ExclusParcours().clear();
        w::MemIgnorEltNom().clear();
        EngineTest::TearDown();
    }

    // Fresh sides and trash folders for one run, with an untouched pair "k.txt" so that the
    // source is never empty.
    void Prepare(const Row& r) {
        // A real run moves items between these folders, and leftovers would show up in the next
        // run's tree comparison.
        for (const std::string& d : {src, cib, trashS, trashC}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
        for (const std::string& s : r.src) Make(src, s, "S");
        for (const std::string& c : r.cib) Make(cib, c, "C");
        // The pair shares one date but differs in content, so a copy in either direction would
        // show in the trees.
        Make(src, "k.txt", "S");
        Make(cib, "k.txt", "C");
        w::DossSrcTrash() = FolderItem(Q(trashS));
        w::DossCibTrash() = FolderItem(Q(trashC));
        w::GTextTrash() = r.prefixOff ? QString() : Q(kPrefix);
        w::MemIgnorEltNom().clear();
        for (const std::string& n : r.ignore) w::MemIgnorEltNom().append(Q(Expand(n)));
        w::ExclusParcours().clear();
        for (const std::string& e : r.exclude) {
            const std::string path = (e[0] == 'S' ? src : cib) + "/" + Expand(e.substr(2));
            struct stat st;
            // Exclusions are kept as device and inode, not as a path. The item must therefore
            // exist by now, and the list is rebuilt for each run because a recreated folder may
            // get another inode.
            ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
            w::ExclusParcours().emplace_back(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
        }
        ClearJournal();
        w::NbErrRemplAnc() = 0;
    }

    // Gives the text of a journal column: "" an empty one, "." the side's root folder, and "%d"
    // the prefixed item under that root.
    QString Path(const std::string& root, const char* rel) const {
        if (!*rel) return QString();
        if (std::string(rel) == ".") return P(root);
        return P(root + "/" + Expand(rel));
    }

    // Taken before the run: a folder's path text carries its mark only while it exists.
    std::vector<QString> Expected(const std::vector<Ln>& lines, bool simul) const {
        // A deletion in the source reads Effacer_Src with "◊-" when simulated, and kNe with "•-"
        // in a real run. Conflicts and anomalies are the same in both, with "◊#".
        const QString st = simul ? QStringLiteral("◊") : QStringLiteral("•");
        std::vector<QString> out;
        for (const Ln& l : lines) {
            const QString ext = Q(l.ext), s = Path(src, l.s), c = Path(cib, l.c);
            switch (l.kind) {
            case 'D':
                out.push_back(L(simul ? QStringLiteral("Effacer_Src") : kNe, st + u'-', ext, s, QStringLiteral("⊠―"), {}));
                break;
            case 'E':
                out.push_back(L(simul ? QStringLiteral("Effacer_Cib") : kNe, st + u'-', ext, {}, QStringLiteral("―⊠"), c));
                break;
            case 'X':
                out.push_back(L(kNe, QStringLiteral("◊#"), ext, s, QStringLiteral("#"), c));
                break;
            case 'N': {
                // Code '2' gives "#2" with the filled square first, code '8' gives "#8" with it
                // last. In the tables, codes below '7' name a target item, '7' and '8' a source
                // item.
                const QString squares = l.code < '7' ? QStringLiteral("\u25FC\u25FB") : QStringLiteral("\u25FB\u25FC");
                out.push_back(L(kNe, QStringLiteral("◊#"), ext, s,
                                QStringLiteral("#") + QChar(l.code) + squares + QStringLiteral("\uFE0E\uFE0E"), c));
                break;
            }
            case '+':
                out.push_back(L(simul ? QStringLiteral("Copie_Src->Cib") : kNe, st + u'+', ext, s, QStringLiteral("ー＞"), P(cib)));
                break;
            default:
                ADD_FAILURE() << "unknown line kind " << l.kind;
            }
        }
        return out;
    }

    // The items and trash folder each line hands to a later replay of the log.
    std::vector<std::string> ExpectedItems(const std::vector<Ln>& lines) const {
        const auto item = [](const std::string& root, const char* rel) -> std::string {
            if (!*rel) return {};
            return Native(std::string(rel) == "." ? root : root + "/" + Expand(rel));
        };
        std::vector<std::string> out;
        for (const Ln& l : lines) {
            // Stays empty for conflicts and anomalies, which move nothing. A copy carries the
            // target's trash even where no old item is replaced.
            std::string trash;
            if (l.kind == 'D') trash = Native(trashS);
            if (l.kind == 'E' || l.kind == '+') trash = Native(trashC);
            // Absent parts stay empty but keep their bars: deleting "%f" in the source gives its
            // path, "||", then the source trash.
            out.push_back(item(src, l.s) + "|" + (l.kind == '+' ? Native(cib) : item(cib, l.c)) + "|" + trash);
        }
        return out;
    }
    // Expected paths go through FolderItem too, so they take the same text form as the logged
    // ones.
    static std::string Native(const std::string& path) { return FolderItem(Q(path)).NativePath().toStdString(); }
    static std::vector<std::string> LoggedItems() {
        const App& a = app();
        const auto text = [](const FolderItem& f) { return f.IsNil() ? std::string() : f.NativePath().toStdString(); };
        std::vector<std::string> out;
        // The three vectors are parallel, one index per journal line, and the first one's size
        // bounds the loop.
        for (std::size_t i = 0; i < a.LogEltSrc.size(); ++i)
            out.push_back(text(a.LogEltSrc[i]) + "|" + text(a.LogEltCib[i]) + "|" + text(a.LogDossTrash[i]));
        return out;
    }

    // Runs a row in the three modes, simulated and real, from fresh sides each time.
    void Check(const Row& r) {
        // The same outcome is asked of all three modes, so a row fits only where the mode makes no
        // difference. PlainTargetLeftOverFollowsTheMode handles a case where it does.
        for (int mode = 0; mode <= 2; ++mode) {
            for (bool simul : {true, false}) {
                SCOPED_TRACE(testing::Message() << r.what << ", mode " << mode << (simul ? ", simulation" : ", real run"));
                Prepare(r);
                // An ASSERT inside Prepare returns only from Prepare; without this test the engine
                // would run on half a fixture.
                if (HasFatalFailure()) return;
                w::ThRdGrpSyncMode() = std::int16_t(mode);
                w::ThSimul() = simul;
                const std::vector<QString> want = Expected(r.lines, simul);
                // In a simulation these stay as built and both trash trees stay empty, so any
                // change on disk fails the row.
                std::set<std::string> wantS = Tree(src), wantC = Tree(cib), wantTS, wantTC;
                if (!simul) {
                    // Each item moves whole to the same relative name in the trash: "w" takes "w/"
                    // and "w/in=S". Part returns its own set, so erasing from wantS does not
                    // disturb the loop.
                    for (const std::string& g : r.goneS)
                        for (const std::string& e : Part(wantS, Expand(g))) wantS.erase(e), wantTS.insert(e);
                    for (const std::string& g : r.goneC)
                        for (const std::string& e : Part(wantC, Expand(g))) wantC.erase(e), wantTC.insert(e);
                    // The entries bring their "=S", so the target must hold the source's content.
                    // A copied name must be new in the target, because insert() would keep an old
                    // "=C" entry beside it.
                    for (const std::string& n : r.copied)
                        for (const std::string& e : Part(wantS, Expand(n))) wantC.insert(e);
                }
                const std::vector<std::string> wantItems = ExpectedItems(r.lines);
                EXPECT_EQ(Run(), QString());
                EXPECT_EQ(Lines(), want);
                EXPECT_EQ(LoggedItems(), wantItems);
                EXPECT_EQ(w::NbErrRemplAnc(), r.problems);
                EXPECT_EQ(Tree(src), wantS);
                EXPECT_EQ(Tree(cib), wantC);
                EXPECT_EQ(Tree(trashS), wantTS);
                EXPECT_EQ(Tree(trashC), wantTC);
                EXPECT_FALSE(Fncts::ArretUrg);
            }
        }
    }
};

// A prefixed source item P+Y: deleted with its counterpart in the target, unless the pairing
// is in doubt.
TEST_F(PrefixCasesTest, PrefixedSourceItems) {
    // Dates decide between deletion and refusal. With equal dates "%l" takes "l" with it;
    // "b.txt~100", 100 seconds newer than "%b.txt", stays, and both are reported as conflicts.
    const std::vector<Row> rows{
        {"the source holds both names: neither folder is walked",
         {"%d", "d/"}, {"d/~50"},
         {{'X', "", "%d", ""}, {'X', "ƒ", "d", "d"}}, 2, {}, {}},
        {"the target holds both names",
         {"%a.txt"}, {"%a.txt", "a.txt"},
         {{'X', ".txt", "%a.txt", "%a.txt"}, {'X', ".txt", "", "a.txt"}}, 2, {}, {}},
        {"marked on both sides; the ignored plain name is not looked for",
         {"%a.txt"}, {"%a.txt", "a.txt"},
         {{'D', ".txt", "%a.txt", ""}, {'E', ".txt", "", "%a.txt"}}, 0, {"%a.txt"}, {"%a.txt"}, {}, {"a.txt"}, {}},
        {"a name that is only the prefix, on both sides",
         {"%"}, {"%"},
         {{'D', "", "%", ""}, {'E', "", "", "%"}}, 0, {"%"}, {"%"}},
        {"the target's marked item is left out of its listing",
         {"%e"}, {"%e/"},
         {{'D', "", "%e", ""}, {'N', "", "", "%e", '2'}}, 1, {"%e"}, {}, {}, {}, {"C/%e"}},
        {"a name that is only the prefix, no counterpart",
         {"%"}, {},
         {{'D', "", "%", ""}}, 0, {"%"}, {}},
        {"the plain name in the target; the prefix in other letter case",
         {"&B.TXT"}, {"b.txt"},
         {{'D', ".TXT", "&B.TXT", ""}, {'E', ".txt", "", "b.txt"}}, 0, {"&B.TXT"}, {"b.txt"}},
        {"names in two normal forms keep their bytes",
         {"%e\xCC\x81.txt"}, {"\xC3\xA9.txt"},
         {{'D', ".txt", "%e\xCC\x81.txt", ""}, {'E', ".txt", "", "\xC3\xA9.txt"}}, 0, {"%e\xCC\x81.txt"}, {"\xC3\xA9.txt"}},
        {"refused: the target's plain item is newer than the marked one",
         {"%b.txt"}, {"b.txt~100"},
         {{'X', ".txt", "%b.txt", ""}, {'X', ".txt", "", "b.txt"}}, 2, {}, {}},
        {"refused: a marked file does not stand for a folder",
         {"%b"}, {"b/"},
         {{'X', "", "%b", ""}, {'X', "ƒ", "", "b"}}, 2, {}, {}},
        {"a link goes as a link",
         {"%l@"}, {"l@"},
         {{'D', "»", "%l", ""}, {'E', "»", "", "l"}}, 0, {"%l"}, {"l"}},
        {"the plain name is only on disk in the target",
         {"%c.txt"}, {"c.txt"},
         {{'D', ".txt", "%c.txt", ""}, {'N', ".txt", "", "c.txt", '1'}}, 1, {"%c.txt"}, {}, {}, {"c.txt"}, {}},
        {"a marked folder without counterpart goes whole",
         {"%f/"}, {},
         {{'D', "ƒ", "%f", ""}}, 0, {"%f"}, {}},
        {"case twins of the plain name in the target: nothing is touched",
         {"%a.txt"}, {"a.txt", "A.txt"},
         {{'X', ".txt", "%a.txt", ""}, {'X', ".txt", "", "A.txt"}, {'X', ".txt", "", "a.txt"}}, 3, {}, {}},
        {"prefix off: an ordinary item",
         {"%o.txt"}, {},
         {{'+', ".txt", "%o.txt", "."}}, 0, {}, {}, {"%o.txt"}, {}, {}, true},
    };
    for (const Row& r : rows) Check(r);
}

// A plain source item Y whose prefixed twin P+Y is listed or on disk.
TEST_F(PrefixCasesTest, PrefixedTwinOfASourceItem) {
    // Here the date rule works the other way round: "w.txt" goes with an equally old "%w.txt",
    // while "w.txt~100" is kept.
    const std::vector<Row> rows{
        {"the source holds both names: the target's plain item is not compared",
         {"y.txt", "%y.txt"}, {"y.txt~50"},
         {{'X', ".txt", "y.txt", "y.txt"}, {'X', ".txt", "%y.txt", ""}}, 2, {}, {}},
        {"the target holds both names",
         {"z.txt"}, {"z.txt~50", "%z.txt"},
         {{'X', ".txt", "", "%z.txt"}, {'X', ".txt", "z.txt", "z.txt"}}, 2, {}, {}},
        {"the user marked the target copy",
         {"w.txt"}, {"%w.txt"},
         {{'D', ".txt", "w.txt", ""}, {'E', ".txt", "", "%w.txt"}}, 0, {"w.txt"}, {"%w.txt"}},
        {"folders go whole",
         {"w/"}, {"%w/"},
         {{'D', "ƒ", "w", ""}, {'E', "ƒ", "", "%w"}}, 0, {"w"}, {"%w"}},
        {"refused: the source item is newer than the marked one",
         {"w.txt~100"}, {"%w.txt"},
         {{'X', ".txt", "", "%w.txt"}, {'X', ".txt", "w.txt", ""}}, 2, {}, {}},
        {"refused: a marked file does not stand for a folder",
         {"w/"}, {"%w"},
         {{'X', "", "", "%w"}, {'X', "ƒ", "w", ""}}, 2, {}, {}},
        {"the marked twin is only on disk: reported, then the item is copied",
         {"v.txt"}, {"%v.txt"},
         {{'N', ".txt", "", "%v.txt", '3'}, {'+', ".txt", "v.txt", "."}}, 1, {}, {}, {"v.txt"}, {"%v.txt"}, {}},
        {"no marked twin",
         {"u.txt"}, {"u.txt"}, {}, 0, {}, {}},
    };
    for (const Row& r : rows) Check(r);
}

// Target items left for the second loop: a prefixed one is deleted in every mode.
TEST_F(PrefixCasesTest, PrefixedTargetItems) {
    // An empty source list still leaves "k.txt" there. Where the source holds the name only
    // outside its listing, the target item is deleted all the same and an N line adds one problem.
    const std::vector<Row> rows{
        {"deleted, also where the mode never deletes",
         {}, {"%t.txt"},
         {{'E', ".txt", "", "%t.txt"}}, 0, {}, {"%t.txt"}},
        {"the source holds the marked name outside its listing",
         {"%s/"}, {"%s"},
         {{'E', "", "", "%s"}, {'N', "", "%s", "", '7'}}, 1, {}, {"%s"}, {}, {}, {"S/%s"}},
        {"the source holds the plain name outside its listing",
         {"r.txt"}, {"%r.txt"},
         {{'E', ".txt", "", "%r.txt"}, {'N', ".txt", "r.txt", "", '8'}}, 1, {}, {"%r.txt"}, {}, {"r.txt"}, {}},
        {"the target holds both names, the marked one first",
         {}, {"%q", "q/"},
         {{'X', "", "", "%q"}, {'X', "ƒ", "", "q"}}, 2, {}, {}},
        {"the target holds both names, the plain one first",
         {}, {"q.txt", "%q.txt"},
         {{'X', ".txt", "", "q.txt"}, {'X', ".txt", "", "%q.txt"}}, 2, {}, {}},
    };
    for (const Row& r : rows) Check(r);
}

// A failed deletion is counted and the counterpart still goes.
TEST_F(PrefixCasesTest, FailedDeletionStillDeletesTheCounterpart) {
    // Only the item lists matter here, as Prepare does not read the expected lines or the count.
    // Check does not fit, since it expects deletions to succeed.
    const Row r{"", {"%f/"}, {"%f/"}, {}, 0, {}, {}};
    Prepare(r);
    // Built while both folders still exist, as their path text depends on it. The failure changes
    // only the status mark, "#-" in place of "•-".
    const std::vector<QString> want{
        L(kNe, QStringLiteral("#-"), QStringLiteral("ƒ"), P(src + "/" + kPrefix + "f"), QStringLiteral("⊠―"), {}),
        L(kNe, QStringLiteral("•-"), QStringLiteral("ƒ"), {}, QStringLiteral("―⊠"), P(cib + "/" + kPrefix + "f"))};
    {
        // The inner block ends this guard before the checks below, which read inside the same
        // folder.
        testsupport::Unprivileged nobody(tmp.path(), src + "/" + kPrefix + "f");
        EXPECT_EQ(Run(), QString());
    }
    EXPECT_EQ(Lines(), want);
    EXPECT_EQ(w::NbErrRemplAnc(), 1u);
    EXPECT_EQ(testsupport::readFile(src + "/" + kPrefix + "f/in"), "S");
    EXPECT_EQ(testsupport::readFile(trashC + "/" + kPrefix + "f/in"), "C");
}

// A plain target item the prefix cases leave alone follows the mode afterwards.
TEST_F(PrefixCasesTest, PlainTargetLeftOverFollowsTheMode) {
    const Row r{"", {"%e"}, {"%e/", "e"}, {}, 0, {}, {}, {}, {}, {"C/%e"}};
    for (int mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Prepare(r);
        w::ThRdGrpSyncMode() = std::int16_t(mode);
        Run();
        ASSERT_GE(Lines().size(), 2u);
        // Mode 0 copies "e" into the source and mode 2 deletes it from the target, one line each
        // on top of the two for "%e"; mode 1 leaves it alone.
        EXPECT_EQ(Lines().size(), mode == 1 ? 2u : 3u);
        EXPECT_EQ(testsupport::onDisk(src + "/e"), mode == 0);
        EXPECT_EQ(testsupport::onDisk(cib + "/e"), mode != 2);
        EXPECT_TRUE(testsupport::onDisk(cib + "/" + kPrefix + "e"));
    }
}

// The prefix cases hold at every depth of the walk.
TEST_F(PrefixCasesTest, DeeperLevelsToo) {
    const Row r{"", {"sub/"}, {"sub/"}, {}, 0, {}, {}};
    Prepare(r);
    // Added after Prepare, which wipes both sides first.
    Make(src + "/sub", "%x.txt", "S");
    Make(cib + "/sub", "x.txt", "C");
    w::ThRdGrpSyncMode() = 2;
    EXPECT_EQ(Run(), QString());
    EXPECT_EQ(w::NbErrRemplAnc(), 0u);
    EXPECT_EQ(Tree(src), (std::set<std::string>{"k.txt=S", "sub/", "sub/in=S"}));
    EXPECT_EQ(Tree(cib), (std::set<std::string>{"k.txt=C", "sub/", "sub/in=C"}));
    // The file lands directly in the trash, without the "sub" folder it came from.
    EXPECT_EQ(Tree(trashS), std::set<std::string>{kPrefix + "x.txt=S"});
    EXPECT_EQ(Tree(trashC), std::set<std::string>{"x.txt=C"});
}
