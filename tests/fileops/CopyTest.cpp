#include "fileops/FileopsTestSupport.h"

#include "RefusePermissionsPath.h"
#include "core/NativeName.h"
#include "core/Shell.h"
#include "core/TemporaryName.h"
#include "core/Thread.h"
#include "fileops/CopyState.h"
#include "fileops/SourceRecord.h"
#include "system/CopyHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

class CopyTest : public FileopsTest {
protected:
    void SetUp() override {
        FileopsTest::SetUp();
        writeFile(tmp / "src/doc.txt", "new content");
        writeFile(tmp / "src/Dir/a/b.txt", "b");
        writeFile(tmp / "src/Dir/.hidden", "h");
        writeFile(tmp / "src/Tool.app/Contents/x", "x");
        ::symlink("doc.txt", (tmp / "src/ln").c_str());
        ::mkdir((tmp / "dst").c_str(), 0755);
    }

    // The engine's way (a worker thread) for every method.
    bool CopyViaWorker(const FolderItem& src, const QString& oldName, const FolderItem& trash, int method) {
        Thread worker;
        std::atomic<bool> done{false};
        bool failed = false;
        worker.Run = [&] {
            failed = WinMainTestAccess::PrepCopyFitem(src, F("dst"), oldName, trash, std::int16_t(method), false);
            done = true;
        };
        worker.Start();
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        worker.Join();
        return failed;
    }

    // The start and the judgement on a worker, the copy's result read between them.
    bool CopyJudged(const FolderItem& src, const QString& oldName, const FolderItem& trash, int method,
                    QString* code = nullptr) {
        App& a = app();
        Thread worker;
        std::atomic<bool> done{false};
        bool failed = false;
        worker.Run = [&] {
            a.FitemCopyDeb(src, F("dst"), oldName, trash, std::int16_t(method), false, 0);
            if (code) *code = a.Cp().RepFitemCp;
            failed = a.FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0);
            done = true;
        };
        worker.Start();
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        worker.Join();
        return failed;
    }

    // Only the expected names stand in the destination: no temporary item is left over.
    void ExpectDestination(std::set<std::string> names) { EXPECT_EQ(rawNames(tmp / "dst"), names); }
};

TEST_F(CopyTest, EveryMethodCopiesEveryKindOfItem) {
    for (int method = 0; method <= 4; ++method) {
        for (const char* name : {"doc.txt", "Dir", "Tool.app", "ln"}) {
            SCOPED_TRACE(std::to_string(method) + " " + name);
            const bool failed = method % 2 ? CopyViaWorker(F(std::string("src/") + name), "", {}, method)
                                           : CopyJudged(F(std::string("src/") + name), "", {}, method);
            EXPECT_FALSE(failed);
            EXPECT_FALSE(Fncts::ArretUrg.load());
            EXPECT_EQ(app().Cp().RepFitemCp, QString());
            ExpectDestination({name});
            const std::string out = tmp / (std::string("dst/") + name);
            if (std::string(name) == "doc.txt") {
                EXPECT_EQ(readFile(out), "new content");
            }
            if (std::string(name) == "Dir") {
                EXPECT_EQ(readFile(out + "/a/b.txt"), "b");
                EXPECT_EQ(readFile(out + "/.hidden"), "h");
            }
            if (std::string(name) == "Tool.app") {
                EXPECT_EQ(readFile(out + "/Contents/x"), "x");
            }
            if (std::string(name) == "ln") {
                char target[64] = {};
                ASSERT_GT(::readlink(out.c_str(), target, sizeof target - 1), 0);
                EXPECT_STREQ(target, "doc.txt");
            }
            app().DeleteFileOrFolder(F(std::string("dst/") + name), {}, false);
        }
    }
    // Method 4 announces that it should no longer be used, once per copy.
    EXPECT_TRUE(waitFor([&] { return boxes.size() == 4; }));
}

