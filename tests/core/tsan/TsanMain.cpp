#include "common/RecordKeyFolder.h"

#include <gtest/gtest.h>

// The ThreadSanitizer build runs only the plain C++ thread tests: no Qt application.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const testsupport::RecordKeyFolder key;
    return RUN_ALL_TESTS();
}
