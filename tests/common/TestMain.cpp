#include <gtest/gtest.h>

#include "common/OwnMountNamespace.h"
#include "common/RecordKeyFolder.h"
#include "core/LocalizedStrings.h"

#include <cstdlib>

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
    testsupport::EnterPrivateMountNamespace();
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests compare texts with their defaults whatever the machine's locale.
    LocalizedStrings::SetDefaultsOnly(true);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName("velutra-tests");
    const testsupport::RecordKeyFolder key;
    return RUN_ALL_TESTS();
}
