#include "prefs/PrefsTestSupport.h"

#include "common/HostileWorld.h"
#include "core/TemporaryName.h"

#include <cerrno>
#include <cstring>

using PrefsReadTest = PrefsFixture;

namespace {

const std::string kClose = "@##@ @##@ @##@ @##@ @##@ @##@ :@: @##@\n";

std::string Block(const std::string& name, const std::string& more = "") {
    return "Nom Config :@: " + name + "\n" + more + kClose;
}

}  // namespace

// No file: every default, help tags shown, one default configuration, a first launch.
TEST_F(PrefsReadTest, NoFileGivesTheDefaults) {
    Fncts::AffHelpTag = false;
    EXPECT_TRUE(Load(nullptr));
    App& a = app();
    EXPECT_TRUE(Fncts::AffHelpTag);
    EXPECT_EQ(a.DefVolSon(-1, false), 80);
    EXPECT_EQ(a.IndDelTrash, 1);
    EXPECT_EQ(a.IndAmovTrash, 3);
    EXPECT_EQ(a.TimeOutCopy, 240);
    EXPECT_EQ(a.BatchTempo, 30);
    EXPECT_TRUE(a.BatchTmn);
    EXPECT_EQ(a.ExtAliasLnk, QStringLiteral(".lnk"));
    EXPECT_EQ(a.NomDossHistTrash, QStringLiteral("VLT_Hist_Trash"));
    EXPECT_EQ(a.WLogTailText, QStringLiteral("11"));
    EXPECT_TRUE(a.OuvLogLch && a.OuvLogApS && a.AlertReglDef && a.CoulDsListLog && a.ChgWinMainWH);
    ASSERT_EQ(w->CfLastIndex(), 0);
    EXPECT_TRUE(w->CfAligned());
    EXPECT_EQ(w->CfNomConfig[0], Localisation::Txt_LastConfig());
    EXPECT_EQ(w->CfDossSource[0], Localisation::Txt_Attente());
    EXPECT_EQ(w->CfTextTrash[0], QStringLiteral("•∆ø◊"));
    EXPECT_EQ(w->CfPasIgnorList[0], QStringLiteral(".htaccess"));
    EXPECT_TRUE(w->CfSimul[0] && w->CfGererDate[0] && w->CfPremNiv[0] && w->CfDossPackFich[0] && w->CfRenomCass[0]);
    EXPECT_EQ(w->TabSymb.size(), 17);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(Backups().empty());
}

// A batch window stored over the settings window (as an earlier version placed it) is placed
// beside it again, clear of both it and the main window; a place clear of them is kept.
TEST_F(PrefsReadTest, StackedBatchAndSettingsWindowsAreSetApart) {
    const std::string golden = testsupport::readFile(PrefsDataDir() + "/golden.txt");
    const std::string kept = "Fenetre WinBatch :@: 560,150,264,338\n";
    const std::size_t at = golden.find(kept);
    ASSERT_NE(at, std::string::npos);
    for (const bool stacked : {true, false}) {
        SCOPED_TRACE(stacked);
        std::string file = golden;
        if (stacked) file.replace(at, kept.size(), "Fenetre WinBatch :@: 110,790,264,338\n");
        Load(file);
        const QRect batch = Fncts::Encadrement(w, BatchReglages().Place);
        EXPECT_FALSE(batch.intersects(Fncts::Encadrement(WinRegl())));
        EXPECT_FALSE(batch.intersects(Fncts::Encadrement(w)));
        EXPECT_EQ(BatchReglages().Place.height(), 338);
        if (!stacked) {
            EXPECT_EQ(BatchReglages().Place.topLeft(), QPoint(560, 150));
        }
    }
}

