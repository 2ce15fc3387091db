#include "prefs/PrefsTestSupport.h"

#include "common/HostileWorld.h"
#include "core/TemporaryName.h"

#include <QString>

namespace {

std::string Golden() { return testsupport::readFile(PrefsDataDir() + "/golden.txt"); }

// `file` with the line of `key` in its n-th occurrence (from 0) replaced by `line`.
std::string WithLine(std::string file, const std::string& key, const std::string& line, int n = 0) {
    std::size_t at = file.find("\n" + key + " :@: ");
    for (; n > 0 && at != std::string::npos; --n) at = file.find("\n" + key + " :@: ", at + 1);
    if (at == std::string::npos) throw std::runtime_error("no line " + key);
    const std::size_t end = file.find('\n', at + 1);
    return file.replace(at + 1, end - at - 1, line);
}

int CountLines(const std::string& s, const std::string& key) {
    int n = 0;
    for (std::size_t p = 0; (p = s.find("\n" + key, p)) != std::string::npos; ++p) ++n;
    return n + (s.rfind(key, 0) == 0 ? 1 : 0);
}

}  // namespace

using PrefsWriteTest = PrefsFixture;

// The hand-written file, read, applied to the windows and saved again, comes back byte for byte.
TEST_F(PrefsWriteTest, GoldenFileRoundTripsByteForByte) {
    const std::string golden = Golden();
    EXPECT_FALSE(Load(golden));
    ShowAndSave(true);
    EXPECT_EQ(testsupport::readFile(prefsPath()), golden);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(Backups().empty());
}

// The file comes back the same whether the batch window was made before the file was read (as
// start-up once did), after it, after the main window moved, or never: its place follows the
// main window's moves either way.
TEST_F(PrefsWriteTest, BatchSettingsAreWrittenTheSameWhetherTheWindowWasMadeOrNot) {
    const std::string golden = Golden();
    const int ml = w->Left(), mt = w->Top();
    enum Made { BeforeReading, AfterReading, AfterMoving, Never };
    std::string written[4];
    for (const Made made : {BeforeReading, AfterReading, AfterMoving, Never}) {
        SCOPED_TRACE(made);
        ForgetWinBatchForTests(false);
        if (made == BeforeReading) WinBatch();
        EXPECT_FALSE(Load(golden));
        if (made == AfterReading) WinBatch();
        ShowAndSave(true);
        EXPECT_EQ(testsupport::readFile(prefsPath()), golden);
        const int l0 = w->Left(), t0 = w->Top();
        w->SetLeft(l0 + 40);
        w->SetTop(t0 + 20);
        w->Event_Moved();
        if (made == AfterMoving) WinBatch();
        app().PrefsSauver(true);
        written[made] = testsupport::readFile(prefsPath());
        EXPECT_EQ(WinBatchIfBuilt() != nullptr, made != Never);
        w->SetLeft(l0);
        w->SetTop(t0);
        w->Event_Moved();
    }
    w->SetLeft(ml);
    w->SetTop(mt);
    for (const Made made : {AfterReading, AfterMoving, Never}) EXPECT_EQ(written[made], written[BeforeReading]) << made;
    const std::string moved = "\nFenetre WinBatch :@: 600,170,264,338\n";
    EXPECT_NE(written[Never].find(moved), std::string::npos);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// A first launch saves the defaults: application keys, then block 0 only, every line ended.
TEST_F(PrefsWriteTest, DefaultsGiveApplicationKeysAndBlockZero) {
    EXPECT_TRUE(Load(nullptr));
    ShowAndSave(false);
    const std::string s = testsupport::readFile(prefsPath());
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 37 + 27);
    EXPECT_EQ(s.back(), '\n');
    EXPECT_EQ(s.find("\n\n"), std::string::npos);
    EXPECT_TRUE(s.rfind("Date Launch :@: ", 0) == 0);
    const std::string tail = "@##@ @##@ @##@ @##@ @##@ @##@ :@: @##@\n";
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
    for (const char* line : {"\nListBoxes Police Taille Haut :@: System\t0\t0\n", "\nExtension Alias Lnk :@: .lnk\n",
                             "\nVolume Sonore :@: 80\n", "\nFichier Log :@: \nAff F Journal :@: False\n",
                             "\nBatch J sem :@: False\tFalse\tFalse\tFalse\tFalse\tFalse\tFalse\n",
                             "\nNom Config :@: LastConfig\n", "\nNot Ignored List :@: .htaccess\n",
                             "\nBatch Sync :@: False\n@##@"})
        EXPECT_NE(s.find(line), std::string::npos) << line;
}

// A text holding a line end cannot split its line; a folder path holding one is not stored at all.
TEST_F(PrefsWriteTest, LineEndsNeverSplitALineNorStoreAnotherFolder) {
    Load(nullptr);
    w->CfAppendDefaults();
    w->CfNomConfig[1] = QStringLiteral("two\nlines");
    w->CfDossSource[1] = QStringLiteral("Disque:a\rb:");
    ShowAndSave(false);
    const std::string s = testsupport::readFile(prefsPath());
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 37 + 27 + 27);
    EXPECT_EQ(s.find('\r'), std::string::npos);
    EXPECT_NE(s.find("\nNom Config :@: two lines\nDossier Source :@: ‡…\n"), std::string::npos);
    EXPECT_EQ(CountLines(s, "Nom Config :@: "), 2);
}