// A move's record and the items it holds stay behind, whichever way the copy is made, and the
// check of the copy does not miss them.
TEST_F(CopyTest, TheProgramsOwnItemsStayOutOfEveryCopy) {
    writeFile(tmp / ("src/New/" + TemporaryName::MakeRecord().toStdString()), "record");
    writeFile(tmp / ("src/New/" + TemporaryName::MakeHeld().toStdString() + "/in"), "held");
    writeFile(tmp / "src/New/kept", "kept");
    writeFile(tmp / "src/New/Sub/also", "also");
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        EXPECT_FALSE(CopyViaWorker(F("src/New"), "", {}, method));
        EXPECT_EQ(app().Cp().RepFitemCp, QString());
        EXPECT_EQ(rawNames(tmp / "dst/New"), (std::set<std::string>{"Sub", "kept"}));
        EXPECT_EQ(readFile(tmp / "dst/New/Sub/also"), "also");
        app().DeleteFileOrFolder(F("dst/New"), {}, false);
    }
}

TEST_F(CopyTest, FailuresGiveTheirCodesAndOnlyDoubtfulOnesStop) {
    writeFile(tmp / "dst/doc.txt", "old");
    struct Case {
        const char* source;
        QString oldName;
        int method;
        QString code;  // RepFitemCp once the copy has ended ("" = not checked)
        bool stop;
    };
    const Case cases[] = {
        {"src/doc.txt", "", 3, "Err n° -1", false},         // a plain copy never overwrites
        {"src/doc.txt", "other.txt", 3, "Err n° -1", false}, // names differing beyond case
        {"src/doc.txt", "", 7, "Err n° ?", false},
        {"src/missing", "", 3, "Err n° 2", false},
        {"src/missing", "", 1, "Err n° 1", false},           // cp's exit code
        {"src/missing", "", 0, "Err n° 2", false},
        {"src/missing", "", 2, "Err n° 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.method));
        Fncts::ArretUrg = false;
        QString code;
        EXPECT_TRUE(CopyJudged(F(c.source), c.oldName, {}, c.method, &code));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Fncts::ArretUrg.load(), c.stop);
        EXPECT_EQ(app().Cp().RepFitemCp, QString());
        ExpectDestination({"doc.txt"});
        EXPECT_EQ(readFile(tmp / "dst/doc.txt"), "old");
    }
    // A check while the copy is still pending, or any unknown text: failure with stop.
    for (const QString& text : {QStringLiteral("AttenteRep"), QString(), QStringLiteral("Annule")}) {
        Fncts::ArretUrg = false;
        app().Cp().RepFitemCp = text;
        EXPECT_TRUE(app().FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0));
        EXPECT_TRUE(Fncts::ArretUrg.load());
        EXPECT_EQ(app().Cp().RepFitemCp, QString());
    }
}

// A copy is checked under its final name: one found short of an item its source holds (as a
// file system that loses a folder's items as it renames it leaves it) fails, never said done.
TEST_F(CopyTest, ACopyFoundShortUnderItsFinalNameFails) {
    for (const int method : {0, 1, 3}) {
        SCOPED_TRACE(method);
        Fncts::ArretUrg = false;
        SourceRecord::OnCopyWritten = [&](const FolderItem&) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(tmp / "dst"))
                if (e.path().filename() == "b.txt") std::filesystem::remove(e.path());
        };
        const bool failed = CopyJudged(F("src/Dir"), "", {}, method);
        SourceRecord::OnCopyWritten = {};
        EXPECT_TRUE(failed);
        EXPECT_FALSE(Fncts::ArretUrg.load());
        EXPECT_FALSE(onDisk(tmp / "dst/Dir/a/b.txt"));
        std::filesystem::remove_all(tmp / "dst/Dir");
        ExpectDestination({});
    }
}

// A destination folder that refuses the temporary copy fails this item alone: the run goes on.
TEST_F(CopyTest, ADestinationThatRefusesTheCopyFailsOnlyThatItem) {
    writeFile(tmp / "dst/doc.txt", "old");
    for (int method : {0, 2, 3}) {
        SCOPED_TRACE(method);
        Fncts::ArretUrg = false;
        QString code;
        {
            testsupport::Unprivileged nobody(tmp.path(), tmp / "dst");
            EXPECT_TRUE(CopyJudged(F("src/doc.txt"), QString(), {}, method, &code));
        }
        EXPECT_EQ(code, QStringLiteral("Err n° 13"));
        EXPECT_FALSE(Fncts::ArretUrg.load());
        ExpectDestination({"doc.txt"});
        EXPECT_EQ(readFile(tmp / "dst/doc.txt"), "old");
    }
}

