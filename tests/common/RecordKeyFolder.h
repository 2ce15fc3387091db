#pragma once

#include "core/RecordedMove.h"

#include <filesystem>
#include <stdlib.h>

namespace testsupport {

// The secret move records are checked with is the tests' own, kept apart from the account's for
// the life of the test program.
class RecordKeyFolder {
public:
    RecordKeyFolder() {
        if (::mkdtemp(folder_)) SetMoveRecordKeyFolder(folder_);
    }
    ~RecordKeyFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    RecordKeyFolder(const RecordKeyFolder&) = delete;
    RecordKeyFolder& operator=(const RecordKeyFolder&) = delete;

private:
    char folder_[24] = "/tmp/velutra-key-XXXXXX";
};

}  // namespace testsupport
