#include "AppTestSupport.h"
#include "common/AppTestMain.h"

#include "app/DocumentForwarder.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "core/LocalizedStrings.h"
#include "framework/DesktopMenuBar.h"
#include "helpers/FnctsState.h"
#include "texts/MenuBar1.h"

#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"

#include <gtest/gtest.h>
#include <unistd.h>

// The test program itself went through the whole start-up (offscreen) before the tests ran.
TEST(StartupTest, StartedInOrderAndReady) {
    App& a = app();
    EXPECT_EQ(a.Version, "2.5.6");
    EXPECT_EQ(a.Description, "Velutra");
    EXPECT_EQ(a.MajorVersion * 100 + a.MinorVersion * 10 + a.BugVersion, 256);
    EXPECT_EQ(DesktopApplication::MenuBar(), static_cast<DesktopMenuBar*>(MenuBar1()));
    EXPECT_EQ(Fncts::DefAppEncod, Encodings::UTF8());
    EXPECT_FALSE(Fncts::AlocaleProg.has_value());
    // The encoding table was built before the main window opened; the window is the default one.
    EXPECT_EQ(g_encodCountAtStart, 107);
    ASSERT_NE(WinMain(), nullptr);
    EXPECT_TRUE(WinMain()->Visible());
    EXPECT_EQ(a.NomFenetrFront, "WinMain");
    EXPECT_TRUE(a.DemarrageFini);
    EXPECT_FALSE(a.DragDropOuv);
    EXPECT_TRUE(Fncts::AinitProg);
    EXPECT_TRUE(Fncts::DrapMenu);
    // Defaults the preferences give before any file is read.
    EXPECT_EQ(a.IndDelTrash, 1);
    EXPECT_EQ(a.TimeOutCopy, 240);
    EXPECT_EQ(a.DefVolSon(0, false), 80);
    EXPECT_EQ(a.JourDcoulPos.size(), 5u);
    EXPECT_EQ(a.IndLstBxFont.size(), 3u);
    // The product name of the Window menu is never translated.
    EXPECT_EQ(App::MenuItem("WinProgMenu")->Text(), "Velutra");
}

int g_encodCountAtStart = -1;
static const OnAppStarted g_countEncodings([] { g_encodCountAtStart = static_cast<int>(app().EncodFich.size()); });

// A first launch (default preferences) does not make the batch window, which nobody shows.
bool g_batchMadeAtStart = true;
static const OnAppStarted g_batchAtStart([] { g_batchMadeAtStart = WinBatchIfBuilt() != nullptr; });

TEST(StartupTest, HiddenBatchWindowIsNotMade) {
    EXPECT_FALSE(g_batchMadeAtStart);
    EXPECT_FALSE(AppWindows().DrapBatchEnab());
    app().Event_MenuBarSelected();
    EXPECT_FALSE(App::MenuItem("FichierBatchSync")->Enabled());
    EXPECT_EQ(WinBatchIfBuilt(), nullptr);
}

// A second start while the program runs brings its main window to the front, minimised or hidden.
TEST(StartupTest, SecondLaunchRaisesTheMainWindow) {
    DesktopWindow* main = WinMain();
    for (const char* how : {"minimised", "hidden"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "minimised") main->setWindowState(main->windowState() | Qt::WindowMinimized);
        else main->Hide();
        ASSERT_TRUE(main->isMinimized() || !main->isVisible());
        DocumentForwarder second(QStringLiteral("velutra-test-%1").arg(getpid()));
        ASSERT_TRUE(second.Forward({}));
        EXPECT_TRUE(testsupport::waitFor([&] { return main->isVisible() && !main->isMinimized(); }));
        EXPECT_EQ(DesktopApplication::WindowAt(0), main);
    }
}

// A program that finds no resources says so, naming where it looked, instead of showing the
// defaults' marked texts; with its resources it says nothing.
TEST(StartupTest, MissingResourcesAreNamed) {
    testsupport::TempDir empty;
    const QString folder = empty.qpath() + QStringLiteral("/share/velutra");
    for (const auto& [resources, missing] : {std::pair{folder, true}, std::pair{testsupport::sourceResources(), false}}) {
        SCOPED_TRACE(resources.toStdString());
        LocalizedStrings::SetResourcesFolderOverride(resources);
        const QString said = Startup::MissingResources();
        EXPECT_EQ(said.isEmpty(), !missing);
        if (missing) {
            EXPECT_TRUE(said.contains(folder)) << said.toStdString();
        }
    }
    LocalizedStrings::SetResourcesFolderOverride(QString());
}
