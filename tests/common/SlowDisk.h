#pragma once

// Disks slower than the deadline lets a single call be, for the tests of long work: the deadline
// shortened, and each step of a move lengthened, as on a slow stick.

#include "core/RenameNoReplace.h"
#include "system/DiskQuery.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

// The disks' deadline shortened while the object lives, so that work lasting several deadlines
// takes seconds.
class ShortDeadline {
public:
    explicit ShortDeadline(std::chrono::milliseconds deadline) { DiskQuery::SetDeadlineForTests(deadline); }
    ~ShortDeadline() { DiskQuery::SetDeadlineForTests(std::chrono::milliseconds(0)); }
    ShortDeadline(const ShortDeadline&) = delete;
    ShortDeadline& operator=(const ShortDeadline&) = delete;
};

// Each step of a move a few milliseconds longer while the object lives: a folder moved item by item
// lasts a few of the shortened deadlines however fast this machine is, each step well within one.
// The steps are counted in `steps` where one is given.
class SlowSteps {
public:
    explicit SlowSteps(std::atomic<int>* steps = nullptr) {
        SetMoveStepForTests([steps] {
            if (steps) ++*steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        });
    }
    ~SlowSteps() { SetMoveStepForTests({}); }
    SlowSteps(const SlowSteps&) = delete;
    SlowSteps& operator=(const SlowSteps&) = delete;
};

}  // namespace testsupport
