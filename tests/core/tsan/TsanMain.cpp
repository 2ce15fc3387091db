#include "core/RecordedMove.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

// The ThreadSanitizer build runs only the plain C++ thread tests: no Qt application.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The secret move records are checked with is the tests' own.
    char keyFolder[] = "/tmp/velutra-key-XXXXXX";
    if (::mkdtemp(keyFolder)) SetMoveRecordKeyFolder(keyFolder);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(keyFolder, ignored);
    return result;
}