// A failed copy says which side refused it and what, from the error it met: its journal line
// keeps that for its words.
TEST_F(CopyTest, AFailedCopyTellsWhichSideRefusedItAndWhat) {
    struct Case {
        const char* locked;  // made inaccessible, the copy running as "nobody"
        int method;
        CopyFailure failure;
    };
    for (const Case& c : {Case{"src/doc.txt", 3, CopyFailure::SourceUnreadable},
                          Case{"src/Dir", 3, CopyFailure::SourceUnreadable},
                          Case{"dst", 3, CopyFailure::TargetNotWritable},
                          Case{"dst", 2, CopyFailure::TargetNotWritable}}) {
        SCOPED_TRACE(std::string(c.locked) + " " + std::to_string(c.method));
        const FolderItem source = F(std::string(c.locked) == "src/Dir" ? "src/Dir" : "src/doc.txt");
        {
            testsupport::Unprivileged nobody(tmp.path(), tmp / c.locked);
            EXPECT_TRUE(CopyJudged(source, QString(), {}, c.method));
            EXPECT_EQ(app().Cp().EchecCopie, c.failure);
        }
        EXPECT_FALSE(Fncts::ArretUrg.load());
        ExpectDestination({});
    }
    // The error number alone: a full disk, a read-only disk, an error that names no side.
    EXPECT_FALSE(CopyJudged(F("src/doc.txt"), QString(), {}, 3));
    EXPECT_EQ(app().Cp().EchecCopie, CopyFailure::Unknown);
    struct Code {
        const char* result;
        CopyFailure failure;
    };
    for (const Code& c : {Code{"Err n° 28", CopyFailure::DiskFull}, Code{"Err n° 122", CopyFailure::DiskFull},
                          Code{"Err n° 30", CopyFailure::TargetNotWritable}, Code{"Err n° 5", CopyFailure::Unknown},
                          Code{"Err n° 13", CopyFailure::Unknown}}) {
        SCOPED_TRACE(c.result);
        app().Cp().RepFitemCp = QString::fromUtf8(c.result);
        EXPECT_TRUE(app().FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0));
        EXPECT_EQ(app().Cp().EchecCopie, c.failure);
    }

    // The engine's way: the reason goes with the copy's own line, the next one written.
    App& a = app();
    const auto noted = [&a](std::int32_t j) {
        std::lock_guard lock(a.JournalMutex);
        const auto found = a.LogEchecCopie.find(j);
        return found == a.LogEchecCopie.end() ? CopyFailure::Unknown : found->second;
    };
    std::int32_t next = 0;
    {
        std::lock_guard lock(a.JournalMutex);
        next = std::int32_t(a.JournCol1.size());
        a.LogEchecCopie.insert_or_assign(next, CopyFailure::DiskFull);  // left by an earlier journal
    }
    writeFile(tmp / "src/e.txt", "e");
    Thread worker;
    std::atomic<bool> done{false};
    worker.Run = [&] {
        testsupport::Unprivileged nobody(tmp.path(), tmp / "dst");
        EXPECT_TRUE(WinMainTestAccess::PrepCopyFitem(F("src/e.txt"), F("dst"), QString(), {}, 3, false));
        done = true;
    };
    worker.Start();
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    worker.Join();
    EXPECT_EQ(noted(next), CopyFailure::TargetNotWritable);
    EXPECT_FALSE(CopyViaWorker(F("src/e.txt"), QString(), {}, 3));
    EXPECT_EQ(noted(next), CopyFailure::Unknown);
    std::lock_guard lock(a.JournalMutex);
    a.LogEchecCopie.clear();
}

