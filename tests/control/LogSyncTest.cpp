// Redoing ticked lines of a simulation's log, through the log window, on real trees.
#include "control/RunTestSupport.h"

#include "common/FatImage.h"
#include "common/Heartbeat.h"
#include "common/OwnMountNamespace.h"
#include "common/StoppedDisk.h"
#include "control/RunControl.h"

#include "fileops/CopyState.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopProgressWheel.h"
#include "framework/DesktopTextField.h"
#include "core/FolderItem.h"
#include "core/MainThread.h"
#include "core/Timer.h"
#include "framework/MessageDialog.h"
#include "system/DiskQuery.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

void SetAge(const std::string& path, long secondsAgo) {
    struct utimbuf t;
    t.actime = t.modtime = ::time(nullptr) - secondsAgo;
    ASSERT_EQ(::utime(path.c_str(), &t), 0) << path;
}

const QString kNoBox = QStringLiteral(" ");

}  // namespace

class LogSyncFixture : public RunFixture {
protected:
    class WinLog* log = nullptr;
    bool oldDates = false;

    void SetUp() override {
        RunFixture::SetUp();
        oldDates = w->CheckBoxGererDate->Value();
        w->CheckBoxGererDate->SetValue(true);
        log = FreshLog();
    }
    void TearDown() override {
        EXPECT_FALSE(app().LogSEnCours);
        if (log) log->CloseWithoutAsking();
        w->CheckBoxGererDate->SetValue(oldDates);
        RunFixture::TearDown();
    }

    // The source and target folders of a case, in its own temporary tree.
    void TreesIn(const testsupport::TempDir& t) {
        src = t / "S";
        cib = t / "C";
    }
    void Simulate(int mode, int useCopy = 3) {
        Choose(mode, useCopy, true);
        ASSERT_TRUE(RunToEnd());
    }

    // The row whose source or target cell ends with that name and whose action is still to do.
    int PendingRow(const QString& name) const {
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r) {
            if (log->ListBoxLog->CellTextAt(r, 0) == kNoBox) continue;
            for (int c : {4, 6})
                if (log->ListBoxLog->CellTextAt(r, c).endsWith(name)) return r;
        }
        return -1;
    }
    QStringList PendingNames() const {
        QStringList out;
        for (int r = 0; r < log->ListBoxLog->RowCount(); ++r)
            if (log->ListBoxLog->CellTextAt(r, 0) != kNoBox) out << log->ListBoxLog->CellTextAt(r, 4) + u'|' + log->ListBoxLog->CellTextAt(r, 6);
        return out;
    }
    // Ticks the rows of those names (each must be pending) the way a click and its recount do.
    std::vector<int> Tick(const QStringList& names) {
        std::vector<int> rows;
        for (const QString& n : names) {
            const int r = PendingRow(n);
            EXPECT_GE(r, 0) << n.toStdString() << " in " << PendingNames().join(u',').toStdString();
            if (r < 0) continue;
            log->ListBoxLog->SetCellCheckBoxValueAt(r, 0, true);
            rows.push_back(r);
        }
        log->TimerCellCheck_Action();
        return rows;
    }
    bool CarryOut() {
        EXPECT_TRUE(log->PushButtLogSync->Enabled());
        log->PushButtLogSync->Pressed();
        EXPECT_TRUE(app().LogSEnCours);
        return loopUntil([] { return !app().LogSEnCours; });
    }
    // Writes the log window in the light and the dark palette (<name>-light.png, <name>-dark.png)
    // to the working directory for a look by eye.
    void Shot(const QString& name) const {
        const QPalette saved = QGuiApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(40, 40, 40));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(50, 50, 50));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        for (const auto& [suffix, palette] : {std::pair{QStringLiteral("-light.png"), saved},
                                              std::pair{QStringLiteral("-dark.png"), dark}}) {
            QGuiApplication::setPalette(palette);
            QCoreApplication::processEvents();
            EXPECT_TRUE(log->grab().toImage().save(QDir::current().filePath(name + suffix)));
        }
        QGuiApplication::setPalette(saved);
    }
    QString Cell(int row, int column) const { return log->ListBoxLog->CellTextAt(row, column); }
    QString Sym(int a, int b) const { return w->TabSymb.value(a) + w->TabSymb.value(b); }
};

