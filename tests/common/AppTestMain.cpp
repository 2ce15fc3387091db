#include "common/AppTestMain.h"
#include "common/OwnMountNamespace.h"

#include "app/App.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "common/TestSupport.h"
#include "core/LocalizedStrings.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

std::vector<std::function<void()>>& AppStartedHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// For test executables that need the application object: the real start-up runs offscreen,
// the tests run once the event loop is up, then the application quits through its own path.
int main(int argc, char** argv) {
    testsupport::EnterPrivateMountNamespace();
    ::testing::InitGoogleTest(&argc, argv);
    // The started application gets data folders of its own, empty at each start: it never reads
    // or writes the account's preferences or Trash, and a run as root is no administrator launch.
    testsupport::TempDir data;
    // The windows are tested on a screen that holds them whole, not the platform's 800 by 600;
    // the tests of small screens name their own.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) == "offscreen") {
        const std::string screens = data / "screens.json";
        testsupport::writeFile(screens, "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                                        "\"height\": 1200, \"logicalDpi\": 96, \"dpr\": 1}]}\n");
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }
    setenv("XDG_DATA_HOME", (data / "home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (data / "shared").c_str(), 1);
    // A test that starts this program again may hand it a preferences file to launch with.
    if (const char* prefs = std::getenv("VELUTRA_TEST_PREFS"))
        testsupport::writeFile(data / "home/fr.Parvane.Velutra Datas/Velutra Prefs.txt", testsupport::readFile(prefs));
    // Tests compare texts with their defaults whatever the machine's locale; pictures for people
    // are made in a language given to them.
    if (const char* language = std::getenv("VELUTRA_TEST_LANGUAGE")) {
        LocalizedStrings::SetResourcesFolderOverride(testsupport::sourceResources());
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(language));
    } else {
        LocalizedStrings::SetDefaultsOnly(true);
    }
    // A first launch shows the About window modally; nobody would close it here.
    AppWindows().ShowModalWinInfos = [] {};
    int result = 1;
    bool ran = false;
    Startup::Options options;
    options.socketName = QStringLiteral("velutra-test-%1").arg(getpid());
    options.onEventLoop = [&] {
        testsupport::waitFor([] { return app().DemarrageFini; });
        for (const auto& hook : AppStartedHooks()) hook();
        result = RUN_ALL_TESTS();
        ran = true;
        // The application quits through its own closing sequence; a self-check message or a
        // question on the way has nobody to answer it here.
        SetMessageBoxTestResponder([](const QString&) {});
        MessageDialog::SetTestResponder([](const MessageDialog&) { return 0; });
        DesktopApplication::Quit();
    };
    const int code = Startup::_Main(argc, argv, options);
    if (!ran || code != 0) {
        std::fprintf(stderr, "The application did not start and quit cleanly (exit code %d)\n", code);
        return 1;
    }
    return result;
}
