#pragma once

#include "core/FolderItem.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace testsupport {

// A process of this machine that has ended.
inline pid_t deadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A temporary name as a process of this machine that has since ended made it.
inline std::string leftoverName() {
    const std::string made = TemporaryName::Make().toStdString();
    const std::size_t idStart = std::strlen(FolderItem::TemporaryMarker) + 17;  // after "<machine><boot>-"
    const std::size_t idEnd = made.find('-', idStart);
    return made.substr(0, idStart) + std::to_string(deadPid()) + made.substr(idEnd);
}

// While it lives, renames meet a file system that refuses the no-replace flag and/or hard links.
struct RenameRefusals {
    RenameRefusals(bool flag, bool links) { SetRenameRefusalsForTests(flag, links); }
    ~RenameRefusals() { SetRenameRefusalsForTests(false, false); }
    RenameRefusals(const RenameRefusals&) = delete;
    RenameRefusals& operator=(const RenameRefusals&) = delete;
};

}  // namespace testsupport