// Each mode: the ticked lines are carried out and nothing else; the rows say so, and a second
// simulation finds nothing left for them.
TEST_F(LogSyncFixture, TickedLinesAreCarriedOutAndNothingElse) {
    // Each mode with another copy method: the copy thread, the copy command, a copy in place.
    struct Case {
        int mode, useCopy;
        QStringList ticked;
        std::set<std::string> src, cib;
    };
    const Case cases[] = {
        {0, 0, {"new.txt", "upd.txt", "extra.txt", "/d"},
         {"new.txt", "keep.txt", "upd.txt", "extra.txt", "d", "gone.txt"},
         {"new.txt", "upd.txt", "extra.txt", "d", "gone.txt"}},
        {1, 1, {"new.txt", "upd.txt"}, {"new.txt", "keep.txt", "upd.txt", "d"},
         {"new.txt", "upd.txt", "extra.txt", "gone.txt"}},
        {2, 3, {"new.txt", "upd.txt", "extra.txt", "/d"}, {"new.txt", "keep.txt", "upd.txt", "d"},
         {"new.txt", "upd.txt", "d", "gone.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/new.txt", "new");
        writeFile(src + "/keep.txt", "keep");
        writeFile(src + "/upd.txt", "updated");
        writeFile(src + "/d/inner.txt", "inner");
        writeFile(cib + "/upd.txt", "old");
        writeFile(cib + "/extra.txt", "extra");
        writeFile(cib + "/gone.txt", "gone");  // its line stays unticked in the mirror
        SetAge(cib + "/upd.txt", 3600);
        if (c.mode == 0) {  // nothing to do for it in two-way
            writeFile(src + "/gone.txt", "gone");
            SetAge(cib + "/gone.txt", 0);
            SetAge(src + "/gone.txt", 0);
        }
        Simulate(c.mode, c.useCopy);
        const std::uint32_t errors = w->NbErrRemplAnc;
        const QString header = Header();
        const std::vector<int> rows = Tick(c.ticked);
        ASSERT_TRUE(CarryOut());

        EXPECT_EQ(rawNames(src), c.src);
        EXPECT_EQ(rawNames(cib), c.cib);
        EXPECT_EQ(readFile(cib + "/upd.txt"), "updated");
        EXPECT_EQ(readFile(cib + "/new.txt"), "new");
        if (c.mode != 1) {
            EXPECT_EQ(readFile(cib + "/d/inner.txt"), "inner");
        }
        for (int r : rows) {
            EXPECT_EQ(Cell(r, 0), kNoBox);
            EXPECT_EQ(Cell(r, 2).left(1), w->TabSymb.value(1)) << Cell(r, 2).toStdString();
            const int j = Cell(r, 1).trimmed().toInt() - 1;
            EXPECT_EQ(app().JournCol1.at(j), QStringLiteral("NeRienFaire"));
            EXPECT_EQ(app().JournCol3.at(j), Cell(r, 2));
        }
        EXPECT_GE(PendingRow(QStringLiteral("keep.txt")), 0);
        EXPECT_EQ(w->NbErrRemplAnc, errors);
        EXPECT_EQ(Header(), header);
        EXPECT_EQ(log->PushButtLogSync->Caption(), Localisation::Btn_LogSync());
        EXPECT_FALSE(log->ProgWheelLog->Visible());
        EXPECT_TRUE(Fncts::DrapMenu);
        EXPECT_FALSE(Fncts::ArretUrg);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

        if (c.mode == 0) Shot(QStringLiteral("logsync-done"));
        Simulate(c.mode, c.useCopy);
        for (const QString& n : c.ticked) EXPECT_LT(PendingRow(n), 0) << n.toStdString();
        EXPECT_GE(PendingRow(QStringLiteral("keep.txt")), 0);
    }
}

// Rows are carried out in the journal's order whatever the column the list is sorted by.
TEST_F(LogSyncFixture, RowsRunInJournalOrderWhateverTheSort) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(src + "/" + n, n);
    Simulate(1);
    Tick({"a.txt", "b.txt", "c.txt"});
    log->ListBoxLog->SetColumnSortDirectionAt(4, DesktopListBox::Descending);
    log->ListBoxLog->SetSortingColumn(4);
    log->ListBoxLog->Sort();
    ASSERT_TRUE(log->ListBoxLog->CellTextAt(0, 4).endsWith(QStringLiteral("c.txt")));
    ASSERT_TRUE(CarryOut());
    EXPECT_EQ(rawNames(cib), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(log->ListBoxLog->CellTextAt(0, 4).endsWith(QStringLiteral("c.txt")));  // sorted again at the end
}

// A line whose item changed after the simulation is refused, and the change survives: an edited
// target to replace, a file added to a folder to delete, a target replaced by another file.
TEST_F(LogSyncFixture, ALineWhoseItemChangedIsRefused) {
    struct Case {
        const char* name;
        int mode;
        QString line;
        std::function<void(const std::string& s, const std::string& c)> change;
        std::function<void(const std::string& s, const std::string& c)> expect;
    };
    const Case cases[] = {
        {"edited target", 1, QStringLiteral("upd.txt"),
         [](const std::string&, const std::string& c) { writeFile(c + "/upd.txt", "the user's edit"); },
         [](const std::string&, const std::string& c) { EXPECT_EQ(readFile(c + "/upd.txt"), "the user's edit"); }},
        {"folder grew", 2, QStringLiteral("/old"),
         [](const std::string&, const std::string& c) { writeFile(c + "/old/deep/new.txt", "kept"); },
         [](const std::string&, const std::string& c) { EXPECT_EQ(readFile(c + "/old/deep/new.txt"), "kept"); }},
        {"file in a deep folder edited", 2, QStringLiteral("/old"),
         [](const std::string&, const std::string& c) {
             writeFile(c + "/old/sub/f.txt", "edited");
             SetAge(c + "/old/sub/f.txt", -100);
         },
         [](const std::string&, const std::string& c) { EXPECT_EQ(readFile(c + "/old/sub/f.txt"), "edited"); }},
        {"same name, other file", 1, QStringLiteral("upd.txt"),
         [](const std::string&, const std::string& c) {
             // Made before the old one goes, so it cannot take its inode.
             writeFile(c + "/upd.new", "old");
             SetAge(c + "/upd.new", 3600);
             ASSERT_EQ(::rename((c + "/upd.new").c_str(), (c + "/upd.txt").c_str()), 0);
         },
         [](const std::string&, const std::string& c) { EXPECT_EQ(readFile(c + "/upd.txt"), "old"); }},
        {"source edited", 1, QStringLiteral("new.txt"),
         [](const std::string& s, const std::string&) { writeFile(s + "/new.txt", "newer still"); },
         [](const std::string&, const std::string& c) { EXPECT_FALSE(onDisk(c + "/new.txt")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/upd.txt", "updated");
        writeFile(src + "/new.txt", "new");
        writeFile(cib + "/upd.txt", "old");
        SetAge(cib + "/upd.txt", 3600);
        writeFile(cib + "/old/sub/f.txt", "f");
        SetAge(cib + "/old/sub/f.txt", 7200);
        Simulate(c.mode);
        const std::uint32_t errors = w->NbErrRemplAnc;
        const std::vector<int> rows = Tick({c.line});
        ASSERT_EQ(rows.size(), 1u);
        c.change(src, cib);
        ASSERT_TRUE(CarryOut());
        c.expect(src, cib);
        EXPECT_EQ(Cell(rows[0], 2), Sym(0, 2));
        EXPECT_EQ(Cell(rows[0], 0), kNoBox);
        EXPECT_EQ(w->NbErrRemplAnc, errors + 1);
        EXPECT_TRUE(Header().contains(Localisation::Txt_Attention())) << Header().toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
}

// A package replaced whole whose target was edited deep inside after the simulation (its top
// unchanged) is refused like any other changed item: the edit survives. Left alone, it is replaced.
TEST_F(LogSyncFixture, APackageEditedInsideAfterTheSimulationIsNotReplaced) {
    const bool oldPack = WinRegl()->CheckBoxDossPack->Value();
    WinRegl()->CheckBoxDossPack->SetValue(true);
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited" : "left alone");
        testsupport::TempDir t;
        TreesIn(t);
        writeFile(src + "/Notes.rtfd/sub/page.txt", "new");
        writeFile(cib + "/Notes.rtfd/sub/page.txt", "old");
        SetAge(cib + "/Notes.rtfd", 3600);
        Simulate(2);
        const std::uint32_t errors = w->NbErrRemplAnc;
        const std::vector<int> rows = Tick({QStringLiteral("/Notes.rtfd")});
        ASSERT_EQ(rows.size(), 1u);
        if (edited) {
            // Written in place: the package's own date does not move.
            FILE* f = std::fopen((cib + "/Notes.rtfd/sub/page.txt").c_str(), "r+");
            ASSERT_NE(f, nullptr);
            std::fputs("OLD", f);
            std::fclose(f);
        }
        ASSERT_TRUE(CarryOut());
        EXPECT_EQ(readFile(cib + "/Notes.rtfd/sub/page.txt"), edited ? "OLD" : "new");
        EXPECT_EQ(edited ? Cell(rows[0], 2) : Cell(rows[0], 2).left(1), edited ? Sym(0, 2) : w->TabSymb.value(1));
        EXPECT_EQ(w->NbErrRemplAnc, errors + (edited ? 1 : 0));
    }
    WinRegl()->CheckBoxDossPack->SetValue(oldPack);
}

// A replacement whose copy fails leaves the old target as it was and nothing beside it.
TEST_F(LogSyncFixture, AFailedCopyLeavesTheOldItemInPlace) {
    if (!testsupport::InOwnMountNamespace()) return;
    // The pair on a small disk of its own, which is full by the time the line is carried out.
    const std::string disk = tmp / "disk";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    ASSERT_EQ(::mount("velutra-test", disk.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    src = disk + "/S";
    cib = disk + "/C";
    writeFile(src + "/upd.txt", "updated");
    writeFile(cib + "/upd.txt", "old");
    SetAge(cib + "/upd.txt", 3600);
    Simulate(1);
    const std::uint32_t errors = w->NbErrRemplAnc;
    const std::vector<int> rows = Tick({QStringLiteral("upd.txt")});
    ASSERT_EQ(rows.size(), 1u);
    {
        FILE* fill = std::fopen((disk + "/fill").c_str(), "wb");
        ASSERT_NE(fill, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
        }
        std::fclose(fill);
    }
    ASSERT_TRUE(CarryOut());
    EXPECT_EQ(readFile(cib + "/upd.txt"), "old");
    EXPECT_EQ(rawNames(cib), std::set<std::string>{"upd.txt"});
    EXPECT_EQ(Cell(rows[0], 2), Sym(2, 8));
    EXPECT_EQ(w->NbErrRemplAnc, errors + 1);
}

// A stop in the middle: the rows after it keep their boxes and their items were not touched;
// every row done has its whole copy, and no partial or temporary item is left.
TEST_F(LogSyncFixture, AStopInTheMiddleLeavesTheRemainingLinesUndone) {
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) writeFile(src + "/f" + std::to_string(100 + i), std::string(1000, 'x'));
    Simulate(1, 0);
    QStringList names;
    for (int i = 0; i < kFiles; ++i) names << QStringLiteral("f") + QString::number(100 + i);
    Tick(names);
    log->PushButtLogSync->Pressed();
    ASSERT_TRUE(loopUntil([this] { return log->ListBoxLog->CellTextAt(1, 0) == kNoBox; }));
    EXPECT_EQ(log->PushButtLogSync->Caption(), Localisation::Btn_Arreter());
    Shot(QStringLiteral("logsync-running"));
    log->PushButtLogSync->Pressed();  // the stop
    ASSERT_TRUE(loopUntil([] { return !app().LogSEnCours; }));

    int done = 0, undone = 0;
    for (int r = 0; r < log->ListBoxLog->RowCount(); ++r) {
        const std::string name = Cell(r, 4).section(u'/', -1).section(u':', -1).toStdString();
        if (Cell(r, 0) == kNoBox) {
            ++done;
            EXPECT_EQ(Cell(r, 2), Sym(1, 6)) << name;
            EXPECT_EQ(readFile(cib + "/" + name), std::string(1000, 'x'));
        } else {
            ++undone;
            EXPECT_FALSE(onDisk(cib + "/" + name)) << name;
            EXPECT_EQ(Cell(r, 2), Sym(0, 6));
        }
    }
    EXPECT_GE(done, 2);
    EXPECT_GE(undone, 1);
    EXPECT_EQ(int(rawNames(cib).size()), done);
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_EQ(log->PushButtLogSync->Caption(), Localisation::Btn_LogSync());
    EXPECT_TRUE(log->PushButtLogSync->Enabled());
    EXPECT_EQ(log->NbCellsCheck, undone);
    EXPECT_EQ(TheCopyState().Current(CopyState::Kind::Thread), 0u);
}

// Prefix deletion lines: the marked source item and its plain counterpart in the target go.
TEST_F(LogSyncFixture, PrefixDeletionLinesDeleteBothItems) {
    const QString prefix = QStringLiteral("•∆ø◊");
    const QString oldText = w->EditFieldTrashBegin->Text();
    const bool oldOn = w->CheckBoxTrashIfBegin->Value();
    w->EditFieldTrashBegin->SetText(prefix);
    w->GTextTrash = prefix;
    w->CheckBoxTrashIfBegin->SetValue(true);
    writeFile(src + "/" + prefix.toStdString() + "c.txt", "marked");
    writeFile(src + "/keep.txt", "keep");
    writeFile(cib + "/keep.txt", "keep");
    writeFile(cib + "/c.txt", "plain");
    Simulate(1);
    const std::vector<int> rows = Tick({prefix + QStringLiteral("c.txt"), QStringLiteral("/c.txt")});
    ASSERT_TRUE(CarryOut());
    EXPECT_EQ(rawNames(src), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(rawNames(cib), std::set<std::string>{"keep.txt"});
    for (int r : rows) EXPECT_EQ(Cell(r, 2), Sym(1, 7));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    w->CheckBoxTrashIfBegin->SetValue(oldOn);
    w->EditFieldTrashBegin->SetText(oldText);
    w->GTextTrash = oldOn ? oldText : QString();
}

// A folder copied whole loses the items the simulation ignored, by the simulation's lists even
// when the user changed them since; a folder of that name made meanwhile is left whole.
TEST_F(LogSyncFixture, AFolderCopiedWholeLosesOnlyWhatTheSimulationIgnored) {
    const bool oldIgnore = w->CheckBoxIgnorElt->Value();
    const QString oldList = w->EditFieldIgnorElt->Text();
    const bool oldFirstLevel = w->CheckBoxPremNiv->Value();
    w->CheckBoxIgnorElt->SetValue(true);
    w->CheckBoxPremNiv->SetValue(false);
    auto setList = [this](const QString& list) {
        w->EditFieldIgnorElt->SetText(list);
        WinMainTestAccess::TabIgnorElts(list);
    };
    for (bool madeMeanwhile : {false, true}) {
        SCOPED_TRACE(madeMeanwhile);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/d/inner.txt", "inner");
        writeFile(src + "/d/junk.txt", "junk");
        writeFile(src + "/d/sub/other.txt", "other");
        ::mkdir(cib.c_str(), 0755);
        setList(QStringLiteral("junk.txt"));
        Simulate(1);
        setList(QStringLiteral("other.txt"));
        if (madeMeanwhile) writeFile(cib + "/d/junk.txt", "the user's");
        const std::vector<int> rows = Tick({QStringLiteral("/d")});
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(CarryOut());
        EXPECT_EQ(rawNames(src + "/d"), (std::set<std::string>{"inner.txt", "junk.txt", "sub"}));
        if (madeMeanwhile) {
            EXPECT_EQ(rawNames(cib + "/d"), std::set<std::string>{"junk.txt"});
            EXPECT_EQ(readFile(cib + "/d/junk.txt"), "the user's");
            EXPECT_EQ(Cell(rows[0], 2), Sym(2, 6));
        } else {
            EXPECT_EQ(rawNames(cib + "/d"), (std::set<std::string>{"inner.txt", "sub"}));
            EXPECT_EQ(readFile(cib + "/d/sub/other.txt"), "other");
            EXPECT_EQ(Cell(rows[0], 2), Sym(1, 6));
        }
    }
    setList(oldList);
    w->CheckBoxIgnorElt->SetValue(oldIgnore);
    w->CheckBoxPremNiv->SetValue(oldFirstLevel);
}

// A stop while a large file is being copied: the copy gives up and leaves nothing, the next
// row is not started, and the row of the stopped copy stays to do, no failure.
TEST_F(LogSyncFixture, AStopDuringACopyLeavesNothingPartial) {
    writeFile(src + "/small.txt", "small");
    {
        FILE* f = std::fopen((src + "/big.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(fileno(f), off_t(8) << 30), 0);
        std::fclose(f);
    }
    ::mkdir(cib.c_str(), 0755);
    Simulate(1, 0);
    const std::vector<int> rows = Tick({QStringLiteral("big.bin"), QStringLiteral("small.txt")});
    ASSERT_EQ(rows.size(), 2u);
    const std::uint32_t errors = w->NbErrRemplAnc;
    // The copy is held once its temporary file exists, until the stop comes: a sparse file alone
    // copies too fast to be caught.
    std::atomic<int> steps{0};
    FolderItem::SetCopyStepForTests([&steps] {
        if (++steps < 2) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Fncts::ArretUrg && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    log->PushButtLogSync->Pressed();
    const bool held = testsupport::waitFor([&steps] { return steps >= 2; });
    log->PushButtLogSync->Pressed();
    const bool ended = loopUntil([] { return !app().LogSEnCours; }, std::chrono::seconds(60));
    FolderItem::SetCopyStepForTests({});
    ASSERT_TRUE(held);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(rawNames(cib).empty());
    EXPECT_EQ(Cell(rows[0], 2), Sym(0, 6));
    for (int r : rows) EXPECT_TRUE(log->ListBoxLog->CellCheckBoxValueAt(r, 0)) << r;
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_EQ(log->NbCellsCheck, 2);
    EXPECT_EQ(w->NbErrRemplAnc, errors);
}

// Started and stopped again and again, from the log window and from the main window, the stop
// landing inside a copy at a different step each time: an interrupted copy leaves nothing and
// its row stays ticked for the next start, which does it. In the end every row is done, none
// failed, and the target holds every file and nothing else.
TEST_F(LogSyncFixture, StopsAndRestartsDoEveryTickedCopyInTheEnd) {
    constexpr int kFiles = 60;  // enough that ten rounds are left to stop however fast the machine copies
    QStringList names;
    std::set<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(100 + i);
        writeFile(src + "/" + name, std::string(size_t(20000 + 997 * i), char('a' + i % 26)));
        names << QString::fromStdString(name);
        expected.insert(name);
    }
    ::mkdir(cib.c_str(), 0755);
    Simulate(1, 0);
    const std::vector<int> rows = Tick(names);
    ASSERT_EQ(int(rows.size()), kFiles);
    const std::uint32_t errors = w->NbErrRemplAnc;

    // The copy thread asks for the stop at step `stopAt` of the round's copies and goes on once
    // it is set, so the copy in hand meets it.
    std::atomic<int> steps{0}, stopAt{-1};
    FolderItem::SetCopyStepForTests([&] {
        if (++steps != stopAt.load()) return;
        PostToMainThread([] { WinMain()->ActButtSync(); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Fncts::ArretUrg && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
    int rounds = 0;
    for (; log->NbCellsCheck > 0 && rounds < 100; ++rounds) {
        SCOPED_TRACE(rounds);
        steps = 0;
        // Odd rounds stop inside a copy through the main window; even ones from the log window
        // once a number of rows are done, wherever the copies stand then.
        stopAt = rounds % 2 ? 1 + rounds % 5 : -1;
        log->PushButtLogSync->Pressed();
        ASSERT_TRUE(app().LogSEnCours);
        if (rounds % 2 == 0) {
            const auto done = [&] {
                return std::count_if(rows.begin(), rows.end(), [&](int r) { return Cell(r, 0) == kNoBox; });
            };
            const auto wanted = done() + rounds % 3;
            loopUntil([&] { return done() >= wanted || !app().LogSEnCours; });
            if (app().LogSEnCours) log->PushButtLogSync->Pressed();
        }
        ASSERT_TRUE(loopUntil([] { return !app().LogSEnCours; }));
        ASSERT_EQ(w->NbErrRemplAnc, errors);
    }
    FolderItem::SetCopyStepForTests({});
    EXPECT_GE(rounds, 10);
    EXPECT_EQ(log->NbCellsCheck, 0);
    for (int r : rows) EXPECT_EQ(Cell(r, 2), Sym(1, 6)) << r;
    EXPECT_EQ(rawNames(cib), expected);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(readFile(cib + "/f" + std::to_string(100 + i)).size(), size_t(20000 + 997 * i));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// A line's copy follows the rules of a run's: an item changed while the copy is written,
// the source or the target it replaces, stays as the user left it, with every copy method.
TEST_F(LogSyncFixture, AnItemChangedDuringTheLinesCopyStays) {
    for (int method = 0; method <= 2; ++method) {
        for (bool targetEdited : {true, false}) {
            SCOPED_TRACE(std::to_string(method) + (targetEdited ? ": target" : ": source"));
            testsupport::TempDir t;
            TreesIn(t);
            writeFile(src + "/upd.txt", "updated");
            writeFile(cib + "/upd.txt", "old");
            SetAge(cib + "/upd.txt", 3600);
            Simulate(1, method);
            const std::uint32_t errors = w->NbErrRemplAnc;
            const std::vector<int> rows = Tick({QStringLiteral("upd.txt")});
            ASSERT_EQ(rows.size(), 1u);
            const std::string edited = (targetEdited ? cib : src) + "/upd.txt";
            SourceRecord::OnCopyWritten = [&edited](const FolderItem&) {
                std::thread editor([&edited] { writeFile(edited, "the user's edit"); });
                editor.join();
            };
            const bool done = CarryOut();
            SourceRecord::OnCopyWritten = {};
            ASSERT_TRUE(done);
            EXPECT_EQ(readFile(edited), "the user's edit");
            EXPECT_EQ(readFile(cib + "/upd.txt"), targetEdited ? "the user's edit" : "old");
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"upd.txt"});
            EXPECT_EQ(Cell(rows[0], 2).left(1), w->TabSymb.value(2));
            EXPECT_EQ(w->NbErrRemplAnc, errors + 1);
            EXPECT_FALSE(Fncts::ArretUrg);
        }
    }
}

// A replacement across a case-only difference: the old target goes and the copy bears the
// source's name. A file named exactly like the source made in the target meanwhile is another
// item (the disk tells case): the line is refused and both files stay.
TEST_F(LogSyncFixture, AReplacementAcrossACaseOnlyDifference) {
    for (bool twinMeanwhile : {false, true}) {
        SCOPED_TRACE(twinMeanwhile);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/Readme.txt", "new text");
        writeFile(cib + "/README.TXT", "old");
        SetAge(cib + "/README.TXT", 3600);
        Simulate(1);
        const std::vector<int> rows = Tick({QStringLiteral("README.TXT")});
        ASSERT_EQ(rows.size(), 1u);
        if (twinMeanwhile) writeFile(cib + "/Readme.txt", "the user's");
        ASSERT_TRUE(CarryOut());
        if (twinMeanwhile) {
            EXPECT_EQ(rawNames(cib), (std::set<std::string>{"README.TXT", "Readme.txt"}));
            EXPECT_EQ(readFile(cib + "/Readme.txt"), "the user's");
            EXPECT_EQ(readFile(cib + "/README.TXT"), "old");
            EXPECT_EQ(Cell(rows[0], 2), Sym(2, 8));
        } else {
            EXPECT_EQ(rawNames(cib), std::set<std::string>{"Readme.txt"});
            EXPECT_EQ(readFile(cib + "/Readme.txt"), "new text");
            EXPECT_EQ(Cell(rows[0], 2), Sym(1, 8));
        }
    }
}

// Many small copies on the copy thread, each of which may end before its tick does: every one
// is judged done, none stops the re-synchronisation.
TEST_F(LogSyncFixture, FastThreadCopiesAreAllJudgedDone) {
    constexpr int kFiles = 40;
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        writeFile(src + "/e" + std::to_string(100 + i), "");
        names << QStringLiteral("e") + QString::number(100 + i);
    }
    ::mkdir(cib.c_str(), 0755);
    Simulate(1, 0);
    const std::vector<int> rows = Tick(names);
    ASSERT_TRUE(CarryOut());
    for (int r : rows) EXPECT_EQ(Cell(r, 2), Sym(1, 6));
    EXPECT_EQ(int(rawNames(cib).size()), kFiles);
    EXPECT_FALSE(Fncts::ArretUrg);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// The target's disk pauses as "Sync log" is pressed (its stick's server stopped, then let go by a
// timer), as a USB disk waking from sleep answers late: the ticked line is carried out once it
// answers, with no second press, the window answering all the while.
TEST_F(LogSyncFixture, TickedLinesWaitForADiskThatAnswersLate) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    testsupport::TempDir t;
    testsupport::FatImage stick(t.path(), testsupport::kUncachedStick);
    ASSERT_TRUE(stick.Mounted());
    src = t / "S";
    cib = stick.Folder() + "/C";
    writeFile(src + "/new.txt", "new");
    writeFile(cib + "/kept.txt", "kept");
    Simulate(1);
    Tick({"new.txt"});
    {
        testsupport::Heartbeat beat;
        testsupport::Stopped stopped(testsupport::ServerOf(t / "fat.img"), stick.Folder(), t.path(), 1500ms);
        ASSERT_TRUE(stopped.Holds());
        EXPECT_TRUE(CarryOut());
        EXPECT_LT(beat.Longest(), 1000ms);
    }
    EXPECT_EQ(readFile(cib + "/new.txt"), "new");
    EXPECT_EQ(readFile(cib + "/kept.txt"), "kept");
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

namespace {

std::string Content(int i) { return "line " + std::to_string(i) + std::string(size_t(300 + 53 * i), 'x'); }

// The main thread sets what its own state holds (a hook may run on the worker).
void OnMainThread(const std::function<void()>& fn) {
    if (IsMainThread()) return fn();
    std::promise<void> done;
    PostToMainThread([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

}  // namespace

// "Sync log" over 30 ticked lines, each a new file copied onto a stick whose server is stopped while
// they are carried out, as a disk that pauses or stops answering.
class LogSyncStickTest : public LogSyncFixture {
protected:
    static constexpr int kLines = 30;
    std::optional<testsupport::TempDir> place;
    std::optional<testsupport::FatImage> stick;
    std::vector<int> rows;
    std::uint32_t errors = 0;
    QString disk, waiting, silent;

    void TearDown() override {
        SourceRecord::OnCopyWritten = {};
        Fncts::DrapDiagBox = false;
        LogSyncFixture::TearDown();
    }
    static std::string Name(int i) { return "f" + std::to_string(100 + i) + ".txt"; }
    // The lines simulated and ticked; false when the stick could not be had.
    bool Prepare() {
        stick.reset();
        place.emplace();
        stick.emplace(place->path(), testsupport::kUncachedStick);
        if (!stick->Mounted()) return false;
        disk = QString::fromStdString(stick->Folder().substr(stick->Folder().rfind('/') + 1));
        waiting = Localisation::Insert(Localisation::Txt_DisqueAttendu(), {disk});
        silent = Localisation::Insert(Localisation::Txt_DisqueMuet(), {disk});
        src = *place / "S";
        cib = stick->Folder() + "/C";
        QStringList names;
        for (int i = 0; i < kLines; ++i) {
            writeFile(src + "/" + Name(i), Content(i));
            names << QString::fromStdString(Name(i));
        }
        ::mkdir(cib.c_str(), 0755);
        Simulate(1);
        errors = w->NbErrRemplAnc;
        rows = Tick(names);
        return int(rows.size()) == kLines;
    }
    pid_t Server() const { return testsupport::ServerOf(*place / "fat.img"); }
    QString Field() const { return log->EditFieldPath->Text(); }
    // Rows 0 to done - 1 carried out, the others still ticked; every file under its own name on the
    // stick whole, and the source as it was.
    void ExpectDoneUpTo(int done) {
        for (int i = 0; i < kLines; ++i) {
            SCOPED_TRACE(Name(i));
            EXPECT_EQ(Cell(rows[size_t(i)], 0) == kNoBox, i < done);
            EXPECT_EQ(Cell(rows[size_t(i)], 2), i < done ? Sym(1, 6) : Sym(0, 6));
            EXPECT_EQ(readFile(src + "/" + Name(i)), Content(i));
            if (i < done || onDisk(cib + "/" + Name(i))) {
                EXPECT_EQ(readFile(cib + "/" + Name(i)), Content(i));
            }
        }
        EXPECT_EQ(log->NbCellsCheck, kLines - done);
    }
};

// The stick pauses for 5 s as the 5th line's copy has written its bytes: the window answers all along
// and says that it waits for the stick, and every line is carried out.
TEST_F(LogSyncStickTest, AStickPausedMidCopyHoldsNeitherTheWindowNorALine) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    ASSERT_TRUE(Prepare());
    std::optional<testsupport::Stopped> stopped;
    std::atomic<int> written{0};
    std::atomic<bool> paused{false};
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (++written != 5) return;
        stopped.emplace(Server(), stick->Folder(), place->path(), 5s);
        paused = stopped->Holds();
    };
    bool saidWaiting = false, saidAfter = true;
    {
        testsupport::Heartbeat beat;
        log->PushButtLogSync->Pressed();
        saidWaiting = loopUntil([&] { return Field() == waiting; }, 10s);
        if (saidWaiting) Shot(QStringLiteral("logsync-waiting"));
        // Once the stick answers, the field no longer says so.
        if (saidWaiting) saidAfter = loopUntil([&] { return Field() != waiting; }, 10s);
        EXPECT_TRUE(loopUntil([] { return !app().LogSEnCours; }, 60s));
        EXPECT_LT(beat.Longest(), 1000ms);
    }
    stopped.reset();
    EXPECT_TRUE(paused);
    EXPECT_TRUE(saidWaiting) << Field().toStdString();
    EXPECT_TRUE(saidAfter) << Field().toStdString();
    ExpectDoneUpTo(kLines);
    EXPECT_EQ(rawNames(cib).size(), size_t(kLines));
    EXPECT_EQ(w->NbErrRemplAnc, errors);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
}

// The stick pauses for 1.5 s between the 5th line and the 6th: every line is carried out.
TEST_F(LogSyncStickTest, AStickPausedBetweenTwoLinesHasEveryLineCarriedOut) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    ASSERT_TRUE(Prepare());
    // The 5th line's copy holds the next line as one of the program's dialogs does, until the stick
    // has paused.
    std::atomic<int> written{0};
    std::atomic<bool> held{false};
    SourceRecord::OnCopyWritten = [&](const FolderItem&) {
        if (++written != 5) return;
        OnMainThread([] { Fncts::DrapDiagBox = true; });
        held = true;
    };
    log->PushButtLogSync->Pressed();
    // The 5th line is done and the 6th not begun: the worker waits for the window, or the window for
    // the dialog.
    ASSERT_TRUE(loopUntil(
        [&] {
            return held && onDisk(cib + "/" + Name(4)) &&
                   (RunControl::Channel().HasPending() || Cell(rows[4], 0) == kNoBox);
        },
        60s));
    {
        testsupport::Heartbeat beat;
        testsupport::Stopped stopped(Server(), stick->Folder(), place->path(), 1500ms);
        ASSERT_TRUE(stopped.Holds());
        Fncts::DrapDiagBox = false;
        EXPECT_TRUE(loopUntil([] { return !app().LogSEnCours; }, 60s));
        EXPECT_LT(beat.Longest(), 1000ms);
    }
    ExpectDoneUpTo(kLines);
    EXPECT_EQ(w->NbErrRemplAnc, errors);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
}

// The stick stops answering as the 5th line's copy has written its bytes, past the disks' deadline:
// Stop ends "Sync log" within 2 s, or its deadline does, said by a box; either way the lines not
// done stay ticked, the field says that the stick does not answer, and once it answers nothing is
// lost: the worker left waiting writes nothing more than the line in hand, a file stands whole under
// its name (its row then marked done) or not at all.
TEST_F(LogSyncStickTest, AStickSilentPastTheDeadlineLeavesTheLinesNotDoneTicked) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    for (const bool pressStop : {true, false}) {
        SCOPED_TRACE(pressStop ? "Stop pressed" : "its deadline");
        ASSERT_TRUE(Prepare());
        dialogs.clear();
        std::optional<testsupport::Stopped> stopped;
        std::atomic<int> written{0};
        std::atomic<bool> paused{false};
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            if (++written != 5) return;
            stopped.emplace(Server(), stick->Folder(), place->path(), DiskQuery::Deadline() + 40s);
            paused = stopped->Holds();
        };
        // The box that says the stick does not answer stands beside the field's words.
        QString besideBox;
        MessageDialog::SetTestResponder([&](const MessageDialog& d) {
            dialogs << d.Message();
            besideBox = Field();
            Shot(QStringLiteral("logsync-silent"));
            return 0;
        });
        testsupport::Heartbeat beat;
        log->PushButtLogSync->Pressed();
        // Waiting for the stick, said so.
        EXPECT_TRUE(loopUntil([&] { return Field() == waiting; }, 10s)) << Field().toStdString();
        EXPECT_TRUE(paused);
        if (pressStop) {
            log->PushButtLogSync->Pressed();
            EXPECT_TRUE(loopUntil([] { return !app().LogSEnCours; }, 2s));
        }
        EXPECT_TRUE(loopUntil([] { return !app().LogSEnCours; },
                              DiskQuery::Deadline() + std::chrono::milliseconds(4 * RunControl::kWatchMs) + 5s));
        EXPECT_LT(beat.Longest(), 1000ms);
        SourceRecord::OnCopyWritten = {};
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            return 0;
        });
        // Stopped while the stick's call had been out for less than its deadline: it was busy.
        EXPECT_EQ(Field(), pressStop ? Localisation::Insert(Localisation::Txt_DisqueOccupe(), {disk}) : silent);
        if (pressStop) {
            EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(dialogs, QStringList{silent});
            EXPECT_EQ(besideBox, silent);
        }
        // A start while the worker still waits on the stick is refused, with its words; after a
        // Stop, once that call has been out for the deadline: until then the start waits.
        dialogs.clear();
        log->PushButtLogSync->Pressed();
        EXPECT_FALSE(app().LogSEnCours);
        if (pressStop) {
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_TRUE(loopUntil([&] { return !dialogs.isEmpty(); }, DiskQuery::Deadline() + 5s));
            EXPECT_FALSE(app().LogSEnCours);
        }
        EXPECT_EQ(dialogs, QStringList{silent});
        stopped.reset();
        EXPECT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
        // The stick answers again: the field no longer says it does not.
        EXPECT_TRUE(loopUntil([&] { return Field() == Localisation::EditFieldPath_Note(); }, DiskQuery::Deadline()))
            << Field().toStdString();
        // The 5th line's file, placed whole by the worker left waiting once the stick answered, is
        // marked done; not placed, its row stays ticked.
        const bool placed = onDisk(cib + "/" + Name(4));
        if (placed) loopUntil([&] { return Cell(rows[4], 0) == kNoBox; }, DiskQuery::Deadline());
        ExpectDoneUpTo(placed ? 5 : 4);
        EXPECT_EQ(w->NbErrRemplAnc, errors);
        log->CloseWithoutAsking();
        log = FreshLog();
    }
}

// The stick stops answering once the window has found it answering, before the first line's check has
// come back, as a sleeping disk whose size the system answers from memory: nothing has been done yet,
// and a quit does not ask about it but ends the wait at once, as for a run that waits for its disk.
TEST_F(LogSyncStickTest, AFirstLineThatWaitsForItsDiskIsNothingToAskAQuitAbout) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (!testsupport::InOwnMountNamespace()) return;
    using namespace std::chrono_literals;
    ASSERT_TRUE(Prepare());
    // The first line is held, as one of the program's dialogs holds it, until the stick has stopped.
    Fncts::DrapDiagBox = true;
    log->PushButtLogSync->Pressed();
    ASSERT_TRUE(loopUntil([] { return RunControl::Channel().HasPending(); }, 10s));
    std::optional<testsupport::Stopped> stopped;
    stopped.emplace(Server(), stick->Folder(), place->path(), DiskQuery::Deadline() + 20s);
    ASSERT_TRUE(stopped->Holds());
    Fncts::DrapDiagBox = false;
    EXPECT_TRUE(loopUntil([&] { return Field() == waiting; }, 10s)) << Field().toStdString();
    EXPECT_TRUE(RunControl::WaitsOnlyForDisk(*w));
    log->PushButtLogSync->Pressed();
    EXPECT_TRUE(loopUntil([] { return !app().LogSEnCours; }, 5s));
    stopped.reset();
    EXPECT_TRUE(loopUntil([] { return RunControl::StillWaiting().isEmpty(); }, 30s));
    ExpectDoneUpTo(0);
}