TEST_F(CopyTest, AReplacementSendsTheOldItemToTheTrashOnlyOnceTheCopyIsComplete) {
    ::mkdir((tmp / "hist").c_str(), 0700);
    const FolderItem homeTrash(QString::fromStdString(data / "Trash"));
    struct Case {
        FolderItem trash;
        std::string oldName;
        std::string trashed;  // where the old item must be afterwards ("" = gone)
    };
    const Case cases[] = {
        {homeTrash, "doc.txt", data / "Trash/files/doc.txt"},
        {F("hist"), "DOC.txt", tmp / "hist/DOC.txt"},  // case-only difference: the copy takes the source's case
        {FolderItem(), "doc.txt", ""},
    };
    for (int method : {0, 1, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.oldName + " " + std::to_string(method) + " " + c.trashed);
            writeFile(tmp / ("dst/" + c.oldName), "old");
            EXPECT_FALSE(CopyViaWorker(F("src/doc.txt"), QString::fromStdString(c.oldName), c.trash, method));
            ExpectDestination({"doc.txt"});
            EXPECT_EQ(readFile(tmp / "dst/doc.txt"), "new content");
            if (!c.trashed.empty()) {
                EXPECT_EQ(readFile(c.trashed), "old");
                ::unlink(c.trashed.c_str());
            }
            if (c.trash == homeTrash) {
                const std::string info = readFile(data / "Trash/info/doc.txt.trashinfo");
                EXPECT_NE(info.find("[Trash Info]\nPath=" + tmp.path() + "/dst/doc.txt\nDeletionDate="), std::string::npos)
                    << info;
                ::unlink((data / "Trash/info/doc.txt.trashinfo").c_str());
            }
            ::unlink((tmp / "dst/doc.txt").c_str());
        }
    }
}

TEST_F(CopyTest, AStoppedCopyLeavesNothingAndTheOldItemIntact) {
    writeFile(tmp / "src/Big/f1", std::string(8 << 20, 'x'));
    writeFile(tmp / "src/Big/f2", std::string(8 << 20, 'y'));
    writeFile(tmp / "dst/Big/old", "old");
    // A copy command that would copy only after a while: the stop always lands while it works.
    const std::string program = tmp / "slow-cp";
    writeFile(program, "#!/bin/sh\nsleep 30\nexec /bin/cp \"$@\"\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    EnsureCopyMembers(*WinMain());
    struct Command {
        explicit Command(const std::string& program) {
            TheCopyState().shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy, QString::fromStdString(program));
        }
        ~Command() { TheCopyState().shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy); }
    } command(program);
    // The copy command, ended by the stop; the copy thread, which gives up at its first step.
    for (const int method : {1, 0}) {
        SCOPED_TRACE(method);
        Fncts::ArretUrg = true;
        QString code;
        EXPECT_TRUE(CopyJudged(F("src/Big"), "Big", FolderItem(), method, &code));
        EXPECT_TRUE(code.startsWith(QStringLiteral("Err n° "))) << code.toStdString();
        EXPECT_TRUE(app().Cp().CopieArretee);
        ExpectDestination({"Big"});
        EXPECT_EQ(rawNames(tmp / "dst/Big"), std::set<std::string>{"old"});
        EXPECT_EQ(app().Cp().RepFitemCp, QString());
    }
    Fncts::ArretUrg = false;
}

