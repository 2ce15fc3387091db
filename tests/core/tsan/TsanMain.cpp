#include <gtest/gtest.h>

// The ThreadSanitizer build runs only the plain C++ thread tests: no Qt application.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
