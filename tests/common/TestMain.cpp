#include <gtest/gtest.h>

#include "core/LocalizedStrings.h"

#include <QApplication>
#include <cstdlib>

// Every test executable gets a QApplication, headless unless a platform is chosen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests compare texts with their defaults whatever the machine's locale.
    LocalizedStrings::SetDefaultsOnly(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName("velutra-tests");
    return RUN_ALL_TESTS();
}