// A save that cannot be written leaves the old file exactly as it was and says so.
TEST_F(PrefsWriteTest, FailedWriteKeepsTheOldFile) {
    const std::string golden = Golden();
    Load(golden);
    Fncts::AinitProg = false;
    w->FairePopupConfig();
    w->PopupConfig->SetSelectedRowIndex(0);
    w->ChangeConfig(0);
    Fncts::AinitProg = true;
    beeps = 0;
    boxes.clear();
    {
        testsupport::Unprivileged nobody(dir.path(), dir.path());
        app().PrefsSauver(false);
    }
    EXPECT_EQ(testsupport::readFile(prefsPath()), golden);
    EXPECT_EQ(beeps, 3);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], Localisation::Insert(Localisation::Txt_PrefsEcritImposs(), {QString::fromStdString(prefsPath())}));
    EXPECT_TRUE(Backups().empty());
}

// A data folder removed during the session is made again: the session's settings are not lost.
TEST_F(PrefsWriteTest, MissingDataFolderIsMadeAgain) {
    Load(nullptr);
    Fncts::DossierPref = FolderItem(dir.qpath() + QStringLiteral("/gone/again"));
    ShowAndSave(false);
    EXPECT_TRUE(testsupport::onDisk(dir / "gone/again/Velutra Prefs.txt"));
    EXPECT_TRUE(boxes.isEmpty());
}

// A save first removes what an earlier session killed while saving left beside the file: ours
// only, never another running session's file nor a user's file that merely looks like one.
TEST_F(PrefsWriteTest, LeftoversOfAKilledSaveGoAtTheNextSave) {
    Load(nullptr);
    const std::string leftover = testsupport::leftoverName();
    const std::string live = TemporaryName::Make().toStdString();
    const std::string users = (QByteArray(FolderItem::TemporaryMarker) + "mine.txt").toStdString();
    testsupport::writeFile(dir / leftover, "text");
    testsupport::writeFile(dir / live, "text");
    testsupport::writeFile(dir / users, "text");
    ShowAndSave(false);
    EXPECT_FALSE(testsupport::onDisk(dir / leftover));
    EXPECT_TRUE(testsupport::onDisk(dir / live));
    EXPECT_EQ(testsupport::readFile(dir / users), "text");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// What is written reads back to the same windows, whether the main window keeps its designed
// size or takes the stored one: a second save writes the same file.
TEST_F(PrefsWriteTest, WindowPlacesSettleAfterOneSave) {
    const std::string close = "Nom Config :@: LastConfig\n@##@ @##@ @##@ @##@ @##@ @##@ :@: @##@\n";
    for (const char* autoSet : {"True", "False"}) {
        const std::string line = std::string("AutoSet WinMain Width/Height :@: ") + autoSet;
        for (const std::string& file : {WithLine(Golden(), "AutoSet WinMain Width/Height", line), line + "\n" + close}) {
            SCOPED_TRACE(file.substr(0, 60));
            Load(file);
            ShowAndSave(false);
            const std::string once = testsupport::readFile(prefsPath());
            EXPECT_NE(once.find("\nFenetre WinMain :@: 20,68,520,643\n"), std::string::npos);
            Load(once);
            ShowAndSave(false);
            EXPECT_EQ(testsupport::readFile(prefsPath()), once);
        }
    }
}

// A stored value comes back exactly, or the file is reported and kept: never changed in silence.
TEST_F(PrefsWriteTest, StoredValuesComeBackExactlyOrTheFileIsKept) {
    struct Case {
        const char* key;
        std::string line;
        bool sound;  // a value the program writes: kept, no report
    } cases[] = {
        {"Not Ignored List", "Not Ignored List :@: \rt", false},
        {"Ignored Elts List", "Ignored Elts List :@: a\rb:.tmp", false},
        {"Nom Config", "Nom Config :@: Lo\rng", false},
        {"Larg Colonnes Liste Log", "Larg Colonnes Liste Log :@: 20,30\r,250,20,250,60,90", false},
        {"Tab Symbols (2)", "Tab Symbols (2) :@: \r\t•\t#\t?\t¿\t∆\t+\t-\t≠\t≈\t＜ー＞\tー＞\t＜ー\t―⊠\t⊠―\tƒ\t»", false},
        {"Ignored Elts List", "Ignored Elts List :@: .:", false},
        {"Ignored Elts List", "Ignored Elts List :@: .tmp:Cache", false},
        {"Ignored Elts List", "Ignored Elts List :@: a::b", false},
        {"Not Ignored List", "Not Ignored List :@: .htaccess:", false},
        {"Not Ignored List", "Not Ignored List :@: x:X", false},
        {"Ignored Elts List", "Ignored Elts List :@: Cache:a b:.tmp:.o", true},
        {"Not Ignored List", "Not Ignored List :@: .htaccess:.profile:x", true},
    };
    for (const Case& c : cases) {
        // In configuration 0, which the main window shows, and in a named one.
        for (int block = 0; block < 2; ++block) {
            const std::string key = c.key;
            const bool blockKey = key == "Nom Config" || key == "Ignored Elts List" || key == "Not Ignored List";
            if (blockKey ? key == "Nom Config" && block == 0 : block == 1) continue;
            SCOPED_TRACE(c.line + " in block " + std::to_string(block));
            for (const std::string& b : Backups()) std::remove((dir / b).c_str());
            Load(WithLine(Golden(), key, c.line, block));
            ShowAndSave(true);
            const bool kept = testsupport::readFile(prefsPath()).find("\n" + c.line + "\n") != std::string::npos;
            const bool reported = Backups().size() == 1 && boxes.size() == 1;
            if (c.sound) EXPECT_TRUE(kept && !reported);
            else EXPECT_TRUE(kept != reported) << "kept " << kept << ", reported " << reported;
        }
    }
}
