#pragma once

// For the tests of folders on disks that come and go: the batch fixture, with a quit and a launch
// as the program does them, and the trees to compare before and after.

#include "BatchTestSupport.h"

#include "common/SilentStick.h"
#include "fileops/SourceRecord.h"
#include "framework/DesktopRadioGroup.h"
#include "log/WinLog.h"
#include "system/DiskQuery.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace disktest {

// Every path below a folder, with the contents of each file (disk images aside). A folder this
// account may not enter (another account's mount) is left out.
inline std::set<std::string> Tree(const std::string& root) {
    namespace fs = std::filesystem;
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        if (e.path().extension() == ".img") continue;
        std::string line = e.path().string().substr(root.size());
        std::error_code unreadable;
        if (fs::is_regular_file(e.symlink_status(unreadable))) line += " = " + testsupport::readFile(e.path().string());
        out.insert(line);
    }
    return out;
}

// Runs the event loop until pred() holds or the deadline passes: the disks' own, and the time a busy
// machine takes to tell the window they answered.
inline bool LoopUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + DiskQuery::Deadline() + std::chrono::seconds(20);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pred();
}

inline int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace disktest

class DiskFixture : public BatchFixture {
protected:
    QStringList dialogs;  // the messages of the dialogs shown
    int answer = 0;       // the button they are answered with (0: the action button)
    QString choose;       // else the button that bears this caption, where one does (Cancel where none)

    void SetUp() override {
        BatchFixture::SetUp();
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            if (choose.isEmpty()) return answer;
            if (d.ActionButton().Caption() == choose) return 0;
            if (d.AlternateActionButton().Visible() && d.AlternateActionButton().Caption() == choose) return 2;
            return 1;
        });
    }

    // The pair chosen in the window, and kept as the named configuration 1, marked for the batch. A
    // folder on a stick a busy machine has not looked at yet waits for its disk's answer.
    void ChoosePair(const std::string& src, const std::string& cib, int mode) {
        w->CheckBoxSimu->SetValue(false);
        w->CheckBoxEffDirectElts->SetValue(true);
        w->ActButtSource(FolderItem(QString::fromStdString(src)));
        w->ActButtCible(FolderItem(QString::fromStdString(cib)));
        ASSERT_TRUE(disktest::LoopUntil([this] { return w->DrapSyncEnab; }))
            << w->StTextDossSource->Text().toStdString() << " | " << w->StTextDossCible->Text().toStdString();
        w->RadGrpSyncMode->SetSelectedIndex(mode);
        BatchPair(1, src, cib, mode);
    }

    // A second pair, kept as the named configuration 2 and marked for the batch after the first.
    void SecondPair(const std::string& src, const std::string& cib, int mode) { BatchPair(2, src, cib, mode); }

    // A third pair, kept as the named configuration 3 and marked for the batch after the second.
    void ThirdPair(const std::string& src, const std::string& cib, int mode) { BatchPair(3, src, cib, mode); }

    // A pair kept as the named configuration k, run for real and marked for the batch.
    void BatchPair(std::size_t k, const std::string& src, const std::string& cib, int mode) {
        w->CfDossSource[k] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(src)), true);
        w->CfDossCible[k] = Fncts::AbsPath_f(FolderItem(QString::fromStdString(cib)), true);
        w->CfModeSync[k] = std::int16_t(mode);
        w->CfSimul[k] = false;
        w->CfEffDirectElts[k] = true;
        w->CfBatch[k] = true;
    }

    // The preferences saved as a quit saves them; their text.
    std::string Quit() {
        App& a = app();
        Fncts::AinitProg = false;
        a.PrefsSauver(false);
        a.PrefsFinish();
        Fncts::AinitProg = true;
        return testsupport::readFile(Fncts::DossierPref.NativePath().toStdString() + "/Velutra Prefs.txt");
    }

    // The preferences saved and read again, as a quit and a launch do.
    void Launch() {
        App& a = app();
        Quit();
        ResetStore(0);
        while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
        EXPECT_FALSE(a.PrefsCharger());
        Fncts::AinitProg = false;
        w->FairePopupConfig();
        w->PopupConfig->SetSelectedRowIndex(0);
        w->ChangeConfig(0);
        Fncts::AinitProg = true;
        b->FaireListe();
    }

    // Synchronise pressed, and the run it starts (if any) ended.
    bool RunInWindow() {
        dialogs.clear();
        w->ActButtSync();
        if (disktest::LoopUntil([] { return !app().SyncEnCours; })) return true;
        StopRun();
        return false;
    }

    // Batch Sync pressed, and the stick stopped for good (its server) as the 3rd copy from the folder
    // `from` has been written; the batch's end waited for, its deadline the disks' and a minute more.
    void BatchUntilTheStickStops(testsupport::SilentStick& server, const std::string& from) {
        std::atomic<int> written{0};
        std::atomic<bool> held{false}, hold{true};
        SourceRecord::OnCopyWritten = [&](const FolderItem& item) {
            if (!item.NativePath().startsWith(QString::fromStdString(from)) || ++written != 3) return;
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        dialogs.clear();
        b->PushButtBatchSync_Pressed();
        ASSERT_TRUE(testsupport::waitFor([&] { return held.load(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(server.Stop());
        hold = false;
        const bool ended =
            testsupport::waitFor([] { return !app().SyncEnCours; }, DiskQuery::Deadline() + std::chrono::seconds(60));
        SourceRecord::OnCopyWritten = {};
        ASSERT_TRUE(ended);
    }

    // Synchronise pressed: the run ends with no question asked, and the source's a.txt is in `folder`.
    void RunPlacingA(const std::string& folder) {
        ASSERT_TRUE(RunInWindow());
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(u'\n').toStdString();
        ASSERT_EQ(testsupport::readFile(folder + "/a.txt"), "a");
    }

    // The batch run; the words of its lines of pairs not run.
    QStringList RunBatch() {
        App& a = app();
        b->PushButtBatchSync_Pressed();
        EXPECT_TRUE(disktest::LoopUntil([&] { return !a.SyncEnCours; }));
        StopRun();
        QStringList said;
        for (qsizetype j = 0; j < a.JournCol1.size(); ++j)
            if (a.JournCol1.at(j) == QLatin1String("NeRienFaire")) said << WinLog::JournalWords(int(j));
        return said;
    }
};