// A destination that refuses permissions (or owners) with the errors of a file system that cannot
// hold them: every method's copy is judged good, and the check tells on which device they were lost.
TEST_F(CopyTest, PermissionsTheDestinationCannotHoldAreNoFailure) {
    ::chmod((tmp / "src/doc.txt").c_str(), 0644);
    ::chmod((tmp / "src/Dir").c_str(), 0755);
    struct stat dst {};
    ASSERT_EQ(::stat((tmp / "dst").c_str(), &dst), 0);
    qputenv("LD_PRELOAD", VELUTRA_REFUSE_PERMISSIONS);
    qputenv("VELUTRA_REFUSE_UNDER", QByteArray::fromStdString(tmp / "dst"));
    for (const int err : {ENOSYS, EOPNOTSUPP, EPERM}) {
        FolderItem::RefuseCopyModesForTests(err);
        qputenv("VELUTRA_REFUSE_ERRNO", QByteArray::number(err));
        for (int method = 0; method <= 4; ++method) {
            for (const char* name : {"doc.txt", "Dir"}) {
                SCOPED_TRACE(testing::Message() << err << " " << method << " " << name);
                EXPECT_FALSE(CopyViaWorker(F(std::string("src/") + name), "", {}, method));
                EXPECT_FALSE(Fncts::ArretUrg.load());
                EXPECT_EQ(app().Cp().CopyDroitsPerdus, std::uint64_t(dst.st_dev));
                ExpectDestination({name});
                app().DeleteFileOrFolder(F(std::string("dst/") + name), {}, false);
            }
        }
    }
    FolderItem::RefuseCopyModesForTests(0);
    qunsetenv("LD_PRELOAD");
    qunsetenv("VELUTRA_REFUSE_UNDER");
    qunsetenv("VELUTRA_REFUSE_ERRNO");
    EXPECT_TRUE(waitFor([&] { return boxes.size() == 6; }));  // method 4's own message

    // Where permissions are kept, nothing is said.
    EXPECT_FALSE(CopyViaWorker(F("src/doc.txt"), "", {}, 3));
    EXPECT_EQ(app().Cp().CopyDroitsPerdus, 0u);
    // Another refusal is a failure of the copy.
    FolderItem::RefuseCopyModesForTests(EIO);
    EXPECT_TRUE(CopyViaWorker(F("src/Dir"), "", {}, 3));
    FolderItem::RefuseCopyModesForTests(0);
    ExpectDestination({"doc.txt"});
}

TEST_F(CopyTest, ALateOrRepeatedCompletionIsDropped) {
    WinMainTestAccess::FinShellCopy("-1");  // no shell copy pending
    WinMainTestAccess::FinThreadCopy("0", false);
    WinMainTestAccess::SignalFinCopy(987654, QStringLiteral("ShCp:0"));
    EXPECT_EQ(app().Cp().RepFitemCp, QString());
    EXPECT_EQ(WinMainTestAccess::ThShCopyTxt(), QString());
}

TEST_F(CopyTest, HostileNamesAreCopiedExactlyAndRunNothing) {
    const QByteArray names[] = {
        QByteArray("$(touch pwned) `touch pwned2`;x"),
        QByteArray("quo'te\"s -- -rf"),
        QByteArray("new\nline"),
        QByteArray("bad\xff\xfe utf8.txt"),
    };
    ::chdir(tmp.path().c_str());
    for (const QByteArray& raw : names) {
        const std::string name = raw.toStdString();
        writeFile(tmp / ("src/" + name), "payload");
        for (int method = 0; method <= 3; ++method) {
            SCOPED_TRACE(std::to_string(method));
            const FolderItem src = FolderItem::FromNativeBytes(QByteArray::fromStdString(tmp / ("src/" + name)));
            EXPECT_FALSE(CopyViaWorker(src, "", {}, method));
            EXPECT_EQ(rawNames(tmp / "dst"), std::set<std::string>{name});
            EXPECT_EQ(readFile(tmp / ("dst/" + name)), "payload");
            ::unlink((tmp / ("dst/" + name)).c_str());
        }
    }
    EXPECT_FALSE(onDisk(tmp / "pwned"));
    EXPECT_FALSE(onDisk(tmp / "pwned2"));
    EXPECT_FALSE(onDisk(tmp / "dst/pwned"));
}

TEST_F(CopyTest, ACopiedFileGetsTheSourceDateShiftedWhenOffByMoreThanTheTolerance) {
    // cp -a and the framework keep the date: the shift alone decides.
    struct Case {
        int shift;
        bool corrected;
    };
    const FolderItem src = F("src/doc.txt");
    FolderItem(src).SetModificationDateTime(DateTime::FromSecondsFrom1970(1'600'000'000));
    for (const Case& c : {Case{0, false}, Case{3600, true}, Case{-7200, true}}) {
        App& a = app();
        a.FitemCopyDeb(src, F("dst"), "", {}, 3, false, c.shift);
        EXPECT_FALSE(a.FitemCopyFin(FolderItem(), FolderItem(), QString(), 0, 0));
        EXPECT_EQ(F("dst/doc.txt").ModificationDateTime().SecondsFrom1970(), 1'600'000'000.0 + c.shift);
        ::unlink((tmp / "dst/doc.txt").c_str());
    }
}

}  // namespace
