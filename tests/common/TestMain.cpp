#include <gtest/gtest.h>

#include "core/LocalizedStrings.h"
#include "core/RecordedMove.h"

#include <cstdlib>
#include <filesystem>

// Test executables built without Qt Widgets (the core's) get a QCoreApplication, the others a
// QApplication.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Every test executable gets an application object, headless unless a platform is chosen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests compare texts with their defaults whatever the machine's locale.
    LocalizedStrings::SetDefaultsOnly(true);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName("velutra-tests");
    // The secret move records are checked with is the tests' own, kept apart from the account's.
    char keyFolder[] = "/tmp/velutra-key-XXXXXX";
    if (::mkdtemp(keyFolder)) SetMoveRecordKeyFolder(keyFolder);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(keyFolder, ignored);
    return result;
}