// The hand-written file: its settings and configurations are what the program holds after reading.
TEST_F(PrefsReadTest, GoldenFileIsApplied) {
    EXPECT_FALSE(Load(testsupport::readFile(PrefsDataDir() + "/golden.txt")));
    App& a = app();
    EXPECT_FALSE(Fncts::AffHelpTag);
    EXPECT_EQ(a.DateDerLaunch.SQLDateTime(), QStringLiteral("2025-09-21 19:10:00"));
    EXPECT_EQ(a.DefVolSon(-1, false), 55);
    EXPECT_EQ(a.ExtAliasLnk, QStringLiteral("\t"));
    EXPECT_EQ(a.IndLstBxFont[0], 0);
    EXPECT_EQ(Fncts::TabFontTailles.value(a.IndLstBxFont[1]), QStringLiteral("11"));
    EXPECT_EQ(Fncts::TabFontHauts.value(a.IndLstBxFont[2]), QStringLiteral("+2"));
    EXPECT_EQ(a.NomDossHistTrash, QStringLiteral("Vieux fichiers"));
    EXPECT_EQ(a.TimeOutCopy, 600);
    EXPECT_EQ(a.WinLogC[2], 900);
    EXPECT_EQ(a.BatchTempo, 45);
    EXPECT_FALSE(a.BatchTmn);
    EXPECT_TRUE(w->SegButtAffLog->SegmentAt(0).Selected());
    EXPECT_TRUE(w->SegButtAffRegl->SegmentAt(0).Selected());
    EXPECT_TRUE(w->CheckBoxLierNav->Value());
    EXPECT_EQ(Batch()->Height(), 338);
    EXPECT_EQ(a.WLogEncIndex, 3);
    EXPECT_EQ(BatchCtl<DesktopTextField>("TextFieldHrMnSc", 1)->Text(), QStringLiteral("05"));
    ASSERT_EQ(w->CfLastIndex(), 2);
    EXPECT_EQ(w->CfNomConfig[1], QStringLiteral("Photos :@: de vacances"));
    EXPECT_EQ(w->CfNomConfig[2], QStringLiteral(" Documents "));
    EXPECT_EQ(w->CfDossSource[1], QStringLiteral("Données:Photos:"));
    EXPECT_EQ(w->CfModeSync[1], 2);
    EXPECT_EQ(w->CfMargeTps[1], 65535);
    EXPECT_EQ(w->CfDecHor[0], -3600);
    EXPECT_TRUE(w->CfBatch[1]);
    EXPECT_EQ(w->CfPasIgnorList[1], QString());
    EXPECT_EQ(beeps, 0);
}

// How single lines are taken: the first help-tag line, exact separators, the first separator only.
// Lines the program never writes are not applied, and they make the file one to keep.
TEST_F(PrefsReadTest, LineRules) {
    const std::string file = "afficher helptag :@:  TRUE \nAfficher HelpTag :@: False\n"
                             "Volume Sonore:@:30\nVolume Sonore  :@: 40\nAUTO CHECK UPDATE :@: true\n" +
                             Block("LastConfig", "Text Trash :@: a :@: b\nGerer Date :@: 1\nUnknown :@: x\n"
                                                 "Mode Synchro :@: 1.9\n");
    EXPECT_FALSE(Load(file));
    EXPECT_TRUE(Fncts::AffHelpTag);
    EXPECT_EQ(app().DefVolSon(-1, false), 80);
    EXPECT_TRUE(app().AutoCheckUpdt);
    EXPECT_EQ(w->CfTextTrash[0], QStringLiteral("•∆ø◊"));  // 9 characters: too long for a prefix
    EXPECT_FALSE(w->CfGererDate[0]);
    EXPECT_EQ(w->CfModeSync[0], 1);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(Backups().size(), 1u);
}

// A line the program never writes, or a file that does not end with a closing line, is damage
// even when no block suffers from it: the file is no first launch, what it holds is applied,
// and it is kept before the quit can replace it.
TEST_F(PrefsReadTest, StrayLinesAndCutFilesAreDamage) {
    const std::string head = "Volume Sonore :@: 30\n" + Block("LastConfig");
    const std::string b1 = Block("B", "Dossier Source :@: Disque:B:\n");
    struct Case {
        const char* what;
        std::string file;
        int named;  // configurations loaded besides configuration 0
    } cases[] = {
        {"line without the separator in a block",
         head + "Nom Config :@: B\nDossier Source :@: Disque:B:\nMode Synchro 2\n" + kClose, 1},
        {"unknown key between blocks", head + b1 + "Volume  Sonore :@: 40\n" + b1, 2},
        {"empty line", head + "\n" + b1, 1},
        {"cut after the application lines", "Volume Sonore :@: 30\nAuto Check Update :@: True\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& b : Backups()) std::remove((dir / b).c_str());
        EXPECT_FALSE(Load(c.file));
        EXPECT_EQ(app().DefVolSon(-1, false), 30);
        ASSERT_EQ(w->CfLastIndex(), c.named);
        for (int k = 1; k <= c.named; ++k) EXPECT_EQ(w->CfDossSource[k], QStringLiteral("Disque:B:"));
        const std::set<std::string> backups = Backups();
        ASSERT_EQ(backups.size(), 1u);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.last().contains(QString::fromStdString(*backups.begin())));
        // The quit writes what was read; the damaged file stays in its backup.
        ShowAndSave(false);
        EXPECT_EQ(testsupport::readFile(dir / *backups.begin()), c.file);
        EXPECT_NE(testsupport::readFile(prefsPath()), c.file);
    }
}

// Stored log symbols: kept only when every one has its length and no two are alike.
TEST_F(PrefsReadTest, SymbolTableAcceptedOnlyWhole) {
    const QString def = QString::fromUtf8("◊\t•\t#\t?\t¿\t∆\t+\t-\t≠\t≈\t＜ー＞\tー＞\t＜ー\t―⊠\t⊠―\tƒ\t»");
    struct Case {
        const char* symbols;
        bool kept;
    } cases[] = {
        {"a\tb\tc\td\te\tf\tg\th\ti\tj\tklm\tno\tpq\trs\ttu\tv\tw", true},
        {"a\tb\tc\td\te\tf\tg\th\ti\tj\tklm\tno\tpq\trs\ttu\tv\tW\tx", false},  // 18 fields
        {"a\tb\tc\td\te\tf\tg\th\ti\tj\tkl\tno\tpq\trs\ttu\tv\tw", false},      // 2 characters at 10
        {"a\tb\tc\td\te\tf\tg\th\ti\tj\tklm\tno\tpq\trs\ttu\tv\tA", false},     // alike but for case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols);
        Load("Tab Symbols (2) :@: " + std::string(c.symbols) + "\n" + Block("LastConfig"));
        EXPECT_EQ(w->TabSymb.join('\t'), c.kept ? QString::fromUtf8(c.symbols) : def);
    }
}

// Numbers are checked before they are narrowed: a wrapped value takes its default, never another
// valid value, and says so.
TEST_F(PrefsReadTest, NumbersAreRangeCheckedBeforeNarrowing) {
    struct Case {
        const char* line;
        std::function<long long()> get;
        long long expected;
        int beeps;
    } cases[] = {
        {"Ind Del Trash :@: 65538", [] { return app().IndDelTrash; }, 1, 3},
        {"VolAmovible Trash :@: -1", [] { return app().IndAmovTrash; }, 3, 3},
        {"TimeOut Copy :@: 65776", [] { return app().TimeOutCopy; }, 240, 3},
        {"TimeOut Copy :@: 0", [] { return app().TimeOutCopy; }, 240, 3},  // the window allows 1..65535
        {"TimeOut Copy :@: 1", [] { return app().TimeOutCopy; }, 1, 0},
        {"Batch Tempo :@: 12.9", [] { return app().BatchTempo; }, 12, 0},
        {"Batch Tempo :@: abc", [] { return app().BatchTempo; }, 30, 0},
        {"Batch Tempo :@: 65536", [] { return app().BatchTempo; }, 30, 3},
        {"Batch Tempo :@: 34561", [] { return app().BatchTempo; }, 30, 3},
        {"Volume Sonore :@: 65616", [] { return app().DefVolSon(-1, false); }, 80, 0},
        {"Mode Synchro :@: 65538", [this] { return w->CfModeSync[0]; }, 0, 3},
        {"Utiliser pour Copier :@: 3", [this] { return w->CfUseCopy[0]; }, 0, 3},
        {"Marge Temps :@: -1", [this] { return w->CfMargeTps[0]; }, 0, 3},
        {"Dec Horaire :@: 999999", [this] { return w->CfDecHor[0]; }, 0, 3},
        {"Dec Horaire :@: 1800", [this] { return w->CfDecHor[0]; }, 0, 3},
        {"Dec Horaire :@: -82800", [this] { return w->CfDecHor[0]; }, -82800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Load("Nom Config :@: LastConfig\n" + std::string(c.line) + "\n" + kClose);
        EXPECT_EQ(c.get(), c.expected);
        EXPECT_EQ(beeps, c.beeps);
    }
}

// However many values a file loses, it is signalled once: one group of beeps, one message.
TEST_F(PrefsReadTest, ADamagedFileIsSignalledOnce) {
    std::string refused;
    for (int k = 0; k < 25; ++k)
        refused += "Ind Del Trash :@: 9\nVolAmovible Trash :@: 8\nTimeOut Copy :@: 0\nBatch Hr Mn :@: 99\t99\n";
    for (const char* name : {"LastConfig", "Other"}) {
        SCOPED_TRACE(name);
        Load(refused + Block(name, "Mode Synchro :@: 7\nDec Horaire :@: 1800\n"));
        EXPECT_EQ(beeps, 3);
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_EQ(app().IndDelTrash, 1);
    }
}

// The batch hour and minute must make a time.
TEST_F(PrefsReadTest, BatchTimeMustExist) {
    Load("Batch Hr Mn :@: 7\t5\t30\n" + Block("LastConfig"));
    EXPECT_EQ(BatchCtl<DesktopTextField>("TextFieldHrMnSc", 0)->Text(), QStringLiteral("7"));
    EXPECT_EQ(BatchCtl<DesktopTextField>("TextFieldHrMnSc", 1)->Text(), QStringLiteral("5"));
    EXPECT_EQ(BatchCtl<DesktopTextField>("TextFieldHrMnSc", 2)->Text(), QStringLiteral("00"));
    Load("Batch Hr Mn :@: 99\t75\n" + Block("LastConfig"));
    EXPECT_EQ(BatchCtl<DesktopTextField>("TextFieldHrMnSc", 0)->Text(), QStringLiteral("12"));
    EXPECT_EQ(BatchCtl<DesktopTextField>("TextFieldHrMnSc", 1)->Text(), QStringLiteral("00"));
}

// Damaged files: what is sound is loaded, no two blocks are ever mixed, the file is kept as a
// dated backup before any save can replace it, and the user is told.
TEST_F(PrefsReadTest, DamagedFilesLoadWhatIsSoundAndKeepABackup) {
    const std::string b0 = Block("LastConfig", "Dossier Source :@: Disque:A:\n");
    struct Case {
        const char* what;
        std::string file;
        QStringList names;      // configurations loaded, configuration 0 apart
        QStringList sources;    // their Source folders
    } cases[] = {
        {"closing line with a trailing blank",
         b0 + "Nom Config :@: B\nDossier Source :@: Disque:B:\nMode Synchro :@: 2\n" + kClose.substr(0, 38) +
             " \n" + Block("C", "Dossier Cible :@: Disque:C:\n"),
         {"C"}, {QString::fromUtf8("‡…")}},
        {"wrapped number", b0 + Block("B", "Mode Synchro :@: 65538\nDossier Source :@: Disque:B:\n"), {"B"},
         {"Disque:B:"}},
        {"invalid UTF-8 in a name", b0 + Block("B\xff", "Dossier Source :@: Disque:Caf\xc3:\n"), {"B"},
         {QStringLiteral("Disque:Caf") + QChar(0xDCC3) + QStringLiteral(":")}},
        {"truncated last line", b0 + Block("B", "Dossier Source :@: Disque:B:\n") +
                                    "Nom Config :@: C\nDossier Source :@: Disque:Pho",
         {"B"}, {"Disque:B:"}},
        {"only block without its closing line", "Nom Config :@: LastConfig\nDossier Source :@: Disque:A:\n", {}, {}},
        {"truncated closing line", b0 + "Nom Config :@: B\n@##@ @##@ @##@ @##@ @##@ @##@ :@: @#", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& b : Backups()) std::remove((dir / b).c_str());
        EXPECT_FALSE(Load(c.file));  // never taken for a first launch
        ASSERT_EQ(w->CfLastIndex(), c.names.size());
        EXPECT_EQ(w->CfDossSource[0], QStringLiteral("Disque:A:"));
        for (int k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(w->CfNomConfig[k + 1], c.names[k]);
            EXPECT_EQ(w->CfDossSource[k + 1], c.sources[k]);
            EXPECT_EQ(w->CfModeSync[std::size_t(k + 1)], 0);
        }
        const std::set<std::string> backups = Backups();
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(testsupport::readFile(dir / *backups.begin()), c.file);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.last().contains(QString::fromStdString(*backups.begin()))) << boxes.last().toStdString();
    }
}

// A file that cannot be read: the message, a backup is impossible, and the settings are defaults.
TEST_F(PrefsReadTest, UnreadableFileIsReported) {
    testsupport::writeFile(prefsPath(), Block("LastConfig"));
    {
        testsupport::Unprivileged nobody(dir.path(), prefsPath());
        Load(nullptr);
    }
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes[0], Localisation::Insert(Localisation::Txt_PrefsIllisible(),
                                             {QString::fromStdString(prefsPath()), QString::fromLocal8Bit(std::strerror(EACCES))}));
    EXPECT_EQ(w->CfLastIndex(), 0);
}

// On a file system without the no-replace flag or hard links the backup is still made, and a
// second one never replaces the first.
TEST_F(PrefsReadTest, BackupsAreKeptWhereHardLinksAreRefused) {
    testsupport::RenameRefusals refusals(true, true);
    const std::string first = "Nom Config :@: LastConfig\nDossier Source :@: Disque:A:\n";
    const std::string second = first + "Mode Synchro :@: 1\n";
    EXPECT_FALSE(Load(first));
    EXPECT_FALSE(Load(second));
    std::set<std::string> kept;
    for (const std::string& b : Backups()) kept.insert(testsupport::readFile(dir / b));
    EXPECT_EQ(kept, (std::set<std::string>{first, second}));
    for (const std::string& b : Backups()) EXPECT_FALSE(TemporaryName::Marked(b.c_str())) << b;
}
